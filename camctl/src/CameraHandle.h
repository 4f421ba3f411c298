// CameraHandle: what CM_Open hands out and every other call takes back; and
// the open algorithm that fills it by matching product strings.
#pragma once

#include "CameraDevices.h"
#include "CameraSettings.h"
#include "ProductMatch.h"
#include "UvcBridgeParameter.h"

#include <memory>

namespace velmo::camctl {

struct CameraHandle {
    std::shared_ptr<CaptureFilter> Filter;
    char ProductString[kProductStringSize] = {};
    std::unique_ptr<UvcBridgeParameter> Parameter;
};

// Finds the camera: the first device in enumeration order whose display name
// contains a product string and that binds, trying the lowest position first.
// Empties "RunningDevice" first and writes the matching string on success.
// Returns false (handle left without filter) when the enumerator or the key is
// missing, the category is empty, no product string is set or nothing binds.
[[nodiscard]] bool OpenCamera(DeviceEnumerator* enumerator, CameraSettings* settings,
                              CameraHandle* handle);

}  // namespace velmo::camctl
