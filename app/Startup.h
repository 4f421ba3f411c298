// Kamview's start-up sequence: the small-screen test, the per-user settings
// bootstrap, the user-interface language, the program folder, the single
// instance, the six windows in their order, the message listing and the
// message loop. Every way through it ends with exit code 0.
#pragma once

#include <store/KeyValueStore.h>

#include <functional>
#include <string>

namespace velmo::app {

// True when the small layout is needed. Reads the primary display's mode and
// raises maxWidth and maxHeight to its size (each only when larger) only when
// the mode is at least as wide as high; small when maxHeight is below 601 or
// maxWidth below 1024, so a portrait display is small.
[[nodiscard]] bool IsSmallScreen(unsigned& maxWidth, unsigned& maxHeight);

// Makes sure the current user has the settings key. When it does not open,
// starts the registry tool `regTool` (hidden) copying the default user's
// key, waits 5000 ms and tries again up to ten times, 1000 ms apart. The
// copy's end cuts a wait short: when it has ended and the key opens,
// start-up goes on at once. False when the key never opened: the program
// then ends silently.
[[nodiscard]] bool BootstrapUserSettings(store::KeyValueStore& store, const std::string& regTool);

// Chooses the user-interface language of the system locale: loads the module
// beside programFile for it and re-reads the open windows' texts, then sets
// UiLanguageId (1033 when no module loaded) and LanguageModule.
void ChooseUiLanguage(const std::string& programFile);

// Runs the steps from the application's title to the end of the message
// loop: an Exception that escapes them is shown with the standard exception
// display and the sequence goes on; any other exception passes.
void RunGuarded(const std::function<void()>& steps);

// The six windows in their creation order (main window, settings window,
// folder, resolution and function menus, "Audio Only" overlay), each filling
// its global reference; FreeForms deletes them in the reverse order.
void CreateForms();
void FreeForms();

// The whole sequence, with the program's command line.
int RunKamview(int argc, char** argv);

}  // namespace velmo::app
