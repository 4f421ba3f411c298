// The open algorithm of camctl.
#include "CameraHandle.h"

#include <cstring>

namespace velmo::camctl {

bool OpenCamera(DeviceEnumerator* enumerator, CameraSettings* settings, CameraHandle* handle) {
    if (enumerator == nullptr || settings == nullptr || handle == nullptr)
        return false;
    if (!settings->Open())
        return false;
    settings->WriteRunningDevice("");

    std::vector<std::unique_ptr<DeviceMoniker>> devices;
    if (enumerator->VideoInputDevices(&devices) != S_OK || devices.empty())
        return false;

    ProductStrings strings = settings->ReadProductStrings();
    if (!AnyProductString(strings))
        return false;

    std::memset(handle->ProductString, 0, sizeof handle->ProductString);
    for (auto& device : devices) {
        for (int position : MatchingPositions(device->DisplayName(), strings)) {
            std::shared_ptr<CaptureFilter> filter = device->Bind();
            if (!filter)
                continue;
            handle->Filter = std::move(filter);
            const std::string& text = strings[position];
            // Product strings are at most kProductStringSize - 1 bytes long.
            std::memcpy(handle->ProductString, text.c_str(), text.size() + 1);
            settings->WriteRunningDevice(text);
            // A camera without the extension unit is still opened: its image
            // properties work, and the register properties fail on their own
            // while no control interface is attached.
            if (handle->Parameter)
                (void)handle->Parameter->Attach(handle->Filter.get());
            return true;
        }
    }
    return false;
}

}  // namespace velmo::camctl
