// Device arrival and removal: USB device-interface events from udev and from
// the simulated cameras' plug and unplug, delivered to subscribers in the
// shape of the device-change broadcast. A USB camera arrives when its first
// capture node is ready and is removed when its last capture node goes (a
// camera that was there before the process started, and any other USB
// device, when the USB device goes).
//
// Threading: callbacks run on the notifier's own thread (one thread for all
// subscribers, events in order), never on the caller's; a window layer must
// move them to its main thread itself.
#pragma once

#include <devices/DevicesApi.h>
#include <velmo/DeviceClasses.h>
#include <velmo/WinTypes.h>

#include <functional>
#include <string>

namespace velmo::devices {

constexpr DWORD kDbtDeviceArrival = 0x8000;
constexpr DWORD kDbtDeviceQueryRemove = 0x8001;
constexpr DWORD kDbtDeviceRemoveComplete = 0x8004;
constexpr DWORD kDbtDevtypDeviceInterface = 5;

// Interface class of USB devices, the class every event here carries.
inline constexpr GUID kGuidDevinterfaceUsbDevice = kUsbDeviceInterfaceClass;

struct DeviceChangeEvent {
    DWORD eventType = 0;                           // kDbtDevice...
    DWORD deviceType = kDbtDevtypDeviceInterface;  // always 5
    GUID classGuid = kGuidDevinterfaceUsbDevice;
    // "\\?\USB#VID_3F1C&PID_C5A1#<instance>#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"
    std::string deviceName;
    WORD vendorId = 0;
    WORD productId = 0;
    bool simulated = false;
};

using DeviceChangeCallback = std::function<void(const DeviceChangeEvent&)>;

// Registers a callback and starts the notifier thread (and the udev monitor,
// when udev is available) with the first subscriber. Returns a subscription id
// greater than 0, or 0 for an empty callback.
VELMO_DEVICES_API int SubscribeDeviceChanges(DeviceChangeCallback callback);
// Removes a subscription. When called from another thread, no call of that
// callback is running once it returns. Unknown ids are ignored.
VELMO_DEVICES_API void UnsubscribeDeviceChanges(int subscriptionId);

// The device-interface name Windows gives a USB device with these ids, with
// upper-case hexadecimal ids: "\\?\USB#VID_3F1C&PID_C5A1#<instance>#{a5dcbf10-...}".
VELMO_DEVICES_API std::string UsbDeviceInterfaceName(WORD vendorId, WORD productId,
                                                     const std::string& instance);

// Queues an event for every subscriber (the simulated devices use this; tests
// may too). Returns at once; delivery happens on the notifier thread.
VELMO_DEVICES_API void PostDeviceChange(const DeviceChangeEvent& event);

}  // namespace velmo::devices
