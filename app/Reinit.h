// Unit Reinit: the language module loader and the re-reading of the open
// windows' texts from the current resource module.
#pragma once

#include <os/Locale.h>

namespace velmo::os {
class LanguageModule;
}

namespace velmo::app {

// Loads the module of language id `locale` beside the program (its
// three-letter abbreviation, then the first two letters) and makes it the
// resource module. Null when neither loads (the resource module stays).
os::LanguageModule* LoadNewResourceModule(os::LCID locale);

// Gives every open window and its named controls the texts of the current
// resource module, window by window in the order of the application's window
// list. Returns true when any text was found for any window.
[[nodiscard]] bool ReinitializeForms();

}  // namespace velmo::app
