// The entry of the kamview program.
#include "Startup.h"

#include <velmo/StandardOptions.h>

#include <QGuiApplication>

#include <string_view>

namespace {

constexpr char kUsage[] =
    "usage: kamview [/SHOWMSG]\n"
    "The Velmo Webcam program: the live camera picture, photos, video and sound\n"
    "recordings, and the camera's settings.\n"
    "  /SHOWMSG   show every message of the program, one after another\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "Qt's own options (-platform NAME, -style NAME, -reverse, ...) are taken too.\n";

// The options Qt's application object takes out of the command line itself;
// Qt also accepts them with two dashes.
[[nodiscard]] bool IsQtOption(std::string_view arg) {
    if (arg.substr(0, 2) == "--")
        arg.remove_prefix(1);
    for (std::string_view known : {"-platform",      "-platformpluginpath",
                                   "-platformtheme", "-plugin",
                                   "-qmljsdebugger", "-qwindowgeometry",
                                   "-qwindowicon",   "-qwindowtitle",
                                   "-reverse",       "-session",
                                   "-style",         "-stylesheet",
                                   "-widgetcount",   "-display",
                                   "-geometry",      "-name",
                                   "-title",         "-visual",
                                   "-nograb",        "-dograb",
                                   "-sync",          "-testability"}) {
        if (arg == known)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Only the first word counts, as the program reads no other.
    if (argc > 1 && velmo::IsOption(argv[1]) && !IsQtOption(argv[1])) {
        if (auto request = velmo::InfoRequestOf(argv[1]); request != velmo::InfoRequest::None)
            return velmo::AnswerInfoRequest(request, "kamview", kUsage);
        return velmo::RefuseOption("kamview", argv[1], kUsage);
    }
    // The desktop ties the windows to the program's desktop entry (its name,
    // icon and taskbar group) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmo-webcam"));
    return velmo::app::RunKamview(argc, argv);
}
