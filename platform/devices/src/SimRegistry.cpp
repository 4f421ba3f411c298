// The process-wide simulated devices and the calls that control them.
#include "SimRegistry.h"

#include <devices/DeviceNotifier.h>
#include <devices/SimulatedDevices.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

namespace velmo::devices {

namespace {

// Keeps the list of simulated cameras and their microphone, and turns calls by camera number and
// text commands into calls on the camera objects. The first use reads the environment, builds the
// devices and, when there are cameras, starts the control server. The mutex covers the list and
// the microphone pointer, not the cameras: callers copy shared pointers under it and work on them
// after releasing it. Plug changes are posted as device events only when a camera reports that its
// state really changed.
struct Registry {
    std::mutex mutex;
    bool initialised = false;
    std::vector<std::shared_ptr<SimCamera>> cameras;
    std::shared_ptr<IAudioInputDevice> microphone;
    bool microphoneAlone = false;  // VELMO_SIMMIC=1
};

// Never destroyed: stream and server threads may still use it while the
// process exits.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// Exactly four digits in either case, without sign or 0x; *out is written only on success. "1a2B"
// builds up as 0x1, 0x1a, 0x1a2, 0x1a2b.
[[nodiscard]] bool ParseHex4(const std::string& s, WORD* out) {
    if (s.size() != 4)
        return false;
    unsigned v = 0;
    for (char c : s) {
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                  : -1;
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<unsigned>(d);
    }
    *out = static_cast<WORD>(v);
    return true;
}

void ReportBadEntries(const std::vector<std::string>& bad) {
    for (const std::string& entry : bad)
        std::fprintf(stderr,
                     "velmo: ignoring malformed VELMO_SIMCAM entry \"%s\" (expected vvvv:pppp, "
                     "four hexadecimal digits each)\n",
                     entry.c_str());
}

// Builds cameras and the microphone; the registry lock is held.
void ApplyListLocked(Registry& r, const std::vector<std::pair<WORD, WORD>>& ids) {
    // This drops only the registry's references; a camera still held elsewhere lives on, but no
    // number leads to it any more. The new cameras are numbered from 0 in list order.
    r.cameras.clear();
    for (std::size_t i = 0; i < ids.size(); ++i)
        r.cameras.push_back(
            std::make_shared<SimCamera>(static_cast<int>(i), ids[i].first, ids[i].second));
    const bool wantMic = !r.cameras.empty() || r.microphoneAlone;
    // An existing microphone is kept when the list changes, so its volume setting and the clients
    // holding it stay with the device that is listed.
    if (wantMic && !r.microphone)
        r.microphone = CreateSimMicrophone();
    if (!wantMic)
        r.microphone.reset();
}

// The environment is read once per process; later changes to the variables have no effect.
void EnsureInitialisedLocked(Registry& r) {
    if (r.initialised)
        return;
    r.initialised = true;
    const char* mic = std::getenv("VELMO_SIMMIC");
    r.microphoneAlone = mic != nullptr && std::strcmp(mic, "1") == 0;
    std::vector<std::pair<WORD, WORD>> ids;
    if (const char* list = std::getenv("VELMO_SIMCAM")) {
        std::vector<std::string> bad;
        ids = ParseSimCamList(list, &bad);
        ReportBadEntries(bad);
    }
    ApplyListLocked(r, ids);
}

Registry& Initialised() {
    Registry& r = TheRegistry();
    bool startServer = false;
    {
        std::lock_guard lock(r.mutex);
        // Noted before the set-up call, which sets the flag. Only the caller that did the set-up
        // may start the server here; a list that gets its first cameras later has it started by
        // SimConfigure.
        const bool first = !r.initialised;
        EnsureInitialisedLocked(r);
        startServer = first && !r.cameras.empty();
    }
    // Started after the registry lock is released, so the server's own lock is not taken inside
    // it.
    if (startServer)
        StartSimControlServer();
    return r;
}

// Null when the number is out of range. The returned pointer keeps the camera alive even if the
// list is replaced while the caller is using it.
std::shared_ptr<SimCamera> CameraAt(int index) {
    Registry& r = Initialised();
    std::lock_guard lock(r.mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= r.cameras.size())
        return nullptr;
    return r.cameras[static_cast<std::size_t>(index)];
}

void PostPlugEvent(const SimCamera& camera, DWORD eventType) {
    DeviceChangeEvent event;
    event.eventType = eventType;
    event.vendorId = camera.VendorId();
    event.productId = camera.ProductId();
    event.deviceName =
        UsbDeviceInterfaceName(camera.VendorId(), camera.ProductId(), camera.UsbInstance());
    event.simulated = true;
    PostDeviceChange(event);
}

// Applies a plug change to one camera or all; S_OK when something changed.
[[nodiscard]] HRESULT ChangePlug(int index, bool plug) {
    std::vector<std::shared_ptr<SimCamera>> targets;
    if (index == kSimAllCameras) {
        targets = SimCameras();
    } else if (auto cam = CameraAt(index)) {
        targets.push_back(cam);
    } else {
        return E_INVALIDARG;
    }
    bool changed = false;
    for (const auto& cam : targets) {
        // Plugging a camera that is already plugged returns false and posts nothing. If that holds
        // for every target, or there are no cameras at all, the result is S_FALSE.
        if (plug ? cam->Plug() : cam->Unplug()) {
            PostPlugEvent(*cam, plug ? kDbtDeviceArrival : kDbtDeviceRemoveComplete);
            changed = true;
        }
    }
    return changed ? S_OK : S_FALSE;
}

}  // namespace

// Good entries are kept in order and duplicates stay, each becoming a camera of its own.
// "1234:abcd; ;12:5" gives one pair, skips the blank entry and puts "12:5" into bad, which may be
// null.
std::vector<std::pair<WORD, WORD>> ParseSimCamList(const std::string& list,
                                                   std::vector<std::string>* bad) {
    std::vector<std::pair<WORD, WORD>> ids;
    std::size_t start = 0;
    // A start equal to the size is still valid for substr and gives an empty entry, as after a
    // trailing semicolon. The last entry sets start to size + 1, which ends the loop.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = Trim(list.substr(start, end - start));
        start = end + 1;
        if (entry.empty())
            continue;
        WORD vid = 0, pid = 0;
        const std::size_t colon = entry.find(':');
        // Only the ends of an entry were trimmed, so "1234 :5678" fails on its five-character
        // first half. A second colon fails the length test of the second half.
        if (colon == std::string::npos || !ParseHex4(entry.substr(0, colon), &vid) ||
            !ParseHex4(entry.substr(colon + 1), &pid)) {
            if (bad)
                bad->push_back(entry);
            continue;
        }
        ids.emplace_back(vid, pid);
    }
    return ids;
}

// Returns a copy, so callers can walk the list without the lock while another thread replaces it.
std::vector<std::shared_ptr<SimCamera>> SimCameras() {
    Registry& r = Initialised();
    std::lock_guard lock(r.mutex);
    return r.cameras;
}

std::shared_ptr<IAudioInputDevice> SimMicrophone() {
    Registry& r = Initialised();
    std::lock_guard lock(r.mutex);
    return r.microphone;
}

int SimCameraCount() {
    return static_cast<int>(SimCameras().size());
}

// Either output pointer may be null when the caller does not need that value.
bool SimCameraIds(int index, WORD* vendorId, WORD* productId) {
    auto cam = CameraAt(index);
    if (!cam)
        return false;
    if (vendorId)
        *vendorId = cam->VendorId();
    if (productId)
        *productId = cam->ProductId();
    return true;
}

// Malformed entries do not stop the change: the good ones are applied and S_FALSE tells that some
// were left out. An empty list removes all cameras.
HRESULT SimConfigure(const std::string& list) {
    Registry& r = Initialised();
    std::vector<std::string> bad;
    const auto ids = ParseSimCamList(list, &bad);
    ReportBadEntries(bad);
    std::vector<std::shared_ptr<SimCamera>> old;
    {
        std::lock_guard lock(r.mutex);
        old = r.cameras;
    }
    // The old cameras are unplugged and announced before the new list takes their place, so
    // clients holding one learn that it is gone. No registry lock is held here, so code reached
    // from these calls can use the registry without deadlock.
    for (const auto& cam : old)
        if (cam->Unplug())
            PostPlugEvent(*cam, kDbtDeviceRemoveComplete);
    bool startServer = false;
    {
        std::lock_guard lock(r.mutex);
        ApplyListLocked(r, ids);
        startServer = !r.cameras.empty();
    }
    // Harmless when the server already runs, since it starts once per process.
    if (startServer)
        StartSimControlServer();
    return bad.empty() ? S_OK : S_FALSE;
}

// Takes the camera itself instead of a number, so it also works for one that is no longer in the
// list.
void SimUnplugCamera(SimCamera& camera) {
    if (camera.Unplug())
        PostPlugEvent(camera, kDbtDeviceRemoveComplete);
}

HRESULT SimPlug(int index) {
    return ChangePlug(index, true);
}
HRESULT SimUnplug(int index) {
    return ChangePlug(index, false);
}

bool SimIsPlugged(int index) {
    auto cam = CameraAt(index);
    return cam && cam->IsPresent();
}

// The name is checked first, so an unknown one fails whatever the index. For all cameras the
// result is S_OK even when the list is empty.
HRESULT SimSetFault(int index, const std::string& name, bool on) {
    const unsigned bit = SimFaultFromName(name);
    if (bit == 0)
        return E_INVALIDARG;
    if (index == kSimAllCameras) {
        for (const auto& cam : SimCameras())
            cam->SetFault(bit, on);
        return S_OK;
    }
    auto cam = CameraAt(index);
    if (!cam)
        return E_INVALIDARG;
    cam->SetFault(bit, on);
    return S_OK;
}

// An unknown fault name or camera number reads as false, the same as a fault that is off.
bool SimFault(int index, const std::string& name) {
    const unsigned bit = SimFaultFromName(name);
    auto cam = CameraAt(index);
    return bit != 0 && cam && (cam->Faults() & bit) != 0;
}

// An unknown camera gives an empty list, just like a camera with nothing logged.
std::vector<XuRequestRecord> SimExtensionUnitLog(int index) {
    auto cam = CameraAt(index);
    return cam ? cam->XuLog() : std::vector<XuRequestRecord>{};
}

void SimClearExtensionUnitLog(int index) {
    if (auto cam = CameraAt(index))
        cam->ClearXuLog();
}

// On false, *value is left as it was.
bool SimReadBridgeRegister(int index, WORD address, BYTE* value) {
    auto cam = CameraAt(index);
    if (!cam || value == nullptr)
        return false;
    *value = cam->BridgeRegister(address);
    return true;
}

bool SimWriteBridgeRegister(int index, WORD address, BYTE value) {
    auto cam = CameraAt(index);
    if (!cam)
        return false;
    cam->SetBridgeRegister(address, value);
    return true;
}

bool SimReadSensorRegister(int index, BYTE reg, BYTE* value) {
    auto cam = CameraAt(index);
    if (!cam || value == nullptr)
        return false;
    *value = cam->SensorRegister(reg);
    return true;
}

bool SimWriteSensorRegister(int index, BYTE reg, BYTE value) {
    auto cam = CameraAt(index);
    if (!cam)
        return false;
    cam->SetSensorRegister(reg, value);
    return true;
}

HRESULT SimRenderFrame(int index, const VideoFormat& format, std::uint64_t counter, BYTE* buffer,
                       std::size_t size) {
    auto cam = CameraAt(index);
    if (!cam)
        return E_INVALIDARG;
    return cam->RenderFrame(format, counter, buffer, size);
}

// Runs one command line and returns the whole reply, which starts with OK or ERR and ends with a
// newline. Words are split at white space, so extra blanks do not matter. Arguments are checked
// before anything is changed.
std::string SimRunControlCommand(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    if (words.empty())
        return "ERR empty command\n";

    // An optional trailing camera number; every camera when it is left out.
    auto parseIndex = [](const std::string& s, int* out) {
        // Six digits at most keep atoi within the range of int, and since only digits pass, a
        // negative number cannot be given.
        if (s.empty() || s.size() > 6)
            return false;
        for (char c : s)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        *out = std::atoi(s.c_str());
        return true;
    };
    // This count is a snapshot; the list may shrink before the command is done, so the calls below
    // must cope with a number that has gone.
    const int count = SimCameraCount();
    if (count == 0)
        return "ERR this process has no simulated cameras\n";
    // Returns an empty string when the arguments are fine, otherwise the error reply. The camera
    // number must be the last word: with pos 1, "plug 1" passes and "plug 1 2" is refused.
    auto indexArg = [&](std::size_t pos, int* index) -> std::string {
        *index = kSimAllCameras;
        if (words.size() <= pos)
            return {};
        if (words.size() > pos + 1 || !parseIndex(words[pos], index))
            return "ERR bad arguments\n";
        if (*index >= count)
            return "ERR no camera " + words[pos] + "\n";
        return {};
    };

    const std::string& cmd = words[0];
    int index = kSimAllCameras;
    if (cmd == "plug" || cmd == "unplug") {
        if (auto err = indexArg(1, &index); !err.empty())
            return err;
        const HRESULT hr = cmd == "plug" ? SimPlug(index) : SimUnplug(index);
        return hr == S_OK ? "OK\n" : "OK\nno change\n";
    }
    if (cmd == "fault") {
        if (words.size() < 3)
            return "ERR usage: fault NAME on|off [CAMERA]\n";
        if (SimFaultFromName(words[1]) == 0)
            return "ERR unknown fault " + words[1] +
                   " (busy, bind, format, noxu, busstall, unplug)\n";
        if (words[2] != "on" && words[2] != "off")
            return "ERR fault state must be on or off\n";
        if (auto err = indexArg(3, &index); !err.empty())
            return err;
        // The camera can go between the check above and here when the list
        // is configured anew at the same moment.
        if (FAILED(SimSetFault(index, words[1], words[2] == "on")))
            return "ERR no camera " + std::to_string(index) + "\n";
        return "OK\n";
    }
    if (cmd == "log" || cmd == "clearlog") {
        if (auto err = indexArg(1, &index); !err.empty())
            return err;
        std::string out = "OK\n";
        for (int i = 0; i < count; ++i) {
            // When all cameras are meant each number is handled in turn, otherwise only the one
            // asked for.
            if (index != kSimAllCameras && i != index)
                continue;
            if (cmd == "clearlog") {
                SimClearExtensionUnitLog(i);
                continue;
            }
            // The prefix depends on how many cameras exist, not on how many were asked for: with
            // two cameras, "log 1" still marks its lines with "1: ".
            const std::string prefix = count > 1 ? std::to_string(i) + ": " : "";
            for (const auto& rec : SimExtensionUnitLog(i))
                out += prefix + FormatXuRequestRecord(rec) + "\n";
        }
        return out;
    }
    if (cmd == "list") {
        if (words.size() > 1)
            return "ERR bad arguments\n";
        std::string out = "OK\n";
        for (const auto& cam : SimCameras())
            out += cam->Describe() + "\n";
        return out;
    }
    return "ERR unknown command " + cmd + " (plug, unplug, fault, log, clearlog, list)\n";
}

}  // namespace velmo::devices
