// Starting programs: an argument vector run with posix_spawn, never through
// a shell, without waiting for it. The child is reaped in the background so
// no zombie stays behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "os/Win32Error.h"

namespace velmo::os {

struct StartOptions {
    // Hidden start: stdin, stdout and stderr on /dev/null. When false the
    // child shares this process's stdout and stderr (stdin stays /dev/null).
    bool hidden = true;
    // Look argv[0] up in PATH when it holds no '/'.
    bool searchPath = true;
    // The child's working folder; empty keeps ours.
    std::string workingDirectory;
    // Reap the child in the background. Set false only when the caller waits
    // for the returned pid itself.
    bool reap = true;
};

// The end of a started program, for a caller that waits for it with a
// bound rather than for a fixed time: the background waiter closes a pipe
// when it has reaped the child, which makes the pipe readable here.
class ProcessEnd {
  public:
    ProcessEnd() = default;
    ~ProcessEnd();
    ProcessEnd(const ProcessEnd&) = delete;
    ProcessEnd& operator=(const ProcessEnd&) = delete;
    // Waits up to `milliseconds` of the current clock (os/Clock.h); true
    // once the program has ended. False, at once, when nothing was started.
    [[nodiscard]] bool Wait(DWORD milliseconds);

  private:
    friend DWORD StartProcess(const std::vector<std::string>&, const StartOptions&, pid_t*,
                              ProcessEnd*);
    int fd_ = -1;
    bool ended_ = false;
};

// Starts argv[0] with the arguments argv. Returns ERROR_SUCCESS and stores
// the child's pid in *pid (when given); otherwise ERROR_FILE_NOT_FOUND for a
// program that does not exist, ERROR_ACCESS_DENIED for one that may not be
// run, ERROR_BAD_FORMAT for one that is not a program,
// ERROR_INVALID_PARAMETER for an empty argv, ERROR_DIRECTORY for a working
// folder that cannot be entered, or the code of the spawn error. `end`
// (when given) learns of the program's end; it needs options.reap, else the
// result is ERROR_INVALID_PARAMETER and nothing is started.
[[nodiscard]] DWORD StartProcess(const std::vector<std::string>& argv,
                                 const StartOptions& options = {}, pid_t* pid = nullptr,
                                 ProcessEnd* end = nullptr);

// Splits a Windows-style parameter string into arguments the way a Windows
// program's startup code does (spaces separate, double quotes group,
// backslashes escape only before a quote). No shell expansion of any kind.
std::vector<std::string> SplitCommandLine(const std::string& parameters);

}  // namespace velmo::os
