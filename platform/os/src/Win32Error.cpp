// The calling thread's last error code.
#include "os/Win32Error.h"

namespace velmo::os {

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() {
    return lastError;
}

void SetLastError(DWORD code) {
    lastError = code;
}

}  // namespace velmo::os
