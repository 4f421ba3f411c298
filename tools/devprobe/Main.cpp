// devprobe: exits 0 when one of the cameras that a section of SupportCam.ini
// (beside the program) lists can be opened, 1 otherwise. It shows no window
// and prints nothing; the exit code is its only output.
#include "DevProbe.h"

#include <QApplication>

#include <cctype>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    // Nothing is ever shown, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
