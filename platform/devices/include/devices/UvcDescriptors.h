// Reading a USB device's raw descriptors (the sysfs "descriptors" file: the
// device descriptor followed by the active configuration) to find the UVC
// extension unit that carries a given GUID.
#pragma once

#include <devices/DevicesApi.h>
#include <velmo/WinTypes.h>

#include <cstddef>
#include <string>
#include <vector>

namespace velmo::devices {

struct UvcExtensionUnitInfo {
    int unitId = 0;           // bUnitID
    int interfaceNumber = 0;  // the VideoControl interface holding it
    GUID guidExtensionCode;
    int numControls = 0;
};

// Walks every descriptor (bLength/bDescriptorType records; a record shorter
// than 2 bytes or running past the end stops the walk) and collects the
// class-specific VideoControl Extension Unit descriptors (CS_INTERFACE 0x24,
// subtype 0x06) found inside VideoControl interfaces (class 0x0E, subclass 1).
// Truncated unit descriptors are skipped. Never fails; empty when none.
VELMO_DEVICES_API std::vector<UvcExtensionUnitInfo> ParseUvcExtensionUnits(const BYTE* data,
                                                                           std::size_t size);
// The unit whose guidExtensionCode equals guid (in the descriptor's
// little-endian GUID layout). Returns true and fills out; false when absent.
[[nodiscard]] VELMO_DEVICES_API bool FindUvcExtensionUnit(const BYTE* data, std::size_t size,
                                                          const GUID& guid,
                                                          UvcExtensionUnitInfo* out);

}  // namespace velmo::devices
