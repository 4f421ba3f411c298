// What camctl reads and writes in the settings store: the ten product strings
// and "RunningDevice", in HKEY_CURRENT_USER "Software\VelmoWebcam".
#pragma once

#include "ProductMatch.h"

#include <memory>
#include <string>

namespace velmo::camctl {

class CameraSettings {
  public:
    virtual ~CameraSettings() = default;
    // Opens the settings key; false when it does not exist or cannot be opened.
    [[nodiscard]] virtual bool Open() = 0;
    // Stores "RunningDevice" as REG_SZ: zero-length data for "", otherwise the
    // text and its terminating zero. Failures are ignored.
    virtual void WriteRunningDevice(const std::string& text) = 0;
    // Reads the ten product strings; missing or unreadable ones stay empty.
    virtual ProductStrings ReadProductStrings() = 0;
};

// The settings over the registry layer.
std::unique_ptr<CameraSettings> CreateRegistrySettings();

}  // namespace velmo::camctl
