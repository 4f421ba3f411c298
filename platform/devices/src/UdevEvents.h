// Turning udev's video4linux and usb events into device-interface events:
// a camera arrives when its first capture node appears and is removed when its
// last capture node goes; other USB devices are reported removed when the USB
// device goes, as the USB device interface class reports them.
#pragma once

#include <devices/DeviceNotifier.h>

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
