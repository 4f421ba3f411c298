// The UVC flag walk over Enum\USB and the driver keys of Control\Class.
#include "UvcFlagWalk.h"

#include <store/Schema.h>

namespace velmo::uvctune {

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

namespace {

// One instance key: a driver key is written when the instance is of the
// imaging class and names its driver.
[[nodiscard]] bool TuneInstance(MachineKeys& keys, const std::string& instancePath) {
    MachineKeys::Key instance = keys.OpenForRead(instancePath);
    if (instance == nullptr)
        return false;
    bool written = false;
    std::string deviceClass;
    if (keys.QueryText(instance, "Class", &deviceClass) &&
        UpperAscii(deviceClass) == kImagingClass) {
        std::string driver;
        // An empty driver would name the class key itself; it is not a driver key.
        if (keys.QueryText(instance, "Driver", &driver) && !driver.empty()) {
            MachineKeys::Key driverKey = keys.OpenForWrite(std::string(kClassKey) + "\\" + driver);
            if (driverKey != nullptr) {
                written = keys.SetDword(driverKey, kUvcFlagsValue, kUvcFlags);
                keys.Close(driverKey);
            }
        }
    }
    keys.Close(instance);
    return written;
}

}  // namespace

WalkResult RunUvcFlagWalk(MachineKeys& keys) {
    WalkResult result;
    MachineKeys::Key usb = keys.OpenForRead(kUsbEnumKey);
    if (usb == nullptr) {
        result.ExitCode = -1;
        return result;
    }
    // Device keys are named "VID_3F1C&PID_..." in capitals.
    const std::string vendorPrefix = "VID_" + UpperAscii(store::kSupportedVendorId);
    std::uint32_t devices = 0;
    if (!keys.SubKeyCount(usb, &devices))
        devices = 0;
    for (std::uint32_t i = 0; i < devices; ++i) {
        std::string deviceId;
        if (!keys.SubKeyName(usb, i, &deviceId))
            continue;
        if (UpperAscii(deviceId).rfind(vendorPrefix, 0) != 0)
            continue;
        std::string devicePath = std::string(kUsbEnumKey) + "\\" + deviceId;
        MachineKeys::Key device = keys.OpenForRead(devicePath);
        if (device == nullptr)
            continue;
        std::uint32_t instances = 0;
        if (!keys.SubKeyCount(device, &instances))
            instances = 0;
        for (std::uint32_t j = 0; j < instances; ++j) {
            std::string instanceId;
            if (!keys.SubKeyName(device, j, &instanceId))
                continue;
            if (TuneInstance(keys, devicePath + "\\" + instanceId))
                ++result.DriverKeysWritten;
        }
        keys.Close(device);
    }
    keys.Close(usb);
    return result;
}

}  // namespace velmo::uvctune
