// Walking raw USB descriptors for UVC extension units.
#include <devices/UvcDescriptors.h>

#include <cstring>

namespace velmo::devices {

namespace {
constexpr BYTE kDescInterface = 0x04;
constexpr BYTE kDescCsInterface = 0x24;
constexpr BYTE kClassVideo = 0x0E;
constexpr BYTE kSubclassVideoControl = 0x01;
constexpr BYTE kVcExtensionUnit = 0x06;
// bLength .. bNumControls: the part of the unit descriptor read here.
constexpr std::size_t kExtensionUnitMinLength = 21;
}  // namespace

std::vector<UvcExtensionUnitInfo> ParseUvcExtensionUnits(const BYTE* data, std::size_t size) {
    std::vector<UvcExtensionUnitInfo> units;
    if (data == nullptr)
        return units;
    bool inVideoControl = false;
    int interfaceNumber = -1;
    std::size_t offset = 0;
    while (offset + 2 <= size) {
        const std::size_t length = data[offset];
        const BYTE type = data[offset + 1];
        if (length < 2 || length > size - offset)
            break;
        const BYTE* d = data + offset;
        if (type == kDescInterface && length >= 9) {
            interfaceNumber = d[2];
            inVideoControl = d[5] == kClassVideo && d[6] == kSubclassVideoControl;
        } else if (type == kDescCsInterface && inVideoControl && length >= 3 &&
                   d[2] == kVcExtensionUnit && length >= kExtensionUnitMinLength) {
            // Subtype 0x06 means a format descriptor in streaming interfaces,
            // so only VideoControl interfaces are looked at.
            UvcExtensionUnitInfo info;
            info.unitId = d[3];
            info.interfaceNumber = interfaceNumber;
            std::memcpy(&info.guidExtensionCode, d + 4, sizeof(GUID));
            info.numControls = d[20];
            units.push_back(info);
        }
        offset += length;
    }
    return units;
}

bool FindUvcExtensionUnit(const BYTE* data, std::size_t size, const GUID& guid,
                          UvcExtensionUnitInfo* out) {
    for (const auto& unit : ParseUvcExtensionUnits(data, size)) {
        if (unit.guidExtensionCode == guid) {
            if (out != nullptr)
                *out = unit;
            return true;
        }
    }
    return false;
}

}  // namespace velmo::devices
