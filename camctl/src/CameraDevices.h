// The seam between camctl and the device layer: what camctl needs of the video
// input devices and of a bound capture filter, in the shapes of the interfaces
// it talks to (device monikers, the video-processing amplifier, the camera
// control and the kernel-streaming property channel). DevicesBackend.cpp puts
// the real device layer behind it; tests may put fakes behind it.
#pragma once

#include <velmo/WinTypes.h>

#include <memory>
#include <string>
#include <vector>

namespace velmo::camctl {

// A kernel-streaming property request addressed to a topology node (KSP_NODE).
#pragma pack(push, 1)
struct KsPropertyNode {
    GUID Set;
    ULONG Id = 0;
    ULONG Flags = 0;
    ULONG NodeId = 0;
    ULONG Reserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(KsPropertyNode) == 32);

constexpr ULONG kKsPropertyTypeGet = 0x00000001;
constexpr ULONG kKsPropertyTypeSet = 0x00000002;
constexpr ULONG kKsPropertyTypeTopology = 0x10000000;

// The kernel-streaming control interface of a capture filter (IKsControl's
// KsProperty): data is read for a set and written for a get.
class KsControl {
  public:
    virtual ~KsControl() = default;
    // S_OK when the device answered; any other value is a failure.
    [[nodiscard]] virtual HRESULT KsProperty(const KsPropertyNode& property, BYTE* data,
                                             ULONG dataLength, ULONG* bytesReturned) = 0;
};

// The video-processing amplifier or the camera control of a filter: numbered
// properties with a value, flags (1 automatic, 2 manual) and a range.
class PropertyControl {
  public:
    virtual ~PropertyControl() = default;
    [[nodiscard]] virtual HRESULT GetRange(long property, long* min, long* max, long* steppingDelta,
                                           long* defaultValue, long* capsFlags) = 0;
    [[nodiscard]] virtual HRESULT Set(long property, long value, long flags) = 0;
    [[nodiscard]] virtual HRESULT Get(long property, long* value, long* flags) = 0;
};

// A bound capture filter. Each query returns null when the filter does not
// offer the interface.
class CaptureFilter {
  public:
    virtual ~CaptureFilter() = default;
    virtual std::shared_ptr<PropertyControl> QueryVideoProcAmp() = 0;
    virtual std::shared_ptr<PropertyControl> QueryCameraControl() = 0;
    virtual std::shared_ptr<KsControl> QueryKsControl() = 0;
};

// One entry of the video input device category.
class DeviceMoniker {
  public:
    virtual ~DeviceMoniker() = default;
    // The device path (not the friendly name), as 8-bit text.
    virtual std::string DisplayName() = 0;
    // Binds the capture filter; null when the device cannot be bound.
    virtual std::shared_ptr<CaptureFilter> Bind() = 0;
};

// The system device enumerator's video input category.
class DeviceEnumerator {
  public:
    virtual ~DeviceEnumerator() = default;
    // Fills devices in enumeration order. S_OK when the category has at least
    // one device; S_FALSE for an empty category; a failure code otherwise.
    [[nodiscard]] virtual HRESULT VideoInputDevices(
        std::vector<std::unique_ptr<DeviceMoniker>>* devices) = 0;
};

// Creates the enumerator over the real device layer; null when it cannot.
std::unique_ptr<DeviceEnumerator> CreateSystemDeviceEnumerator();

}  // namespace velmo::camctl
