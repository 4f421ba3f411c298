// The system's version record and processor architecture, as the program's
// system-kind probe reads them. This platform reports itself as the newest
// system kind the programs know (an NT workstation, version 6.0), because
// everything that kind offers (every frame rate of a size, among others) is
// available here. Tests replace the report with ScopedSystemVersionOverride.
#pragma once

#include <cstdint>
#include <optional>

#include "os/Win32Error.h"

namespace velmo::os {

constexpr DWORD kOsVersionInfoExSize = 156;  // the extended record
constexpr DWORD kOsVersionInfoSize = 148;    // the plain record
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;

struct OsVersionInfo {
    DWORD dwOSVersionInfoSize = 0;  // 156 or 148, set by the caller
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
    // Filled only for the extended record.
    WORD wServicePackMajor = 0;
    WORD wServicePackMinor = 0;
    WORD wSuiteMask = 0;
    BYTE wProductType = 0;
};

struct SystemInfo {
    WORD wProcessorArchitecture = 0;
};

// Fills *info as far as its size field asks: 156 the extended record, 148
// the plain one (service pack and product type stay 0). False, with the last
// error ERROR_INVALID_PARAMETER, for any other size or a null record, and
// when the report has been made to fail.
[[nodiscard]] bool GetVersionEx(OsVersionInfo* info);

// The machine's own processor architecture.
void GetNativeSystemInfo(SystemInfo* info);

// What GetVersionEx and GetNativeSystemInfo report while the object lives
// (nothing for `version`: every GetVersionEx fails). Nests.
class ScopedSystemVersionOverride {
  public:
    ScopedSystemVersionOverride(std::optional<OsVersionInfo> version, SystemInfo system);
    ~ScopedSystemVersionOverride();
    ScopedSystemVersionOverride(const ScopedSystemVersionOverride&) = delete;
    ScopedSystemVersionOverride& operator=(const ScopedSystemVersionOverride&) = delete;

    struct Report;

  private:
    Report* previous_;
};

}  // namespace velmo::os
