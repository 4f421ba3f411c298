// Turning udev's video4linux and usb events into device-interface events:
// a camera arrives when its first capture node appears and is removed when its
// last capture node goes; other USB devices are reported removed when the USB
// device goes, as the USB device interface class reports them.
#pragma once

#include <devices/DeviceNotifier.h>

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace velmo::devices {

// What one udev event says, read from the device and its USB parent.
struct UdevEventFacts {
    std::string subsystem;  // "video4linux" or "usb"
    std::string action;     // "add", "remove", ...
    std::string syspath;    // of the device the event is about
    std::string sysname;
    bool captureNode = false;  // video4linux: a node that captures video
    // video4linux add: the USB device above the node, if any.
    std::string usbSyspath;
    std::string usbSysname;
    std::string idVendor;  // sysfs text, hexadecimal
    std::string idProduct;
    // usb remove: the PRODUCT property, "vid/pid/bcd" in hexadecimal.
    std::string product;
};

// One uevent as the kernel broadcasts it on its netlink group
// ("add@/devices/...", then KEY=value fields, each ending in a zero byte).
struct KernelUevent {
    std::string action;
    std::string devpath;  // below /sys
    std::string subsystem;
    std::string devtype;
    std::string product;  // usb devices: "vid/pid/bcd"
};

// Parses one kernel uevent. Returns nothing for a message that is no kernel
// uevent (udev's own broadcasts start with "libudev") or lacks its action,
// device path or subsystem.
std::optional<KernelUevent> ParseKernelUevent(const char* data, std::size_t length);

// The facts of a kernel uevent, read from sysfs under sysfsRoot as udev would
// read them: for a video4linux add whether the node captures (index 0) and
// the USB device above it with its ids.
UdevEventFacts FactsFromKernelUevent(const KernelUevent& event, const std::string& sysfsRoot);

class UdevEventTranslator {
  public:
    // The event to report for these facts, if any.
    std::optional<DeviceChangeEvent> Translate(const UdevEventFacts& facts);

  private:
    struct Camera {
        WORD vendorId = 0, productId = 0;
        std::string name;
        std::set<std::string> nodes;
    };
    std::map<std::string, Camera> cameras_;  // by USB device syspath
    std::set<std::string> reportedRemoved_;  // USB devices whose camera went already
};

}  // namespace velmo::devices
