// Playing a WAV file to the default sound output and waiting for its end.
#pragma once

#include <string>

namespace velmo::os {

// Plays the PCM WAV file `path` (8, 16, 24 or 32-bit integer or 32-bit float,
// any rate and channel count) on ALSA's default output and returns when it
// has finished. Returns false at once when the file cannot be read or is not
// a PCM WAV file, when there is no sound device or it is busy; never waits
// longer than the sound plus two seconds.
[[nodiscard]] bool PlayWaveFile(const std::string& path);

}  // namespace velmo::os
