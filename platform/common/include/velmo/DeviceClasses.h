// The class identifiers that the device layer, the window messages and the
// camera-control library share, each written once: the interface classes a
// device-interface name ends with, and the property set of the supported
// cameras' extension unit.
#pragma once

#include <velmo/WinTypes.h>

#include <string>

namespace velmo {

// Video capture devices ("{65e8773d-8f56-11d0-a3b9-00a0c9223196}").
inline constexpr GUID kVideoCaptureInterfaceClass{
    0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
// USB devices ("{a5dcbf10-6530-11d2-901f-00c04fb951ed}").
inline constexpr GUID kUsbDeviceInterfaceClass{
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
// The kernel-streaming property set of the cameras' vendor extension unit.
inline constexpr GUID kCameraExtensionUnitPropertySet{
    0x28F03370, 0x6311, 0x4A2E, {0xBA, 0x2C, 0x68, 0x90, 0xEB, 0x33, 0x40, 0x16}};

// An interface class as a device-interface name carries it: lower case, in
// braces.
inline std::string InterfaceClassText(const GUID& guid) {
    std::string text = GuidToString(guid);
    for (char& c : text)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    return "{" + text + "}";
}

}  // namespace velmo
