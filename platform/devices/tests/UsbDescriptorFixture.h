// Descriptor bytes of a UVC camera as its sysfs "descriptors" file holds
// them: device descriptor, then one configuration with the video function
// (interface association, VideoControl interface with header, camera
// terminal, processing unit, extension units, output terminal and interrupt
// endpoint, then a VideoStreaming interface with an MJPEG format), built field
// by field.
#pragma once

#include <devices/DeviceProperties.h>
#include <velmo/WinTypes.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace velmo::devices::test {

// A vendor unit of another maker, to be passed over.
inline constexpr GUID kOtherUnitGuid{
    0x0F3F95DC, 0x2632, 0x4C4E, {0x92, 0xC9, 0xA0, 0x47, 0x82, 0xF4, 0x3B, 0xC8}};

class DescriptorBuilder {
  public:
    void Add(std::initializer_list<int> bytes) {
        for (int b : bytes)
            out_.push_back(static_cast<BYTE>(b));
    }
    void AddGuid(const GUID& g) {
        BYTE raw[16];
        std::memcpy(raw, &g, 16);
        out_.insert(out_.end(), raw, raw + 16);
    }
    // Extension unit: bLength 27 with one input pin and a 2-byte control bitmap.
    void AddExtensionUnit(int unitId, const GUID& guid, int sourceId) {
        Add({27, 0x24, 0x06, unitId});
        AddGuid(guid);
        Add({2 /*bNumControls*/, 1 /*bNrInPins*/, sourceId, 2 /*bControlSize*/, 0x03, 0x00, 0});
    }
    std::vector<BYTE>& Bytes() { return out_; }

  private:
    std::vector<BYTE> out_;
};

// withUnit: whether the camera carries the bridge's unit (as unit 4).
inline std::vector<BYTE> CameraDescriptors(bool withUnit) {
    DescriptorBuilder b;
    // Device: USB 2.0, miscellaneous class with IAD, vendor 3f1c product c5a1.
    b.Add({18, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 64, 0x1C, 0x3F, 0xA1, 0xC5, 0x00, 0x01, 1, 2, 0,
           1});
    const std::size_t configStart = b.Bytes().size();
    b.Add({9, 0x02, 0, 0, 2 /*interfaces*/, 1, 0, 0x80, 250});
    // Interface association: video function, interfaces 0 and 1.
    b.Add({8, 0x0B, 0, 2, 0x0E, 0x03, 0x00, 2});
    // Interface 0: VideoControl, one interrupt endpoint.
    b.Add({9, 0x04, 0, 0, 1, 0x0E, 0x01, 0x00, 2});
    const std::size_t vcHeader = b.Bytes().size();
    b.Add({13, 0x24, 0x01, 0x00, 0x01, 0, 0 /*wTotalLength, below*/, 0x80, 0x8D, 0x5B, 0x00, 1, 1});
    // Camera terminal, id 1.
    b.Add({18, 0x24, 0x02, 1, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0x0A, 0x00, 0x00});
    // Processing unit, id 2, fed by 1.
    b.Add({11, 0x24, 0x05, 2, 1, 0, 0, 2, 0x7F, 0x15, 0});
    b.AddExtensionUnit(3, kOtherUnitGuid, 2);
    if (withUnit)
        b.AddExtensionUnit(4, kExtensionUnitPropertySet, 3);
    // Output terminal, id 5 (USB streaming), fed by the last unit.
    b.Add({9, 0x24, 0x03, 5, 0x01, 0x01, 0, withUnit ? 4 : 3, 0});
    const std::size_t vcEnd = b.Bytes().size();
    // Interrupt endpoint and its class-specific part.
    b.Add({7, 0x05, 0x83, 0x03, 16, 0, 6});
    b.Add({5, 0x25, 0x03, 16, 0});
    // Interface 1: VideoStreaming, with an input header and an MJPEG format
    // (subtype 0x06 here means a format, not a unit).
    b.Add({9, 0x04, 1, 0, 0, 0x0E, 0x02, 0x00, 0});
    b.Add({14, 0x24, 0x01, 1, 0x4D, 0x00, 0x81, 0x00, 5, 0, 0, 0, 1, 0});
    b.Add({11, 0x24, 0x06, 1, 1, 1, 1, 0, 0, 0, 0});
    // Alternate setting 1 with the isochronous endpoint.
    b.Add({9, 0x04, 1, 1, 1, 0x0E, 0x02, 0x00, 0});
    b.Add({7, 0x05, 0x81, 0x05, 0x00, 0x14, 1});

    std::vector<BYTE>& out = b.Bytes();
    const std::size_t total = out.size() - configStart;
    out[configStart + 2] = static_cast<BYTE>(total & 0xFF);
    out[configStart + 3] = static_cast<BYTE>(total >> 8);
    const std::size_t vcTotal = vcEnd - vcHeader;
    out[vcHeader + 5] = static_cast<BYTE>(vcTotal & 0xFF);
    out[vcHeader + 6] = static_cast<BYTE>(vcTotal >> 8);
    return out;
}

}  // namespace velmo::devices::test
