// The holds on recordings in a running program's hands: one locked
// descriptor per held file, kept in a table of the process, and the taking
// of an unheld file by a recovery.
#include "FileInternals.h"
#include "os/RecordingFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace velmo::os {

namespace {

struct Hold {
    dev_t dev;
    ino_t ino;
    int fd;
};

std::mutex gHoldMutex;
std::vector<Hold> gHolds;

// Drops the holds of files that no name refers to any more (deleted, or
// replaced by a rename), so their space is given back. Called with the
// table's lock held.
void DropGoneHoldsLocked() {
    std::erase_if(gHolds, [](const Hold& h) {
        struct stat st {};
        if (fstat(h.fd, &st) == 0 && st.st_nlink > 0)
            return false;
        close(h.fd);
        return true;
    });
}

int LockWaiting(int fd, int operation) {
    while (flock(fd, operation) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

}  // namespace

namespace detail {

bool HoldDescriptor(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (LockWaiting(fd, LOCK_EX) != 0)
        return false;
    // A duplicate shares the open file and with it the lock, so the caller
    // may close its own descriptor.
    const int held = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (held < 0)
        return false;
    std::lock_guard<std::mutex> lock(gHoldMutex);
    DropGoneHoldsLocked();
    gHolds.push_back({st.st_dev, st.st_ino, held});
    return true;
}

int HeldDescriptor(dev_t dev, ino_t ino) {
    std::lock_guard<std::mutex> lock(gHoldMutex);
    for (const Hold& h : gHolds)
        if (h.dev == dev && h.ino == ino)
            return h.fd;
    return -1;
}

void ReleaseHold(dev_t dev, ino_t ino) {
    std::lock_guard<std::mutex> lock(gHoldMutex);
    std::erase_if(gHolds, [&](const Hold& h) {
        if (h.dev != dev || h.ino != ino)
            return false;
        close(h.fd);
        return true;
    });
    DropGoneHoldsLocked();
}

}  // namespace detail

bool HoldRecordingFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = detail::HoldDescriptor(fd);
    // The name must still be this file: a recovery may have removed an
    // empty one while this waited for the lock.
    struct stat mine {
    }, named{};
    if (held && (fstat(fd, &mine) != 0 || lstat(path.c_str(), &named) != 0 ||
                 mine.st_dev != named.st_dev || mine.st_ino != named.st_ino)) {
        detail::ReleaseHold(mine.st_dev, mine.st_ino);
        held = false;
    }
    close(fd);
    return held;
}

void ReleaseRecordingFile(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0)
        detail::ReleaseHold(st.st_dev, st.st_ino);
}

TakenRecording::~TakenRecording() {
    Release();
}

TakenRecording::TakenRecording(TakenRecording&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

TakenRecording& TakenRecording::operator=(TakenRecording&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

DWORD TakenRecording::Take(const std::string& path) {
    Release();
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0)
        return Win32ErrorFromErrno(errno);
    if (!S_ISREG(named.st_mode))
        return ERROR_BAD_FILE_TYPE;
    if (named.st_uid != geteuid())
        return ERROR_ACCESS_DENIED;
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? ERROR_BAD_FILE_TYPE : Win32ErrorFromErrno(errno);
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino ||
        !S_ISREG(opened.st_mode)) {
        close(fd);
        return ERROR_SHARING_VIOLATION;  // it changed under us: someone is at work on it
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        close(fd);
        return err == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : Win32ErrorFromErrno(err);
    }
    fd_ = fd;
    path_ = path;
    return ERROR_SUCCESS;
}

void TakenRecording::Release() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace velmo::os
