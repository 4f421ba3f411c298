// The process-wide window references and values, and the system-kind probe.
#include "Forms.h"

#include <os/SystemVersion.h>

namespace velmo::app {

// Holds the shared window pointers and start-up values, and matches the system's version record
// against three known kinds. The windows start out null, so code that may run before one exists
// has to test its pointer.
TMainForm* MainForm = nullptr;
TSettingsForm* SettingsForm = nullptr;
TFolderPopMenu* FolderPopMenu = nullptr;
TResPopMenu* ResPopMenu = nullptr;
TFuncPopMenu* FuncPopMenu = nullptr;
TAudioOnlyForm* AudioOnlyForm = nullptr;

bool SmallScreenMode = false;
int UiLanguageId = 1033;
os::LanguageModule* LanguageModule = nullptr;
QImage* PreviewBackdrop = nullptr;
int WindowsKind = XpSp2;

bool DetectWindowsKind() {
    os::OsVersionInfo version;
    os::SystemInfo system;
    // The size field tells the call which record layout is offered, so it must be set first.
    version.dwOSVersionInfoSize = os::kOsVersionInfoExSize;
    if (!os::GetVersionEx(&version)) {
        // The larger layout was refused: the retry starts from a fresh record, so nothing of the
        // failed call remains.
        version = os::OsVersionInfo();
        version.dwOSVersionInfoSize = os::kOsVersionInfoSize;
        if (!os::GetVersionEx(&version))
            return false;
    }
    os::GetNativeSystemInfo(&system);
    if (version.dwPlatformId != os::VER_PLATFORM_WIN32_NT)
        return false;
    const bool workstation = version.wProductType == os::VER_NT_WORKSTATION;
    if (version.dwMajorVersion == 6 && version.dwMinorVersion == 0 && workstation) {
        WindowsKind = VistaClient;
        return true;
    }
    // Server 2003 also reports 5.2, hence the tests of product type and native processor.
    if (version.dwMajorVersion == 5 && version.dwMinorVersion == 2 && workstation &&
        system.wProcessorArchitecture == os::PROCESSOR_ARCHITECTURE_AMD64) {
        WindowsKind = XpX64;
        return true;
    }
    if (version.dwMajorVersion == 5 && version.dwMinorVersion == 1 &&
        version.wServicePackMajor == 2 && workstation) {
        WindowsKind = XpSp2;
        return true;
    }
    return false;
}

}  // namespace velmo::app
