// The video input device category: V4L2 cameras first, then the plugged
// simulated cameras.
#include <devices/V4l2Camera.h>
#include <devices/VideoDevice.h>

#include "SimRegistry.h"

namespace velmo::devices {

std::vector<std::shared_ptr<IVideoInputDevice>> EnumerateVideoInputDevices() {
    std::vector<std::shared_ptr<IVideoInputDevice>> devices =
        EnumerateV4l2Cameras(V4l2Environment::System());
    for (const auto& cam : SimCameras())
        if (cam->IsPresent())
            devices.push_back(cam);
    return devices;
}

std::shared_ptr<IVideoInputDevice> FindVideoInputDevice(const std::string& displayName) {
    for (auto& dev : EnumerateVideoInputDevices())
        if (dev->DisplayName() == displayName)
            return dev;
    return nullptr;
}

}  // namespace velmo::devices
