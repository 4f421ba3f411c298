// kamview-capture: Kamview's capture paths from the command line (see
// CaptureCommand.h). It shows no window, so without a display it runs on
// Qt's offscreen platform.
#include "CaptureCommand.h"

#include <os/RecordingFiles.h>
#include <os/WindowlessQt.h>
#include <velmo/StandardOptions.h>

#include <QApplication>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <cstdio>

int main(int argc, char** argv) {
    // Answered before anything else starts: no camera, no settings.
    if (auto request = velmo::FindInfoRequest(argc, argv); request != velmo::InfoRequest::None)
        return velmo::AnswerInfoRequest(request, "kamview-capture",
                                        velmo::capturetool::UsageText());
    velmo::os::PrepareWindowlessQt(velmo::os::QtDisplay::OffscreenWithout);
    // A file-size limit then fails the write (the recording's file-limit
    // event) instead of killing the program with its recording unfinished.
    std::signal(SIGXFSZ, SIG_IGN);
    // An interrupted recording is finished and kept rather than cut off.
    auto interrupt = [](int) { velmo::capturetool::Interrupt(); };
    std::signal(SIGINT, interrupt);
    std::signal(SIGTERM, interrupt);
    // A closed terminal ends the recording the same way, and the progress
    // line written to it afterwards must not kill the program.
    std::signal(SIGHUP, interrupt);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        QApplication app(argc, argv);
        std::vector<std::string> args(argv + 1, argv + argc);
        int rc = velmo::capturetool::RunCaptureCommand(args);
        velmo::os::RemoveEmptyFallbackFolder();
        std::fflush(stdout);
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kamview-capture: %s\n", e.what());
        return velmo::capturetool::kExitFailed;
    }
}
