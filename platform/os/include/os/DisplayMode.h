// The primary display's mode as the small-screen test reads it: width and
// height in pixels, from Qt's primary screen, with an override for tests
// (in code, or VELMO_DISPLAY_MODE=WIDTHxHEIGHT in the environment).
#pragma once

#include <cstdint>
#include <optional>

namespace velmo::os {

struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The current mode of the primary display. Fails (nothing) when there is no
// application object or no screen and no override.
std::optional<DisplayMode> GetPrimaryDisplayMode();

// Sets the mode for the life of the object; nests.
class ScopedDisplayModeOverride {
  public:
    explicit ScopedDisplayModeOverride(DisplayMode mode);
    ~ScopedDisplayModeOverride();
    ScopedDisplayModeOverride(const ScopedDisplayModeOverride&) = delete;
    ScopedDisplayModeOverride& operator=(const ScopedDisplayModeOverride&) = delete;

  private:
    std::optional<DisplayMode> previous_;
};

}  // namespace velmo::os
