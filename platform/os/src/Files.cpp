// File services: moves that never lose the source or leave half a
// destination, deletes, attributes and the tests on files and folders.
#include "os/Files.h"

#include "FileInternals.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace velmo::os {

namespace detail {

std::string ParentOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return p.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Puts `temp` in place as `to` without replacing an existing `to`.
int PlaceNoReplace(const std::string& temp, const std::string& to) {
    if (link(temp.c_str(), to.c_str()) == 0) {
        unlink(temp.c_str());
        return 0;
    }
    const int linkErr = errno;
    if (linkErr == EEXIST)
        return EEXIST;
    // File systems without hard links (FAT and the like).
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return rename(temp.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace detail

using detail::BaseOf;
using detail::ParentOf;
using detail::PlaceNoReplace;
using detail::SyncFolder;

namespace {

[[nodiscard]] bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ENOENT means "file not found" when the folder exists and "path not
// found" when it does not, as Windows tells them apart.
[[nodiscard]] DWORD MissingError(const std::string& path) {
    return IsDirectory(ParentOf(path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

[[nodiscard]] DWORD FileError(int err, const std::string& path) {
    if (err == ENOENT)
        return MissingError(path);
    return Win32ErrorFromErrno(err);
}

[[nodiscard]] bool CopyContents(int in, int out) {
    // sendfile between regular files; a plain loop where it is refused.
    for (;;) {
        const ssize_t n = sendfile(out, in, nullptr, 1 << 24);
        if (n > 0)
            continue;
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EINVAL || errno == ENOSYS)
            break;
        return false;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

[[nodiscard]] DWORD MoveAcrossFileSystems(const std::string& from, const std::string& to,
                                          const struct stat& source) {
    if (S_ISDIR(source.st_mode))
        return ERROR_NOT_SAME_DEVICE;
    if (!S_ISREG(source.st_mode))
        return ERROR_ACCESS_DENIED;

    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return FileError(errno, from);

    const std::string folder = ParentOf(to);
    std::string temp = folder + "/." + BaseOf(to) + ".moving-XXXXXX";
    std::vector<char> tempName(temp.begin(), temp.end());
    tempName.push_back('\0');
    const int out = mkostemp(tempName.data(), O_CLOEXEC);
    if (out < 0) {
        const int err = errno;
        close(in);
        return FileError(err, to);
    }
    temp = tempName.data();
    // The copy is held like the recording it copies until its mover lets
    // go, so that no recovery takes it half-way. A file system that cannot
    // lock still gets its copy: the hold guards, the move does not need it.
    (void)detail::HoldDescriptor(out);

    int err = 0;
    if (!CopyContents(in, out))
        err = errno;
    if (err == 0 && fchmod(out, source.st_mode & 07777) != 0 && errno != EPERM)
        err = errno;
    if (err == 0 && fsync(out) != 0)
        err = errno;
    if (close(out) != 0 && err == 0)
        err = errno;
    close(in);
    if (err == 0)
        err = PlaceNoReplace(temp, to);
    if (err != 0) {
        unlink(temp.c_str());
        if (err == EEXIST)
            return ERROR_ALREADY_EXISTS;
        // The copy is a write of a file the user named: a file too large for
        // the destination's file system is a full disk, as a copying move on
        // Windows reports it.
        return Win32ErrorFromWriteErrno(err);
    }
    SyncFolder(folder);
    // The copy is on disk under its final name; only now may the source go.
    // A source that cannot be removed stays, and the move still succeeds,
    // as a copying move does on Windows: the destination is complete.
    unlink(from.c_str());
    return ERROR_SUCCESS;
}

}  // namespace

std::string GetTempPath() {
    std::string dir = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR");
        tmp != nullptr && tmp[0] == '/' && IsDirectory(tmp))
        dir = tmp;
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

DWORD MoveFile(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty())
        return ERROR_INVALID_PARAMETER;
    struct stat source {};
    if (lstat(from.c_str(), &source) != 0)
        return FileError(errno, from);
    if (!IsDirectory(ParentOf(to)))
        return ERROR_PATH_NOT_FOUND;

    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return ERROR_SUCCESS;
    int err = errno;
    if (err == EINVAL) {
        // The file system knows no RENAME_NOREPLACE; keep the rule by hand.
        struct stat st {};
        if (lstat(to.c_str(), &st) == 0)
            return ERROR_ALREADY_EXISTS;
        if (rename(from.c_str(), to.c_str()) == 0)
            return ERROR_SUCCESS;
        err = errno;
    }
    if (err == EXDEV)
        return MoveAcrossFileSystems(from, to, source);
    if (err == EEXIST)
        return ERROR_ALREADY_EXISTS;
    return FileError(err, err == ENOENT ? to : from);
}

DWORD DeleteFile(const std::string& path) {
    if (path.empty())
        return ERROR_INVALID_PARAMETER;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return FileError(errno, path);
    if (S_ISDIR(st.st_mode))
        return ERROR_ACCESS_DENIED;
    // A held recording that goes gives its space back at once.
    detail::ReleaseHold(st.st_dev, st.st_ino);
    if (unlink(path.c_str()) != 0)
        return FileError(errno, path);
    return ERROR_SUCCESS;
}

DWORD ClearFileAttributes(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return FileError(errno, path);
    if ((st.st_mode & S_IWUSR) != 0)
        return ERROR_SUCCESS;
    if (chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
        return FileError(errno, path);
    return ERROR_SUCCESS;
}

bool CanOpenForBinaryAppend(const std::string& path) {
    if (path.empty())
        return false;
    struct stat before {};
    const bool existed = lstat(path.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode))
        return false;
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool usable = true;
    // Another open handle shows as a refused write lease. Where leases are
    // not available (other owner, network file systems) the open decides.
    // This process's own hold on a recording is no other handle: the lease
    // is then asked on the hold's descriptor, the only one left open.
    struct stat opened {};
    int leaseFd = fd;
    if (fstat(fd, &opened) == 0) {
        if (const int held = detail::HeldDescriptor(opened.st_dev, opened.st_ino); held >= 0) {
            close(fd);
            fd = -1;
            leaseFd = held;
        }
    }
    if (fcntl(leaseFd, F_SETLEASE, F_WRLCK) == 0) {
        fcntl(leaseFd, F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN || errno == EBUSY) {
        usable = false;
    }
    if (fd >= 0)
        close(fd);
    if (!existed)
        unlink(path.c_str());
    return usable;
}

bool DirectoryExists(const std::string& path) {
    return !path.empty() && IsDirectory(path);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace velmo::os
