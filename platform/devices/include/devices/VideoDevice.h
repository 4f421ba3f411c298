// Video input devices as the media layer and the camera control library see
// them: enumeration in device-category order (V4L2 cameras, then the simulated
// ones), names, binding, stream capabilities, exact-format streaming and the
// property interfaces of a bound camera.
#pragma once

#include <devices/DeviceProperties.h>
#include <devices/DevicesApi.h>
#include <velmo/DeviceClasses.h>
#include <velmo/WinTypes.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmo::devices {

// Interface class GUID of video capture devices, the tail of their display names.
inline constexpr GUID kKsCategoryVideo = kVideoCaptureInterfaceClass;

enum class PixelFormat {
    Yuy2,   // top-down rows of Y0 U Y1 V, 2 bytes per pixel
    Rgb24,  // bottom-up rows of B G R, 3 bytes per pixel, rows padded to 4 bytes
};

// An exact stream format.
struct VELMO_DEVICES_API VideoFormat {
    int width = 0;
    int height = 0;
    REFERENCE_TIME frameInterval = 0;  // 100 ns units
    PixelFormat pixelFormat = PixelFormat::Yuy2;

    // Bytes of one row (RGB24 rows are padded to a multiple of 4).
    std::size_t Stride() const;
    // Bytes of one sample; 0 for an invalid size.
    std::size_t SampleSize() const;
    [[nodiscard]] friend bool operator==(const VideoFormat&, const VideoFormat&) = default;
};

// A size in pixels, as in the capability record.
struct FrameSize {
    LONG cx = 0;
    LONG cy = 0;
};

// Per-capability limits, shaped like the stream-config capability record.
struct VideoStreamConfigCaps {
    GUID guid = FORMAT_VideoInfo;
    ULONG VideoStandard = 0;
    FrameSize InputSize{};
    FrameSize MinCroppingSize{};
    FrameSize MaxCroppingSize{};
    int CropGranularityX = 1;
    int CropGranularityY = 1;
    int CropAlignX = 1;
    int CropAlignY = 1;
    FrameSize MinOutputSize{};
    FrameSize MaxOutputSize{};
    int OutputGranularityX = 0;
    int OutputGranularityY = 0;
    int StretchTapsX = 0;
    int StretchTapsY = 0;
    int ShrinkTapsX = 0;
    int ShrinkTapsY = 0;
    REFERENCE_TIME MinFrameInterval = 0;
    REFERENCE_TIME MaxFrameInterval = 0;
    LONG MinBitsPerSecond = 0;
    LONG MaxBitsPerSecond = 0;
};

// One stream capability: a complete media type (FORMAT_VideoInfo block with
// the size, pixel format and frame interval filled in) and its limits.
struct StreamCapability {
    AM_MEDIA_TYPE mediaType;
    VideoStreamConfigCaps caps;
    VideoFormat format;  // the same format, decoded
};

// Builds the media type of a format (MEDIATYPE_Video, YUY2 or RGB24 subtype,
// fixed-size samples, an 88-byte FORMAT_VideoInfo block).
VELMO_DEVICES_API AM_MEDIA_TYPE MediaTypeFromVideoFormat(const VideoFormat& format);
// Reads a media type back. Returns S_OK, VFW_E_INVALIDMEDIATYPE when it is not
// video with a FORMAT_VideoInfo block of at least 88 bytes, or
// VFW_E_TYPE_NOT_ACCEPTED for a subtype other than YUY2 and RGB24, a size out
// of 1..8192 or a non-positive frame interval; out is written only on success.
[[nodiscard]] VELMO_DEVICES_API HRESULT VideoFormatFromMediaType(const AM_MEDIA_TYPE& mediaType,
                                                                 VideoFormat* out);

// One delivered frame. data stays valid only during the callback.
struct VideoSample {
    const BYTE* data = nullptr;
    std::size_t size = 0;        // always the format's SampleSize()
    REFERENCE_TIME start = 0;    // stream time of the frame, from 0 at stream start
    REFERENCE_TIME stop = 0;     // start + frame interval
    std::uint64_t sequence = 0;  // 0, 1, 2, ... counting delivered frames
};

// Consumer of a stream. Both run on the stream's own thread, never at once.
struct VideoStreamCallbacks {
    std::function<void(const VideoSample&)> onSample;
    // Called once when the stream ends by itself: kDeviceNotConnected after an
    // unplug, E_FAIL for a read error. Not called after Stop().
    std::function<void(HRESULT)> onError;
};

// A running stream. Destroying it stops it.
class VELMO_DEVICES_API IVideoStream {
  public:
    virtual ~IVideoStream() = default;
    // Stops delivery; when it returns from another thread no callback runs any
    // more. Safe to call from a callback (the thread then ends after it) and
    // more than once.
    virtual void Stop() = 0;
    // The format being delivered.
    virtual VideoFormat Format() const = 0;
    // True while frames are being delivered.
    [[nodiscard]] virtual bool IsRunning() const = 0;
};

// A bound camera: the capture filter's device side. Several may exist for one
// device at once (the camera control library binds while the media layer
// streams). Every call fails with kDeviceNotConnected once the device has been
// unplugged, also after it is plugged again (bind anew then).
class VELMO_DEVICES_API IVideoCapture {
  public:
    virtual ~IVideoCapture() = default;
    // Every offered format: the first is FORMAT_VideoInfo YUY2 at the device's
    // default size; then every size, rate and pixel format. Empty when gone.
    virtual std::vector<StreamCapability> GetStreamCaps() = 0;
    // Checks a format without opening. Returns S_OK, VFW_E_TYPE_NOT_ACCEPTED
    // for a size or pixel format not offered, a frame interval outside
    // 1..10,000,000 or a refused format, kDeviceNotConnected. A rate the
    // device lacks for an offered size is accepted: the device runs at its
    // nearest offered rate, as drivers with discrete intervals do.
    [[nodiscard]] virtual HRESULT CheckFormat(const VideoFormat& format) = 0;
    // Opens a stream with this format and starts delivery on a thread of its
    // own at the format's rate (the nearest offered rate; the stream's
    // Format() tells the one in effect). Returns S_OK and the stream; E_POINTER
    // for a null out; VFW_E_TYPE_NOT_ACCEPTED as CheckFormat; VFW_E_DEVICE_IN_USE
    // when another stream is open on the device or the device is busy;
    // kDeviceNotConnected when it is gone.
    [[nodiscard]] virtual HRESULT OpenStream(const VideoFormat& format,
                                             VideoStreamCallbacks callbacks,
                                             std::unique_ptr<IVideoStream>* out) = 0;
    // The property interfaces; never null (a device without a property answers
    // kPropertyNotFound for it).
    virtual IVideoProcAmp* ProcAmp() = 0;
    virtual ICameraControl* CameraControl() = 0;
    // The extension-unit channel, or null when the camera has none.
    virtual IExtensionUnitControl* ExtensionUnit() = 0;
};

// An enumerated video input device (the moniker's side).
class VELMO_DEVICES_API IVideoInputDevice {
  public:
    virtual ~IVideoInputDevice() = default;
    virtual std::string FriendlyName() const = 0;
    // "\\?\usb#vid_3f1c&pid_c5a1&mi_00#<instance>#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global"
    virtual std::string DisplayName() const = 0;
    virtual WORD VendorId() const = 0;
    virtual WORD ProductId() const = 0;
    // "/dev/videoN" for a V4L2 camera (for a v4l2src element); empty when simulated.
    virtual std::string DevicePath() const = 0;
    [[nodiscard]] virtual bool IsSimulated() const = 0;
    [[nodiscard]] virtual bool IsPresent() const = 0;
    // Binds the device. Returns S_OK; E_POINTER for a null out; E_FAIL when the
    // device refuses binding; kDeviceNotConnected when it is gone.
    [[nodiscard]] virtual HRESULT Bind(std::shared_ptr<IVideoCapture>* out) = 0;
};

// The present video input devices in category order: V4L2 capture nodes by
// node number, then the plugged simulated cameras in VELMO_SIMCAM order.
// Never fails; empty when there are none.
VELMO_DEVICES_API std::vector<std::shared_ptr<IVideoInputDevice>> EnumerateVideoInputDevices();
// The present device with this display name (exact), or null.
VELMO_DEVICES_API std::shared_ptr<IVideoInputDevice> FindVideoInputDevice(
    const std::string& displayName);

}  // namespace velmo::devices
