// How much longer than usual a test may wait for real-time work (frames,
// recordings) to happen. Sanitizer builds run every program several times
// slower; their test pass sets VELMO_TEST_TIME_SCALE (a number, at least 1)
// so that bounded waits and recording lengths stretch with them.
#pragma once

#include <cstdlib>

namespace velmo::testsupport {

inline double TimeScale() {
    static const double scale = [] {
        const char* text = std::getenv("VELMO_TEST_TIME_SCALE");
        const double value = text ? std::strtod(text, nullptr) : 1.0;
        return value > 1.0 ? value : 1.0;
    }();
    return scale;
}

// Milliseconds of real time, stretched by the scale.
inline int ScaledMs(int ms) {
    return static_cast<int>(ms * TimeScale());
}

}  // namespace velmo::testsupport
