// Source filters over the devices layer: cameras (simulated ones fed into an
// appsrc from the device's stream, V4L2 nodes through v4l2src) and the
// simulated microphone.
#pragma once

#include "BaseFilter.h"

#ifdef VELMO_DSHOW_HAVE_DEVICES
#include <devices/AudioDevice.h>
#include <devices/VideoDevice.h>

#include <memory>

namespace velmo::dshow {

// Binds the device; null with *hr = the device's bind failure.
ComPtr<BaseFilter> CreateDeviceCamera(std::shared_ptr<devices::IVideoInputDevice> device,
                                      HRESULT* hr);
ComPtr<BaseFilter> CreateDeviceMicrophone(std::shared_ptr<devices::IAudioInputDevice> device,
                                          HRESULT* hr);

}  // namespace velmo::dshow
#endif
