// Windows privileges as Linux capabilities, through libcap.
#include "os/Privileges.h"

#include <sys/capability.h>

#include <cerrno>
#include <cstring>

namespace velmo::os {

namespace {

// Looks Windows privilege names up in a fixed table of Linux capabilities and tests or raises
// those capabilities for the caller. EnablePrivilege starts from CapabilityForPrivilege, while
// CapabilityEffective takes the capability number itself. Both work on a copy of the current state
// from cap_get_proc, which they must give back with cap_free however the call ends.
struct PrivilegeRow {
    const char* name;
    cap_value_t capability;
};

// Compared without regard to case, as Windows looks privilege names up.
constexpr PrivilegeRow kPrivileges[] = {
    {"SeDebugPrivilege", CAP_SYS_PTRACE},       {"SeShutdownPrivilege", CAP_SYS_BOOT},
    {"SeSystemtimePrivilege", CAP_SYS_TIME},    {"SeTimeZonePrivilege", CAP_SYS_TIME},
    {"SeBackupPrivilege", CAP_DAC_READ_SEARCH}, {"SeRestorePrivilege", CAP_DAC_OVERRIDE},
    {"SeTakeOwnershipPrivilege", CAP_CHOWN},    {"SeIncreaseBasePriorityPrivilege", CAP_SYS_NICE},
    {"SeLockMemoryPrivilege", CAP_IPC_LOCK},    {"SeLoadDriverPrivilege", CAP_SYS_MODULE},
    {"SeSecurityPrivilege", CAP_AUDIT_CONTROL},
};

}  // namespace

int CapabilityForPrivilege(std::string_view privilegeName) {
    for (const PrivilegeRow& row : kPrivileges) {
        // The lengths must agree first, since strncasecmp looks at size() characters only:
        // "SeDebug" would otherwise match "SeDebugPrivilege". The view need not end in a null, so
        // the bounded compare is needed.
        if (privilegeName.size() == std::strlen(row.name) &&
            strncasecmp(privilegeName.data(), row.name, privilegeName.size()) == 0) {
            return row.capability;
        }
    }
    return -1;
}

bool CapabilityEffective(int capability) {
    // The -1 of an unknown privilege and a capability the running kernel does not have both count
    // as not effective.
    if (capability < 0 || !CAP_IS_SUPPORTED(capability))
        return false;
    cap_t caps = cap_get_proc();
    if (caps == nullptr)
        return false;
    cap_flag_value_t value = CAP_CLEAR;
    const bool ok = cap_get_flag(caps, capability, CAP_EFFECTIVE, &value) == 0;
    cap_free(caps);
    return ok && value == CAP_SET;
}

DWORD EnablePrivilege(std::string_view privilegeName) {
    const int capability = CapabilityForPrivilege(privilegeName);
    if (capability < 0)
        return ERROR_NO_SUCH_PRIVILEGE;
    if (!CAP_IS_SUPPORTED(capability))
        return ERROR_NOT_ALL_ASSIGNED;
    cap_t caps = cap_get_proc();
    if (caps == nullptr)
        return Win32ErrorFromErrno(errno);
    cap_flag_value_t permitted = CAP_CLEAR;
    DWORD result = ERROR_SUCCESS;
    if (cap_get_flag(caps, capability, CAP_PERMITTED, &permitted) != 0) {
        result = Win32ErrorFromErrno(errno);
    } else if (permitted != CAP_SET) {
        // As on Windows: a privilege the token does not hold stays off.
        result = ERROR_NOT_ALL_ASSIGNED;
    } else {
        const cap_value_t list[1] = {capability};
        // cap_set_flag changes only our copy; cap_set_proc makes it count. The other flags go back
        // as they were read.
        if (cap_set_flag(caps, CAP_EFFECTIVE, 1, list, CAP_SET) != 0 || cap_set_proc(caps) != 0) {
            result = Win32ErrorFromErrno(errno);
        }
    }
    cap_free(caps);
    return result;
}

}  // namespace velmo::os
