// Environment of the suite's windowless Qt programs.
#include "os/WindowlessQt.h"

#include "os/NamedMutex.h"

#include <cstdlib>
#include <string>

namespace velmo::os {

namespace {

// Fills in the two environment variables Qt reads at start-up, the platform plugin and the runtime
// folder, and keeps usable values that are already set.
[[nodiscard]] bool Unset(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr || *v == '\0';
}

}  // namespace

void PrepareWindowlessQt(QtDisplay display) {
    if (Unset("QT_QPA_PLATFORM") &&
        (display == QtDisplay::Offscreen || (Unset("DISPLAY") && Unset("WAYLAND_DISPLAY"))))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // A relative path counts as missing, as the variable must be absolute.
    if (xdg == nullptr || xdg[0] != '/') {
        const std::string dir = RuntimeDirectory();
        if (!dir.empty())
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
}

}  // namespace velmo::os
