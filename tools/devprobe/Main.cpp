// devprobe: exits 0 when one of the cameras that a section of SupportCam.ini
// (beside the program) lists can be opened, 1 otherwise. It shows no window
// and prints nothing; the exit code is its only output.
#include "DevProbe.h"

#include <os/WindowlessQt.h>
#include <velmo/StandardOptions.h>

#include <QApplication>

#include <cctype>
#include <exception>
#include <string>

namespace {

constexpr char kUsage[] =
    "usage: devprobe SECTION\n"
    "Exits 0 when one of the cameras that SECTION of SupportCam.ini (beside the\n"
    "program) lists can be opened, 1 otherwise. Prints nothing.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
    // Section names never begin with a dash: such a word is an option.
    if (argc > 1 && velmo::IsOption(argv[1])) {
        if (auto request = velmo::InfoRequestOf(argv[1]); request != velmo::InfoRequest::None)
            return velmo::AnswerInfoRequest(request, "devprobe", kUsage);
        return velmo::RefuseOption("devprobe", argv[1], kUsage);
    }
    // Nothing is ever shown, so no display is needed.
    velmo::os::PrepareWindowlessQt(velmo::os::QtDisplay::Offscreen);
    try {
        QApplication app(argc, argv);
        std::string section = argc > 1 ? argv[1] : "";
        for (char& c : section)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto devices =
            velmo::devprobe::ReadSection(velmo::devprobe::IniPathBesideProgram(), section);
        return velmo::devprobe::ProbeDevices(devices);
    } catch (const std::exception&) {
        // Whatever went wrong, no camera was found.
        return 1;
    }
}
