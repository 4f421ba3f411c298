// The two C exports of setuphelp.
#include <setuphelp/setuphelp.h>

#include "ShellVerb.h"

#include <os/Privileges.h>

extern "C" {

SETUPHELP_API int IS_ShellExec(const char* operation, const char* file, const char* parameters,
                               const char* directory, int showCommand) {
    int result = velmo::setuphelp::ShellExec(operation ? operation : "", file ? file : "",
                                             parameters ? parameters : "",
                                             directory ? directory : "", showCommand);
    return result != 0 ? 1 : 0;
}

SETUPHELP_API int Promopt(int32_t) {
    // Not holding the privilege is the ordinary case for a user's installer,
    // and the caller is always answered 1.
    (void)velmo::os::EnablePrivilege("SeDebugPrivilege");
    return 1;
}

}  // extern "C"
