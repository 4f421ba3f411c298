// Translation of udev events into device-interface events.
#include "UdevEvents.h"

#include <cstdio>
#include <cstdlib>

namespace velmo::devices {

namespace {

bool ParseHexWord(const std::string& text, WORD* out) {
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

}  // namespace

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
