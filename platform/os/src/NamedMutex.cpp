// The single-instance lock on flock.
#include "os/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace velmo::os {

namespace {

[[nodiscard]] bool IsOwnPrivateFolder(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

std::string RuntimeDirectory() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] == '/') {
        struct stat st {};
        if (stat(xdg, &st) == 0 && S_ISDIR(st.st_mode)) {
            std::string dir = xdg;
            while (dir.size() > 1 && dir.back() == '/')
                dir.pop_back();
            return dir;
        }
    }
    // Without the variable (a shell reached over ssh, a cron job) the
    // user's runtime folder usually exists all the same; both must find the
    // same lock.
    const std::string userRuntime = "/run/user/" + std::to_string(getuid());
    if (IsOwnPrivateFolder(userRuntime))
        return userRuntime;
    // The fallback lives in the shared /tmp, so it must be ours and private:
    // a folder planted by another user would let that user hold our lock.
    std::string dir = "/tmp/velmo-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!IsOwnPrivateFolder(dir))
        return {};
    return dir;
}

std::string NamedMutexPath(std::string_view name) {
    std::string dir = RuntimeDirectory();
    if (dir.empty())
        return {};
    std::string file;
    for (char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        file += plain ? c : '_';
    }
    // A name made only of dots would name the folder itself or its parent.
    if (file.empty() || file.find_first_not_of('.') == std::string::npos)
        file.insert(0, "_");
    return dir + "/" + file + ".lock";
}

NamedMutex::NamedMutex(std::string_view name) {
    const std::string path = NamedMutexPath(name);
    if (path.empty()) {
        error_ = ERROR_PATH_NOT_FOUND;
        return;
    }
    // Close-on-exec: a program we start must not carry the lock on after we end.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = Win32ErrorFromErrno(errno);
        return;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        close(fd);
        if (err == EWOULDBLOCK) {
            alreadyExisted_ = true;
            error_ = ERROR_ALREADY_EXISTS;
        } else {
            error_ = Win32ErrorFromErrno(err);
        }
        return;
    }
    fd_ = fd;
}

NamedMutex::~NamedMutex() {
    Release();
}

void NamedMutex::Release() {
    if (fd_ >= 0) {
        // The file stays: unlinking it would let a third process lock a new
        // file while a second still waits on the old one.
        flock(fd_, LOCK_UN);
        close(fd_);
        fd_ = -1;
    }
}

}  // namespace velmo::os
