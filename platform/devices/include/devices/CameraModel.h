// What a camera of the family offers, by product id: its picture formats and
// the ranges and defaults of its image properties. The simulated camera and
// the UVC gadget camera are both built from it, so they answer alike.
#pragma once

#include <devices/DeviceProperties.h>
#include <devices/DevicesApi.h>
#include <devices/VideoDevice.h>

#include <array>
#include <vector>

namespace velmo::devices {

// One property of the model; absent ones have present == false.
struct CameraModelProperty {
    bool present = false;
    DevicePropertyRange range;  // SteppingDelta 1
    LONG defaultFlags = kPropertyFlagsManual;
};

struct CameraModelProperties {
    std::array<CameraModelProperty, kProcAmpPropertyCount> procAmp{};
    std::array<CameraModelProperty, kCamCtlPropertyCount> camCtl{};
};

// The image properties of a model: the video-processing amplifier and the
// camera control, focus only on the models with a focus motor.
VELMO_DEVICES_API CameraModelProperties CameraModelPropertiesOf(WORD productId);

// The formats a model offers: YUY2 and RGB24 at every size and rate, the
// default (YUY2 at 640x480 and the model's top rate) first.
VELMO_DEVICES_API std::vector<VideoFormat> CameraModelFormats(WORD productId);

}  // namespace velmo::devices
