// kamview-capture: drives one capture component as Kamview does, from a
// script: photos, video and sound recordings, and the device and compressor
// lists of the settings window, with the current user's settings.
#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace velmo::capturetool {

// Exit codes.
constexpr int kExitDone = 0;
constexpr int kExitNoCamera = 1;  // also a camera another program holds
constexpr int kExitUsage = 2;
constexpr int kExitRecordingStopped = 3;  // a full disk or the file limit stopped it
constexpr int kExitFailed = 4;            // not installed, no still, a file not written
constexpr int kExitCameraRemoved = 5;     // the camera went during its start or the recording
constexpr int kExitKeptElsewhere = 6;     // recorded and kept, but not at the asked name

// Raised by Interrupt(), the program's SIGINT, SIGTERM and SIGHUP handler: a
// running recording then ends early and is finished and kept like one that
// ran its time.
extern volatile std::sig_atomic_t gInterrupted;
// Raises gInterrupted and wakes a recording waiting for its end; safe in a
// signal handler.
void Interrupt();

// The usage text (for --help on standard output, after a bad argument on
// standard error).
const char* UsageText();

// Runs one command line (without the program name). Needs a QApplication.
int RunCaptureCommand(const std::vector<std::string>& args);

}  // namespace velmo::capturetool
