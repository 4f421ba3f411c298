// The calling thread's last Win32 error code. The codes themselves and the
// errno table are the common layer's (velmo/Win32Error.h).
#pragma once

#include <velmo/Win32Error.h>

namespace velmo::os {

// The calling thread's last error code, as a service that fails leaves it
// for the caller to read (and to show, as the registration messages do).
[[nodiscard]] DWORD GetLastError();
void SetLastError(DWORD code);

}  // namespace velmo::os
