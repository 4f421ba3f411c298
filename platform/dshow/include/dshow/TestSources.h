// Test-pattern sources for graphs without hardware: a live camera filter
// ("Capture" output pin with IAMStreamConfig) painting a moving scene and a
// live microphone filter ("Capture" output pin, 16-bit PCM) sending a tone.
// Benchmarks and tests put them where a device filter would go.
#pragma once

#include <dshow/DShow.h>

namespace velmo::dshow {

struct TestCameraOptions {
    int width = 320;
    int height = 240;
    int framesPerSecond = 30;
    bool yuy2 = true;   // else RGB24
    bool busy = false;  // Run fails as on a camera another program holds
};

// The camera offers YUY2 and RGB24 at 160x120 to 1600x1200 and 1 to 30
// frames per second. E_POINTER for null; E_FAIL without videotestsrc.
[[nodiscard]] HRESULT CreateTestCameraFilter(const TestCameraOptions& options, IBaseFilter** out);

// 44100 Hz, 16-bit, channels 1 or 2. E_POINTER; E_FAIL without audiotestsrc.
[[nodiscard]] HRESULT CreateTestMicrophoneFilter(int channels, IBaseFilter** out);

}  // namespace velmo::dshow
