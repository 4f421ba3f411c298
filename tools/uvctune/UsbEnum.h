// usbenum: registers the attached USB imaging devices in the local machine's
// hive the way the USB stack does on the platform the installer was written
// for: an Enum\USB device key per interface function, an instance key with
// its setup class and driver, and a driver key below Control\Class.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmo::uvctune {

// {6bdd1fc6-810f-11d0-bec7-08002be2092f}: the imaging device setup class.
constexpr const char* kImageClassGuid = "{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
// {36fc9e60-c465-11cf-8056-444553540000}: the USB setup class (composite parents).
constexpr const char* kUsbClassGuid = "{36fc9e60-c465-11cf-8056-444553540000}";

// One video function of a USB device.
struct UsbImagingDevice {
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    // The video control interface number; -1 for a device that is nothing
    // but the camera (no "&MI_xx" then, and no composite parent).
    int InterfaceNumber = 0;
    std::string InstanceId;        // below the function's device key
    std::string ParentInstanceId;  // below the composite parent's key
    std::string Description;
};

// The video functions under a sysfs USB device folder ("/sys/bus/usb/devices"):
// interfaces of class 0x0e, subclass 0x01 (video control). Empty when the
// folder cannot be read.
std::vector<UsbImagingDevice> ScanSysfsUsb(const std::string& root);

// The simulated cameras of VELMO_SIMCAM, as the device layer enumerates them.
std::vector<UsbImagingDevice> SimulatedImagingDevices();

// "VID_3F1C&PID_C5A1&MI_00" (or without "&MI_xx").
std::string FunctionDeviceId(const UsbImagingDevice& device);
// "VID_3F1C&PID_C5A1".
std::string ParentDeviceId(const UsbImagingDevice& device);

// The instance id of a camera function: "6&<hash>&0&0000", the hash taken of
// the device's resolved sysfs folder, so that it is the same instance text the
// device layer puts into the camera's display name.
std::string FunctionInstanceId(const std::string& usbDevicePath);

// A registry key name made of outside text: '\' would open a deeper key, so it
// becomes '_', as do control characters; an empty name becomes "0".
std::string SafeKeyName(const std::string& text);

// Writes the devices into HKEY_LOCAL_MACHINE in one transaction. An instance
// that is already registered keeps its driver key. Returns a Win32 code
// (ERROR_ACCESS_DENIED when the hive may not be written).
long RegisterImagingDevices(const std::vector<UsbImagingDevice>& devices);

}  // namespace velmo::uvctune
