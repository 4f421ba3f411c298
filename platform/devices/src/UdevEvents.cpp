// Translation of udev events into device-interface events.
#include "UdevEvents.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace velmo::devices {

namespace {

[[nodiscard]] bool ParseHexWord(const std::string& text, WORD* out) {
    if (text.empty() || text.size() > 4)
        return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0')
        return false;
    *out = static_cast<WORD>(v);
    return true;
}

DeviceChangeEvent MakeEvent(DWORD type, WORD vid, WORD pid, const std::string& name) {
    DeviceChangeEvent e;
    e.eventType = type;
    e.vendorId = vid;
    e.productId = pid;
    e.deviceName = UsbDeviceInterfaceName(vid, pid, name);
    return e;
}

std::string ReadAttribute(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

}  // namespace

std::optional<KernelUevent> ParseKernelUevent(const char* data, std::size_t length) {
    if (data == nullptr || length == 0)
        return std::nullopt;
    KernelUevent e;
    std::size_t pos = 0;
    bool first = true;
    while (pos < length) {
        const char* field = data + pos;
        const std::size_t n = strnlen(field, length - pos);
        const std::string text(field, n);
        pos += n + 1;
        if (first) {
            // The header, "action@devpath"; udev's broadcasts have none.
            first = false;
            if (text.find('@') == std::string::npos)
                return std::nullopt;
            continue;
        }
        const std::size_t eq = text.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = text.substr(0, eq), value = text.substr(eq + 1);
        if (key == "ACTION")
            e.action = value;
        else if (key == "DEVPATH")
            e.devpath = value;
        else if (key == "SUBSYSTEM")
            e.subsystem = value;
        else if (key == "DEVTYPE")
            e.devtype = value;
        else if (key == "PRODUCT")
            e.product = value;
    }
    if (e.action.empty() || e.devpath.empty() || e.subsystem.empty())
        return std::nullopt;
    return e;
}

UdevEventFacts FactsFromKernelUevent(const KernelUevent& event, const std::string& sysfsRoot) {
    namespace fs = std::filesystem;
    UdevEventFacts f;
    f.subsystem = event.subsystem;
    f.action = event.action;
    f.syspath = sysfsRoot + event.devpath;
    f.sysname = event.devpath.substr(event.devpath.rfind('/') + 1);
    f.product = event.product;
    if (event.subsystem == "video4linux" && event.action == "add") {
        // No udev database: a capture node is its device's first node.
        const std::string index = ReadAttribute(fs::path(f.syspath) / "index");
        f.captureNode = index.empty() || index == "0";
        // The USB device is the nearest folder above with USB ids.
        for (fs::path p = fs::path(f.syspath).parent_path(); p.string().size() > sysfsRoot.size();
             p = p.parent_path()) {
            std::error_code ec;
            if (fs::exists(p / "idVendor", ec) && fs::exists(p / "idProduct", ec) &&
                fs::exists(p / "busnum", ec)) {
                f.usbSyspath = p.string();
                f.usbSysname = p.filename().string();
                f.idVendor = ReadAttribute(p / "idVendor");
                f.idProduct = ReadAttribute(p / "idProduct");
                break;
            }
        }
    }
    return f;
}

std::optional<DeviceChangeEvent> UdevEventTranslator::Translate(const UdevEventFacts& f) {
    if (f.subsystem == "video4linux" && f.action == "add") {
        if (!f.captureNode || f.usbSyspath.empty())
            return std::nullopt;
        auto it = cameras_.find(f.usbSyspath);
        if (it != cameras_.end()) {
            it->second.nodes.insert(f.syspath);  // a second capture node of the same camera
            return std::nullopt;
        }
        Camera cam;
        if (!ParseHexWord(f.idVendor, &cam.vendorId) || !ParseHexWord(f.idProduct, &cam.productId))
            return std::nullopt;
        cam.name = f.usbSysname;
        cam.nodes.insert(f.syspath);
        reportedRemoved_.erase(f.usbSyspath);
        const Camera& stored = cameras_.emplace(f.usbSyspath, std::move(cam)).first->second;
        return MakeEvent(kDbtDeviceArrival, stored.vendorId, stored.productId, stored.name);
    }
    if (f.subsystem == "video4linux" && f.action == "remove") {
        for (auto it = cameras_.begin(); it != cameras_.end(); ++it) {
            if (it->second.nodes.erase(f.syspath) == 0)
                continue;
            if (!it->second.nodes.empty())
                return std::nullopt;
            // The camera cannot be used any more: report it now, and not again
            // when its USB device follows.
            const Camera cam = std::move(it->second);
            reportedRemoved_.insert(it->first);
            cameras_.erase(it);
            return MakeEvent(kDbtDeviceRemoveComplete, cam.vendorId, cam.productId, cam.name);
        }
        return std::nullopt;
    }
    if (f.subsystem == "usb" && f.action == "remove") {
        if (reportedRemoved_.erase(f.syspath) != 0)
            return std::nullopt;
        auto it = cameras_.find(f.syspath);
        if (it != cameras_.end()) {
            const Camera cam = std::move(it->second);
            cameras_.erase(it);
            return MakeEvent(kDbtDeviceRemoveComplete, cam.vendorId, cam.productId, cam.name);
        }
        // Any other USB device: its ids come from the event, the sysfs files being gone.
        unsigned vid = 0, pid = 0;
        if (std::sscanf(f.product.c_str(), "%x/%x", &vid, &pid) != 2 || vid > 0xFFFF ||
            pid > 0xFFFF)
            return std::nullopt;
        return MakeEvent(kDbtDeviceRemoveComplete, static_cast<WORD>(vid), static_cast<WORD>(pid),
                         f.sysname);
    }
    return std::nullopt;
}

}  // namespace velmo::devices
