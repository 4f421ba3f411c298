// One simulated camera: its names and model, plug state, faults, image
// properties, bridge chip and the one stream it can run at a time.
#pragma once

#include <devices/BridgeModel.h>
#include <devices/CameraModel.h>
#include <devices/SimulatedDevices.h>
#include <devices/VideoDevice.h>

#include "SimScene.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmo::devices {

class SimStreamShared;

// Range, default and state of one property.
struct SimProperty {
    bool present = false;
    DevicePropertyRange range;
    LONG defaultFlags = kPropertyFlagsManual;
    LONG value = 0;
    LONG flags = 0;
};

enum SimFaultBit : unsigned {
    kFaultBusy = 1u << 0,
    kFaultBind = 1u << 1,
    kFaultFormat = 1u << 2,
    kFaultNoXu = 1u << 3,
    kFaultBusStall = 1u << 4,
    kFaultUnplug = 1u << 5,
};
// The fault bit of a name; 0 for an unknown name.
unsigned SimFaultFromName(const std::string& name);
// "busy,noxu" for the faults that are on; "none" when none is.
std::string SimFaultNames(unsigned faults);

class SimCamera : public IVideoInputDevice, public std::enable_shared_from_this<SimCamera> {
  public:
    SimCamera(int index, WORD vendorId, WORD productId);

    // IVideoInputDevice
    std::string FriendlyName() const override;
    std::string DisplayName() const override;
    WORD VendorId() const override { return vendorId_; }
    WORD ProductId() const override { return productId_; }
    std::string DevicePath() const override { return {}; }
    [[nodiscard]] bool IsSimulated() const override { return true; }
    [[nodiscard]] bool IsPresent() const override;
    [[nodiscard]] HRESULT Bind(std::shared_ptr<IVideoCapture>* out) override;

    int Index() const { return index_; }
    // The USB device's interface instance, used in the notification name.
    std::string UsbInstance() const;

    // Plug state changes; true when the state changed.
    [[nodiscard]] bool Plug();
    [[nodiscard]] bool Unplug();

    void SetFault(unsigned bit, bool on);
    unsigned Faults() const;

    // Calls of a bound capture; generation is the plug generation it was bound in.
    [[nodiscard]] bool Alive(std::uint64_t generation) const;
    std::vector<StreamCapability> StreamCaps(std::uint64_t generation) const;
    [[nodiscard]] HRESULT CheckFormat(std::uint64_t generation, const VideoFormat& format) const;
    [[nodiscard]] HRESULT OpenStream(std::uint64_t generation, const VideoFormat& format,
                                     VideoStreamCallbacks callbacks,
                                     std::unique_ptr<IVideoStream>* out);
    [[nodiscard]] HRESULT GetRange(std::uint64_t generation, bool procAmp, LONG property,
                                   DevicePropertyRange* range) const;
    [[nodiscard]] HRESULT SetProperty(std::uint64_t generation, bool procAmp, LONG property,
                                      LONG value, LONG flags);
    [[nodiscard]] HRESULT GetProperty(std::uint64_t generation, bool procAmp, LONG property,
                                      LONG* value, LONG* flags) const;
    [[nodiscard]] bool HasExtensionUnit() const;
    [[nodiscard]] HRESULT XuRequest(std::uint64_t generation, const void* property,
                                    ULONG propertyLength, void* data, ULONG dataLength,
                                    ULONG* bytesReturned);

    // Test access.
    std::vector<XuRequestRecord> XuLog() const;
    void ClearXuLog();
    BYTE BridgeRegister(WORD address) const;
    void SetBridgeRegister(WORD address, BYTE value);
    BYTE SensorRegister(BYTE reg) const;
    void SetSensorRegister(BYTE reg, BYTE value);
    [[nodiscard]] HRESULT RenderFrame(const VideoFormat& format, std::uint64_t counter,
                                      BYTE* buffer, std::size_t size) const;
    // One line for `simcam list`.
    std::string Describe() const;

    // Stream thread side.
    PictureSettings CurrentPicture() const;
    void StreamEnded(const SimStreamShared* stream);

  private:
    // Whether the size and pixel format are offered; effective receives the
    // format the camera will run (the nearest offered rate).
    [[nodiscard]] bool OffersLocked(const VideoFormat& format, VideoFormat* effective) const;
    PictureSettings PictureLocked() const;
    const SimProperty* FindLocked(bool procAmp, LONG property) const;

    const int index_;
    const WORD vendorId_;
    const WORD productId_;
    const std::vector<VideoFormat> formats_;

    mutable std::mutex mutex_;
    bool plugged_ = true;
    std::uint64_t generation_ = 1;
    unsigned faults_ = 0;
    std::array<SimProperty, kProcAmpPropertyCount> procAmp_{};
    std::array<SimProperty, kCamCtlPropertyCount> camCtl_{};
    BridgeModel bridge_;
    std::shared_ptr<SimStreamShared> stream_;  // the open stream, if any
    VideoFormat streamFormat_{};

    // RenderFrame's own scene, so that repeated renders cost what a stream frame costs.
    mutable std::mutex renderMutex_;
    mutable SimScene renderScene_;
};

}  // namespace velmo::devices
