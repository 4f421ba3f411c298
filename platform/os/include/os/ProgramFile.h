// The running program's own file and folder, and the process's current
// directory.
#pragma once

#include <string>

#include "os/Win32Error.h"

namespace velmo::os {

// The full path of the running program (/proc/self/exe resolved). Empty when
// it cannot be read.
std::string ProgramFilePath();

// The folder of the running program, without a trailing separator. Empty
// when the program file cannot be read.
std::string ProgramDirectory();

// The current directory, without a trailing separator (except for "/").
// Empty when it cannot be read (for example after it was deleted).
std::string GetCurrentDirectory();

// Makes `path` the current directory. Returns ERROR_SUCCESS, or
// ERROR_PATH_NOT_FOUND, ERROR_DIRECTORY, ERROR_ACCESS_DENIED and the like.
[[nodiscard]] DWORD SetCurrentDirectory(const std::string& path);

}  // namespace velmo::os
