// setuphelp: the installer's two operating-system services, loaded as a shared
// library and called by name. Strings are 8-bit text.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SETUPHELP_API __attribute__((visibility("default")))
#else
#define SETUPHELP_API
#endif

// A result the caller has to look at: C++'s attribute, or the compiler's own
// form for C.
#if defined(__cplusplus)
#define SETUPHELP_CHECKED [[nodiscard]]
#elif defined(__GNUC__)
#define SETUPHELP_CHECKED __attribute__((warn_unused_result))
#else
#define SETUPHELP_CHECKED
#endif

// Performs the shell verb operation (null or "" for the default, "open",
// "explore", "edit") on file: a program is started with parameters split as a
// Windows command line, a document or folder is opened by the desktop. directory
// (may be null) is the started program's working folder and where a relative
// file is looked for first. The show command is accepted and left to the
// desktop. Does not wait. Returns 1 whenever the shell's result is non-zero,
// which includes its failures (2 file not found, 3 path not found, 5 access
// denied, 31 no association) as well as success (above 32); 0 only for a
// result of 0.
SETUPHELP_CHECKED SETUPHELP_API int IS_ShellExec(const char* operation, const char* file,
                                                 const char* parameters, const char* directory,
                                                 int showCommand);

// Enables the debug privilege (CAP_SYS_PTRACE) in the effective set of the
// calling thread when the process is permitted to hold it; otherwise nothing
// changes. Capabilities belong to threads here: threads started afterwards by
// the caller inherit it, threads already running keep their own sets, so call
// it from the thread that starts the work needing it. The argument is not
// used. Always returns 1.
SETUPHELP_API int Promopt(int32_t unused);

#ifdef __cplusplus
}
#endif
