// The six windows of Kamview and the process-wide values that start-up sets
// and every window reads: the layout, the user-interface language and its
// module, the preview backdrop and the system kind.
#pragma once

#include <QImage>

namespace velmo::os {
class LanguageModule;
}

namespace velmo::app {

class TMainForm;
class TSettingsForm;
class TFolderPopMenu;
class TResPopMenu;
class TFuncPopMenu;
class TAudioOnlyForm;

// Filled in this order by start-up; the application owns the windows.
extern TMainForm* MainForm;
extern TSettingsForm* SettingsForm;
extern TFolderPopMenu* FolderPopMenu;
extern TResPopMenu* ResPopMenu;
extern TFuncPopMenu* FuncPopMenu;
extern TAudioOnlyForm* AudioOnlyForm;

// The 576x570 layout with the "_mini" pictures.
extern bool SmallScreenMode;
// 1033 unless a language module was loaded, else the language id it was
// chosen for.
extern int UiLanguageId;
// The loaded language module, or null for the built-in texts.
extern os::LanguageModule* LanguageModule;
// Painted at the main window's origin on every paint; null until start-up
// loads it.
extern QImage* PreviewBackdrop;

// The system kinds the program tells apart.
enum WindowsKindValue : int { XpSp2 = 0, XpX64 = 1, VistaClient = 2 };
extern int WindowsKind;

// Sets WindowsKind from the system's version record and returns true when the
// system is one of the known kinds; false leaves WindowsKind unchanged.
[[nodiscard]] bool DetectWindowsKind();

}  // namespace velmo::app
