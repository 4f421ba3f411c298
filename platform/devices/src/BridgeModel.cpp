// The bridge chip's model: register file, serial bus and request log.
#include <devices/BridgeModel.h>

#include <devices/SimulatedDevices.h>

#include "XuRequest.h"

#include <algorithm>
#include <cstring>

namespace velmo::devices {

namespace {
// Record keeps the log at or below this many entries by dropping the oldest.
constexpr std::size_t kLogLimit = 100000;
constexpr BYTE kModeWrite = 0x00;
constexpr BYTE kModeReadRequest = 0xFF;
constexpr WORD kBusGo = 0x10D7;
constexpr WORD kBusFirstData = 0x10D2;
// The data window 0x10D2 to 0x10D6 holds five bytes, which caps what one transfer can move.
constexpr WORD kBusLastData = 0x10D6;
constexpr BYTE kBusStart = 0x80;
constexpr BYTE kBusRead = 0x02;
constexpr BYTE kBusDone = 0x04;
constexpr BYTE kBusError = 0x08;

// Power-on contents of the sensor's registers: its normal (day) mode.
constexpr std::pair<BYTE, BYTE> kSensorDefaults[] = {
    {0x17, 0x16}, {0x19, 0x00}, {0x1A, 0x3D}, {0x72, 0x00}, {0x74, 0x3A},
    {0x75, 0x35}, {0x12, 0x62}, {0x36, 0xFA}, {0x3E, 0x0C}, {0x41, 0x40},
};
}  // namespace

BridgeModel::BridgeModel() {
    for (auto [reg, value] : kSensorDefaults)
        sensor_[reg] = value;
}

void BridgeModel::Record(const XuRequestRecord& record) {
    // Dropping before appending keeps the size from ever passing the limit.
    if (log_.size() >= kLogLimit)
        log_.pop_front();
    log_.push_back(record);
}

HRESULT BridgeModel::Request(const void* property, ULONG propertyLength, void* data,
                             ULONG dataLength, ULONG* bytesReturned, bool noXu, bool busStall) {
    bool isSet = false;
    XuRequestRecord rec;
    // The request check runs before the noXu test, so a malformed request keeps its own error code
    // even when the unit is switched off.
    HRESULT hr = CheckXuRequest(property, propertyLength, data, dataLength, &isSet, &rec.flags);
    if (hr == S_OK && noXu)
        hr = kPropertyNotFound;
    rec.isSet = isSet;
    // A refused request is logged too, so the pointer and length must be tested again here before
    // four bytes are copied.
    if (data != nullptr && dataLength >= 4) {
        std::memcpy(rec.dataIn, data, 4);
        std::memcpy(rec.dataOut, data, 4);
    }
    if (hr != S_OK) {
        rec.result = hr;
        Record(rec);
        return hr;
    }
    auto* bytes = static_cast<BYTE*>(data);
    if (isSet) {
        // A set with an unknown mode byte fails here; it is still logged, and bytesReturned stays
        // untouched.
        hr = Apply(bytes, busStall);
        if (hr == S_OK && bytesReturned != nullptr)
            *bytesReturned = 0;
    } else {
        Answer(bytes);
        std::memcpy(rec.dataOut, bytes, 4);
        if (bytesReturned != nullptr)
            *bytesReturned = 4;
    }
    rec.result = hr;
    Record(rec);
    return hr;
}

// Skips the request check and fills in the flags itself, so its log entries look like those of a
// set made through Request.
HRESULT BridgeModel::SetCurrent(const BYTE data[4], bool busStall) {
    XuRequestRecord rec;
    rec.isSet = true;
    rec.flags = kKsPropertyTypeSet | kKsPropertyTypeTopology;
    std::memcpy(rec.dataIn, data, 4);
    std::memcpy(rec.dataOut, data, 4);
    rec.result = Apply(data, busStall);
    Record(rec);
    return rec.result;
}

void BridgeModel::GetCurrent(const BYTE dataIn[4], BYTE dataOut[4]) {
    XuRequestRecord rec;
    rec.flags = kKsPropertyTypeGet | kKsPropertyTypeTopology;
    // Copied before Answer writes, so the log stays right even if both arguments are the same
    // buffer.
    std::memcpy(rec.dataIn, dataIn, 4);
    Answer(dataOut);
    std::memcpy(rec.dataOut, dataOut, 4);
    Record(rec);
}

// Bytes 0 and 1 are the address, low byte first, byte 2 the value and byte 3 the mode: 34 12 5A 00
// stores 0x5A at 0x1234. A read request only latches the address for a later Answer.
HRESULT BridgeModel::Apply(const BYTE data[4], bool busStall) {
    const WORD address = static_cast<WORD>(data[0] | (data[1] << 8));
    if (data[3] == kModeWrite) {
        WriteRegister(address, data[2], busStall);
    } else if (data[3] == kModeReadRequest) {
        latchedAddress_ = address;
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

void BridgeModel::Answer(BYTE data[4]) const {
    data[0] = static_cast<BYTE>(latchedAddress_ & 0xFF);
    data[1] = static_cast<BYTE>(latchedAddress_ >> 8);
    // Read now rather than when the address was latched, so a write in between shows up in the
    // answer.
    data[2] = registers_[latchedAddress_];
    data[3] = kModeReadRequest;
}

void BridgeModel::WriteRegister(WORD address, BYTE value, bool busStall) {
    registers_[address] = value;
    if (address == kSimControlRegisterAddress)
        ++controlVersion_;
    if (address == kSimBusCommandStatus) {
        // A new command clears the previous transfer's done and error bits.
        registers_[address] = static_cast<BYTE>(value & ~(kBusDone | kBusError));
    } else if (address == kBusGo && (value & 0x10) != 0) {
        // The start bit must already be in the command register. With busStall the transfer is
        // skipped, so the done bit stays clear for whoever polls it.
        if ((registers_[kSimBusCommandStatus] & kBusStart) != 0 && !busStall)
            RunBusTransfer();
    }
}

void BridgeModel::RunBusTransfer() {
    const BYTE command = registers_[kSimBusCommandStatus];
    // Bits 4 to 6 give the byte count, so command 0xB0 means a write of three bytes.
    const int count = (command >> 4) & 0x07;
    BYTE status = static_cast<BYTE>(command & ~(kBusDone | kBusError));
    if (count > 0 && registers_[kSimBusDeviceAddress] != kSimSensorBusAddress) {
        // Nobody acknowledges the address: done, with the error bit.
        registers_[kSimBusCommandStatus] = static_cast<BYTE>(status | kBusDone | kBusError);
        return;
    }
    if ((command & kBusRead) != 0) {
        const int n = std::min(count, kBusLastData - kBusFirstData + 1);
        for (int i = 0; i < n; ++i) {
            // Read data is right-aligned in the window: three bytes land in 0x10D4 to 0x10D6.
            const WORD slot = static_cast<WORD>(kBusLastData - n + 1 + i);
            registers_[slot] = sensor_[static_cast<BYTE>(sensorPointer_ + i)];
        }
    } else if (count > 0) {
        // First bus byte: register number; the rest: data into consecutive registers.
        const BYTE reg = registers_[kBusFirstData];
        // A one-byte write only sets this pointer, which selects where the next read starts; reads
        // do not advance it.
        sensorPointer_ = reg;
        const int dataBytes = std::min(count - 1, kBusLastData - kBusFirstData);
        for (int i = 0; i < dataBytes; ++i)
            sensor_[static_cast<BYTE>(reg + i)] = registers_[kBusFirstData + 1 + i];
    }
    // The start bit survives in status, so another go write repeats the transfer without a new
    // command.
    registers_[kSimBusCommandStatus] = static_cast<BYTE>(status | kBusDone);
}

}  // namespace velmo::devices
