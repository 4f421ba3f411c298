// Property interfaces of a bound camera: the video-processing amplifier, the
// camera control and the vendor extension-unit channel to the bridge chip.
// Property numbers and flags keep the kernel-streaming values the camera
// control library passes through unchanged.
#pragma once

#include <devices/DevicesApi.h>
#include <velmo/DeviceClasses.h>
#include <velmo/Win32Error.h>
#include <velmo/WinTypes.h>

#include <string>
#include <vector>

namespace velmo::devices {

// Video-processing amplifier property numbers (camctl code minus 100).
constexpr LONG kProcAmpBrightness = 0;
constexpr LONG kProcAmpContrast = 1;
constexpr LONG kProcAmpHue = 2;
constexpr LONG kProcAmpSaturation = 3;
constexpr LONG kProcAmpSharpness = 4;
constexpr LONG kProcAmpGamma = 5;
constexpr LONG kProcAmpColorEnable = 6;
constexpr LONG kProcAmpWhiteBalance = 7;
constexpr LONG kProcAmpBacklightCompensation = 8;
constexpr LONG kProcAmpGain = 9;
constexpr LONG kProcAmpDigitalMultiplier = 10;
constexpr LONG kProcAmpDigitalMultiplierLimit = 11;
constexpr LONG kProcAmpWhiteBalanceComponent = 12;
constexpr LONG kProcAmpPowerlineFrequency = 13;
constexpr LONG kProcAmpPropertyCount = 14;

// Camera-control property numbers (camctl code minus 200).
constexpr LONG kCamCtlPan = 0;
constexpr LONG kCamCtlTilt = 1;
constexpr LONG kCamCtlRoll = 2;
constexpr LONG kCamCtlZoom = 3;
constexpr LONG kCamCtlExposure = 4;
constexpr LONG kCamCtlIris = 5;
constexpr LONG kCamCtlFocus = 6;
constexpr LONG kCamCtlScanMode = 7;
constexpr LONG kCamCtlPrivacy = 8;
constexpr LONG kCamCtlPanTilt = 9;
constexpr LONG kCamCtlPanRelative = 10;
constexpr LONG kCamCtlTiltRelative = 11;
constexpr LONG kCamCtlRollRelative = 12;
constexpr LONG kCamCtlZoomRelative = 13;
constexpr LONG kCamCtlExposureRelative = 14;
constexpr LONG kCamCtlIrisRelative = 15;
constexpr LONG kCamCtlFocusRelative = 16;
constexpr LONG kCamCtlPanTiltRelative = 17;
constexpr LONG kCamCtlFocalLength = 18;
constexpr LONG kCamCtlAutoExposurePriority = 19;
constexpr LONG kCamCtlPropertyCount = 20;

// Flags of a property value and of a range's CapsFlags.
constexpr LONG kPropertyFlagsAuto = 1;
constexpr LONG kPropertyFlagsManual = 2;

// Result of a get or set on a property the device does not have.
constexpr HRESULT kPropertyNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
// Result of any call on a device that has been unplugged.
constexpr HRESULT kDeviceNotConnected = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);

// Range of one property as the driver reports it.
struct DevicePropertyRange {
    LONG Min = 0;
    LONG Max = 0;
    LONG SteppingDelta = 0;
    LONG Default = 0;
    LONG CapsFlags = 0;
};

// The video-processing amplifier of a bound camera.
class VELMO_DEVICES_API IVideoProcAmp {
  public:
    virtual ~IVideoProcAmp() = default;
    // Range of a property. Returns S_OK, kPropertyNotFound for a property the
    // device lacks, E_POINTER for a null output, kDeviceNotConnected once the
    // device is gone. Outputs are written only on success.
    [[nodiscard]] virtual HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* steppingDelta,
                                           LONG* defaultValue, LONG* capsFlags) = 0;
    // Sets a value with flags 1 (automatic) or 2 (manual). Returns S_OK,
    // E_INVALIDARG for a value outside the range or flags the property does not
    // support (nothing changes), kPropertyNotFound, kDeviceNotConnected.
    [[nodiscard]] virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
    // Current value and flags. Same failures as GetRange.
    [[nodiscard]] virtual HRESULT Get(LONG property, LONG* value, LONG* flags) = 0;
};

// The camera control of a bound camera; same contract as IVideoProcAmp.
class VELMO_DEVICES_API ICameraControl {
  public:
    virtual ~ICameraControl() = default;
    [[nodiscard]] virtual HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* steppingDelta,
                                           LONG* defaultValue, LONG* capsFlags) = 0;
    [[nodiscard]] virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
    [[nodiscard]] virtual HRESULT Get(LONG property, LONG* value, LONG* flags) = 0;
};

// The camera's vendor extension unit, as a kernel-streaming property set.
inline constexpr GUID kExtensionUnitPropertySet = kCameraExtensionUnitPropertySet;
constexpr ULONG kExtensionUnitPropertyId = 1;
constexpr ULONG kExtensionUnitNodeId = 1;
constexpr ULONG kExtensionUnitDataSize = 4;

constexpr ULONG kKsPropertyTypeGet = 0x00000001;
constexpr ULONG kKsPropertyTypeSet = 0x00000002;
constexpr ULONG kKsPropertyTypeTopology = 0x10000000;

#pragma pack(push, 1)
// The 32-byte property request (a node property) handed to KsProperty.
struct KsPropertyNode {
    GUID Set;
    ULONG Id = 0;
    ULONG Flags = 0;
    ULONG NodeId = 0;
    ULONG Reserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(KsPropertyNode) == 32);

// The extension-unit channel of a bound camera.
class VELMO_DEVICES_API IExtensionUnitControl {
  public:
    virtual ~IExtensionUnitControl() = default;
    // One property request. property points to a KsPropertyNode (propertyLength
    // at least 32), data to the data block. The unit answers set {id 1, node 1}
    // with flags set|topology or get|topology and exactly 4 data bytes.
    // Returns S_OK on success; E_POINTER for null pointers; E_INVALIDARG for a
    // short request or wrong data size; kPropertyNotFound (ERROR_NOT_FOUND) for
    // another property set, id or node; E_NOTIMPL for other flags; E_FAIL when
    // the device does not answer; kDeviceNotConnected once it is gone. On
    // failure the data block and the device are unchanged. bytesReturned may be
    // null; when given it receives the count of data bytes written (0 for set).
    [[nodiscard]] virtual HRESULT KsProperty(const void* property, ULONG propertyLength, void* data,
                                             ULONG dataLength, ULONG* bytesReturned) = 0;
};

// One extension-unit request as a device saw it.
struct XuRequestRecord {
    bool isSet = false;    // set request (else get)
    ULONG flags = 0;       // the request's flags word
    BYTE dataIn[4] = {};   // the data block as sent
    BYTE dataOut[4] = {};  // the data block as returned (equal to dataIn for a set)
    HRESULT result = S_OK;
};

// "set 34 12 5A 00 -> 00000000" / "get 00 00 00 00 -> 2A 11 06 FF 00000000":
// one line per record, as `simcam log` prints it.
VELMO_DEVICES_API std::string FormatXuRequestRecord(const XuRequestRecord& record);

}  // namespace velmo::devices
