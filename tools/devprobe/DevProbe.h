// devprobe's logic: the supported-camera list of one section of
// "SupportCam.ini", and the probe that asks the capture component (devprobe's
// build) to open each listed camera in turn.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velmo::devprobe {

// The ini file's name; it lies beside the program.
inline constexpr char kIniFileName[] = "SupportCam.ini";
// At most this many devices a section lists.
inline constexpr int kMaxDevices = 100;

// One device line as devprobe keeps it: a vendor id and a product id, each
// the text of its part of the line (normally four lower-case hex digits).
struct DeviceId {
    std::string vendorId;
    std::string productId;
};

// Reads the devices of section `section` (matched lower-cased, as "[name]")
// from the ini file at path. Reading follows the tool's rules: lines of at
// most 1023 characters, the header found after lower-casing and trimming,
// then up to 100 lines whose first blank-delimited word is lower-cased into
// a 10-byte slot, the comma's place ending the vendor id, until "null,null".
// The list returned ends before the first entry with an empty vendor or
// product id. Empty when the file cannot be opened or has no such section.
std::vector<DeviceId> ReadSection(const std::string& path, const std::string& section);

// The ini file beside the running program ("" when the program's folder
// cannot be read).
std::string IniPathBesideProgram();

// Probes the devices in order with a capture component of devprobe's build.
// 0 as soon as one opens (DeviceEnable), 1 when none does or the list is empty.
int ProbeDevices(const std::vector<DeviceId>& devices);

}  // namespace velmo::devprobe
