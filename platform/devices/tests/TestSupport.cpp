// Shared helpers of the devices tests.
#include "TestSupport.h"

#include <testsupport/TempFolder.h>

#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace velmo::devices::test {

namespace {

// Runs before main, before anything can start a control server, so that
// every test process has its own runtime folder.
const std::string& InitRuntimeDir() {
    // The lambda runs once, on the first call, so the variable is set a single time. Only a
    // reference is kept, so the string from ProcessFolder has to live as long as the process uses
    // it.
    static const std::string& dir = []() -> const std::string& {
        const std::string& d = testsupport::ProcessFolder("devtest");
        setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
        return d;
    }();
    return dir;
}
// Nothing reads this; its initializer is there to force the call. RuntimeDir goes through the
// function instead, so it works even from a static initializer that happens to run earlier.
[[maybe_unused]] const std::string& kRuntimeDirAtStart = InitRuntimeDir();

}  // namespace

const std::string& RuntimeDir() {
    return InitRuntimeDir();
}

std::string MakeTempDir(const std::string& tag) {
    return testsupport::MakeTempFolder(tag, RuntimeDir());
}

std::shared_ptr<IVideoInputDevice> SimDevice(int index) {
    WORD vid = 0, pid = 0;
    // The ids are not used afterwards; the call only turns away an index it has no camera for.
    if (!SimCameraIds(index, &vid, &pid))
        return nullptr;
    int seen = 0;
    for (auto& dev : EnumerateVideoInputDevices()) {
        if (!dev->IsSimulated())
            continue;
        // Enumeration lists plugged simulated cameras in configuration order.
        if (seen++ == index)
            return dev;
    }
    return nullptr;
}

std::shared_ptr<IVideoCapture> ConfigureAndBind(const std::string& list, int index) {
    if (FAILED(SimConfigure(list)))
        return nullptr;
    auto dev = SimDevice(index);
    if (!dev)
        return nullptr;
    std::shared_ptr<IVideoCapture> capture;
    // Stricter than the FAILED test above: a success code other than S_OK also yields null.
    if (dev->Bind(&capture) != S_OK)
        return nullptr;
    return capture;
}

HRESULT BridgeChannel::Send(bool set, BYTE data[4]) {
    KsPropertyNode node;
    node.Set = kExtensionUnitPropertySet;
    node.Id = kExtensionUnitPropertyId;
    node.Flags = set ? 0x10000002u : 0x10000001u;
    node.NodeId = kExtensionUnitNodeId;
    ULONG returned = 0;
    return xu_->KsProperty(&node, sizeof node, data, 4, &returned);
}

bool BridgeChannel::WriteAsic(WORD address, BYTE value) {
    BYTE d[4] = {static_cast<BYTE>(address & 0xFF), static_cast<BYTE>(address >> 8), value, 0x00};
    return Send(true, d) == S_OK;
}

// A read takes two transfers in this order: a set whose last byte is 0xFF names the address, low
// byte first (0x10D0 goes out as D0 10 00 FF), then a get brings the value back in its third byte.
// On failure *value is left untouched.
bool BridgeChannel::ReadAsic(WORD address, BYTE* value) {
    BYTE d[4] = {static_cast<BYTE>(address & 0xFF), static_cast<BYTE>(address >> 8), 0x00, 0xFF};
    if (Send(true, d) != S_OK)
        return false;
    BYTE r[4] = {0, 0, 0, 0};
    if (Send(false, r) != S_OK)
        return false;
    *value = r[2];
    return true;
}

// Reads the status up to ten times without sleeping, until bit 0x04 appears. Bit 0x08 must then be
// clear: 0x04 gives true, 0x0C gives false, and so does running out of tries.
bool BridgeChannel::Poll() {
    BYTE status = 0;
    for (int i = 0; i < 10; ++i) {
        BYTE v = 0;
        if (ReadAsic(0x10D0, &v))
            status = v;
        if (status & 0x04)
            break;
    }
    return (status & 0x0C) == 0x04;
}

bool BridgeChannel::WriteSensor(BYTE reg, int data, int count, BYTE busAddress) {
    BYTE control = 0;
    if (ReadAsic(asic_, &control))
        WriteAsic(asic_, static_cast<BYTE>(control & ~1));
    WriteAsic(0x10D9, 1);
    WriteAsic(0x10D8, 1);
    // The upper bits carry the byte count including the register number: 0x90 for count 0, 0xA0
    // for 1 and 0xB0 for 2.
    WriteAsic(0x10D0, static_cast<BYTE>(0x80 | ((count + 1) << 4)));
    WriteAsic(0x10D1, busAddress);
    WriteAsic(0x10D2, reg);
    if (count >= 2) {
        // Two-byte data goes high byte first: 0x1234 puts 0x12 in 0x10D3 and 0x34 in 0x10D4.
        WriteAsic(0x10D3, static_cast<BYTE>(data >> 8));
        WriteAsic(0x10D4, static_cast<BYTE>(data & 0xFF));
    } else if (count == 1) {
        WriteAsic(0x10D3, static_cast<BYTE>(data));
        WriteAsic(0x10D4, 0);
    } else {
        WriteAsic(0x10D3, 0);
        WriteAsic(0x10D4, 0);
    }
    WriteAsic(0x10D5, 0);
    WriteAsic(0x10D6, 0);
    WriteAsic(0x10D7, 0x10);
    return Poll();
}

// Works in two rounds: a write with no data passes the register number, then a second request with
// 0x92 fetches the content from the default bus address of WriteSensor.
bool BridgeChannel::ReadSensor(BYTE reg, BYTE* value) {
    if (!WriteSensor(reg, 0, 0))
        return false;
    BYTE control = 0;
    ReadAsic(asic_, &control);
    WriteAsic(asic_, static_cast<BYTE>(control & ~1));
    WriteAsic(0x10D9, 1);
    WriteAsic(0x10D8, 1);
    WriteAsic(0x10D0, 0x92);
    WriteAsic(0x10D1, 0x30);
    for (WORD a = 0x10D2; a <= 0x10D6; ++a)
        WriteAsic(a, 0);
    WriteAsic(0x10D7, 0x10);
    if (!Poll()) {
        WriteAsic(asic_, control);
        return false;
    }
    BYTE v = 0;
    // Each read overwrites v, so the result is what the last register, 0x10D6, returns.
    for (WORD a = 0x10D2; a <= 0x10D6; ++a)
        ReadAsic(a, &v);
    *value = v;
    return true;
}

}  // namespace velmo::devices::test
