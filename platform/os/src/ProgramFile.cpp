// The program file, its folder and the current directory.
#include "os/ProgramFile.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <vector>

namespace velmo::os {

// Finds the running program through /proc and reads or changes the current directory; the lookups
// report failure as an empty string, SetCurrentDirectory as a Windows error code.
std::string ProgramFilePath() {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating null, so the length must come from n.
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::string ProgramDirectory() {
    const std::string file = ProgramFilePath();
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return {};
    // "/opt/app" gives "/opt"; "/app" gives "/", not an empty string.
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}

std::string GetCurrentDirectory() {
    std::vector<char> buffer(PATH_MAX + 1);
    if (getcwd(buffer.data(), buffer.size()) == nullptr)
        return {};
    return std::string(buffer.data());
}

DWORD SetCurrentDirectory(const std::string& path) {
    if (path.empty())
        return ERROR_INVALID_PARAMETER;
    if (chdir(path.c_str()) == 0)
        return ERROR_SUCCESS;
    const int err = errno;
    if (err == ENOENT)
        return ERROR_PATH_NOT_FOUND;
    // ENOTDIR has two causes: the path itself is a file, so stat succeeds, or a file stands where
    // a parent folder should be, so stat fails.
    if (err == ENOTDIR) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND;
    }
    return Win32ErrorFromErrno(err);
}

}  // namespace velmo::os
