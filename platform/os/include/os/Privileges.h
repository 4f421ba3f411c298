// Process privileges: a Windows privilege name enabled as its Linux
// capability in the effective set, when the process holds it in its
// permitted set.
#pragma once

#include <string_view>

#include "os/Win32Error.h"

namespace velmo::os {

// The capability behind a privilege name ("SeDebugPrivilege" is
// CAP_SYS_PTRACE), or -1 for a name with no counterpart.
int CapabilityForPrivilege(std::string_view privilegeName);

// Enables the privilege's capability in this process's effective set.
// Returns ERROR_SUCCESS, ERROR_NO_SUCH_PRIVILEGE for an unknown name,
// ERROR_NOT_ALL_ASSIGNED when the capability is not permitted (nothing
// changes), or the mapped code of a libcap failure.
[[nodiscard]] DWORD EnablePrivilege(std::string_view privilegeName);

// Whether the capability is in the effective set now.
[[nodiscard]] bool CapabilityEffective(int capability);

}  // namespace velmo::os
