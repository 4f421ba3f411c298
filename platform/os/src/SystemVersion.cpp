// The version report of this platform and its test override.
#include "os/SystemVersion.h"

#include <mutex>

namespace velmo::os {

struct ScopedSystemVersionOverride::Report {
    std::optional<OsVersionInfo> version;
    SystemInfo system;
};

namespace {

std::mutex reportMutex;
ScopedSystemVersionOverride::Report* currentReport = nullptr;

OsVersionInfo NativeVersion() {
    OsVersionInfo v;
    v.dwMajorVersion = 6;
    v.dwMinorVersion = 0;
    v.dwBuildNumber = 6002;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    v.wServicePackMajor = 2;
    v.wProductType = VER_NT_WORKSTATION;
    return v;
}

WORD NativeArchitecture() {
#if defined(__x86_64__) || defined(__aarch64__)
    return PROCESSOR_ARCHITECTURE_AMD64;
#else
    return PROCESSOR_ARCHITECTURE_INTEL;
#endif
}

}  // namespace

bool GetVersionEx(OsVersionInfo* info) {
    if (!info || (info->dwOSVersionInfoSize != kOsVersionInfoExSize &&
                  info->dwOSVersionInfoSize != kOsVersionInfoSize)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::optional<OsVersionInfo> report;
    {
        std::lock_guard lock(reportMutex);
        report = currentReport ? currentReport->version : std::optional(NativeVersion());
    }
    if (!report) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const DWORD size = info->dwOSVersionInfoSize;
    OsVersionInfo filled = *report;
    filled.dwOSVersionInfoSize = size;
    if (size == kOsVersionInfoSize) {
        filled.wServicePackMajor = 0;
        filled.wServicePackMinor = 0;
        filled.wSuiteMask = 0;
        filled.wProductType = 0;
    }
    *info = filled;
    return true;
}

void GetNativeSystemInfo(SystemInfo* info) {
    if (!info)
        return;
    std::lock_guard lock(reportMutex);
    info->wProcessorArchitecture =
        currentReport ? currentReport->system.wProcessorArchitecture : NativeArchitecture();
}

ScopedSystemVersionOverride::ScopedSystemVersionOverride(std::optional<OsVersionInfo> version,
                                                         SystemInfo system) {
    auto* report = new Report{version, system};
    std::lock_guard lock(reportMutex);
    previous_ = currentReport;
    currentReport = report;
}

ScopedSystemVersionOverride::~ScopedSystemVersionOverride() {
    std::lock_guard lock(reportMutex);
    delete currentReport;
    currentReport = previous_;
}

}  // namespace velmo::os
