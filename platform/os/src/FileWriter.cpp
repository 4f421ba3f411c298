// The one file writer: a new temporary file beside the target, flushed and
// renamed into place; only regular files are ever replaced.
#include "os/FileWriter.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "FileInternals.h"
#include "os/Files.h"

namespace velmo::os {

using detail::BaseOf;
using detail::ParentOf;
using detail::PlaceNoReplace;
using detail::SyncFolder;

namespace {

constexpr std::size_t kTagLength = 6;
constexpr char kStagingSuffix[] = ".tmp";

// Six random letters for a temporary name; a clash only costs a retry.
std::string RandomTag() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kTagLength] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned counter = 0;
        const unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string tag;
    for (unsigned char b : bytes)
        tag += kLetters[b % (sizeof kLetters - 1)];
    return tag;
}

// ".<name>.<random>.tmp" beside the target, the name shortened so the
// whole stays within the file system's limit.
std::string TempNameFor(const std::string& target) {
    std::string base = BaseOf(target);
    if (base.size() > 200)
        base.resize(200);
    const std::string folder = ParentOf(target);
    return (folder == "/" ? std::string("/") : folder + "/") + "." + base + "." + RandomTag() +
           kStagingSuffix;
}

// The target as it stands: 0 with `st` filled, ENOENT when missing, or the
// errno of lstat.
int LookAtTarget(const std::string& target, struct stat* st) {
    return lstat(target.c_str(), st) == 0 ? 0 : errno;
}

[[nodiscard]] DWORD CheckTargetState(const std::string& target, WriteMode mode, bool* exists,
                                     struct stat* st) {
    *exists = false;
    if (target.empty() || target.back() == '/')
        return ERROR_INVALID_NAME;
    const int err = LookAtTarget(target, st);
    if (err == 0) {
        *exists = true;
        if (!S_ISREG(st->st_mode))
            return ERROR_BAD_FILE_TYPE;
        return mode == WriteMode::kCreateNew ? ERROR_FILE_EXISTS : ERROR_SUCCESS;
    }
    if (err != ENOENT)
        return Win32ErrorFromWriteErrno(err);
    struct stat folder {};
    if (stat(ParentOf(target).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return ERROR_PATH_NOT_FOUND;
    return ERROR_SUCCESS;
}

// The permission bits a new file gets: 0666 less the process's umask. The
// umask is read from /proc, since setting it to read it back would change it
// for every thread for a moment.
mode_t DefaultFileMode() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask & 0777;
}

// The bits the written file ends with. A replaced file's own bits are kept
// only when it is the writer's: another user's 0666 file must not make the
// new content readable and writable for everybody. Set-user-ID, set-group-ID
// and sticky bits never carry over to new content. The owner is never
// copied: the new file is always the writer's.
mode_t FinalMode(bool exists, const struct stat& target) {
    if (exists && target.st_uid == geteuid())
        return target.st_mode & 0777;
    return DefaultFileMode();
}

// Renames `temp` over `target` by the mode's rule; 0 or the errno.
int Place(const std::string& temp, const std::string& target, WriteMode mode) {
    if (mode == WriteMode::kCreateNew)
        return PlaceNoReplace(temp, target);
    return rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

[[nodiscard]] DWORD PlaceError(int err) {
    return err == EEXIST ? ERROR_FILE_EXISTS : Win32ErrorFromWriteErrno(err);
}

}  // namespace

DWORD CheckWriteTarget(const std::string& target, WriteMode mode) {
    bool exists = false;
    struct stat st {};
    return CheckTargetState(target, mode, &exists, &st);
}

AtomicFileWriter::~AtomicFileWriter() {
    Abandon();
}

DWORD AtomicFileWriter::Open(const std::string& target, WriteMode mode) {
    Abandon();
    bool exists = false;
    struct stat st {};
    DWORD rc = CheckTargetState(target, mode, &exists, &st);
    if (rc != ERROR_SUCCESS)
        return rc;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = TempNameFor(target);
        const int fd =
            open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = temp;
            target_ = target;
            mode_ = mode;
            failed_ = ERROR_SUCCESS;
            return ERROR_SUCCESS;
        }
        if (errno != EEXIST)
            return Win32ErrorFromWriteErrno(errno);
    }
    return ERROR_FILE_EXISTS;
}

DWORD AtomicFileWriter::Write(const void* data, std::size_t size) {
    if (fd_ < 0)
        return ERROR_INVALID_HANDLE;
    if (failed_ != ERROR_SUCCESS)
        return failed_;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed_ = Win32ErrorFromWriteErrno(errno);
            return failed_;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return ERROR_SUCCESS;
}

DWORD AtomicFileWriter::Commit() {
    if (fd_ < 0)
        return ERROR_INVALID_HANDLE;
    DWORD rc = failed_;
    bool exists = false;
    struct stat st {};
    if (rc == ERROR_SUCCESS) {
        // The target is looked at again: it may have changed since Open.
        rc = CheckTargetState(target_, mode_, &exists, &st);
    }
    if (rc == ERROR_SUCCESS && fsync(fd_) != 0)
        rc = Win32ErrorFromWriteErrno(errno);
    if (rc == ERROR_SUCCESS) {
        const int err = Place(temp_, target_, mode_);
        if (err != 0)
            rc = PlaceError(err);
    }
    // The file stays 0600 until it has its name: a rename that fails leaves
    // nothing another user could have opened.
    if (rc == ERROR_SUCCESS)
        fchmod(fd_, FinalMode(exists, st));
    const int fd = fd_;
    fd_ = -1;
    close(fd);
    if (rc != ERROR_SUCCESS) {
        unlink(temp_.c_str());
        temp_.clear();
        return rc;
    }
    temp_.clear();
    SyncFolder(ParentOf(target_));
    return ERROR_SUCCESS;
}

void AtomicFileWriter::Abandon() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
    failed_ = ERROR_SUCCESS;
}

std::string StagedTargetName(const std::string& fileName) {
    constexpr std::size_t kSuffix = sizeof kStagingSuffix - 1;
    constexpr std::size_t kTail = 1 + kTagLength + kSuffix;  // ".XXXXXX.tmp"
    if (fileName.size() < 2 + kTail || fileName[0] != '.' ||
        fileName.compare(fileName.size() - kSuffix, kSuffix, kStagingSuffix) != 0 ||
        fileName[fileName.size() - kTail] != '.')
        return {};
    return fileName.substr(1, fileName.size() - 1 - kTail);
}

DWORD WriteFileAtomic(const std::string& target, std::string_view bytes, WriteMode mode) {
    AtomicFileWriter writer;
    DWORD rc = writer.Open(target, mode);
    if (rc == ERROR_SUCCESS)
        rc = writer.Write(bytes);
    if (rc == ERROR_SUCCESS)
        rc = writer.Commit();
    return rc;
}

DWORD MoveFileIntoPlace(const std::string& from, const std::string& to, WriteMode mode) {
    if (from.empty())
        return ERROR_INVALID_NAME;
    struct stat source {};
    if (lstat(from.c_str(), &source) != 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorFromWriteErrno(errno);
    if (!S_ISREG(source.st_mode))
        return ERROR_BAD_FILE_TYPE;
    bool exists = false;
    struct stat target {};
    DWORD rc = CheckTargetState(to, mode, &exists, &target);
    if (rc != ERROR_SUCCESS)
        return rc;

    // The recording is kept private until it has its name: the copy or
    // rename beside the target takes the source's bits, so they are narrowed
    // first. Another user's file is not ours to change.
    if (const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); in >= 0) {
        struct stat held {};
        if (fstat(in, &held) == 0 && held.st_uid == geteuid() && (held.st_mode & 0177) != 0)
            fchmod(in, 0600);
        close(in);
    }

    // First beside the target under a new name, so that the only step that
    // touches the target is one rename of a complete file.
    std::string staging;
    rc = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && rc == ERROR_FILE_EXISTS; ++attempt) {
        staging = TempNameFor(to);
        rc = MoveFile(from, staging);
        if (rc == ERROR_ALREADY_EXISTS)
            rc = ERROR_FILE_EXISTS;
    }
    if (rc != ERROR_SUCCESS)
        return rc;

    const int fd = open(staging.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat moved {};
    if (fd < 0) {
        rc = Win32ErrorFromWriteErrno(errno);
    } else {
        fstat(fd, &moved);
        rc = CheckTargetState(to, mode, &exists, &target);
        if (rc == ERROR_SUCCESS && fsync(fd) != 0)
            rc = Win32ErrorFromWriteErrno(errno);
    }
    if (rc == ERROR_SUCCESS) {
        const int err = Place(staging, to, mode);
        if (err != 0)
            rc = PlaceError(err);
    }
    // The descriptor follows the file to its name; the bits are set there.
    if (rc == ERROR_SUCCESS)
        fchmod(fd, FinalMode(exists, target));
    if (fd >= 0)
        close(fd);
    if (rc != ERROR_SUCCESS) {
        // Back where it came from, as private as it was; where even that
        // fails it stays complete beside the target rather than being lost.
        if (MoveFile(staging, from) != ERROR_SUCCESS)
            std::fprintf(stderr, "velmo: the file stays as %s\n", staging.c_str());
        return rc;
    }
    SyncFolder(ParentOf(to));
    // Saved: the recording is no longer this process's to hold.
    detail::ReleaseHold(moved.st_dev, moved.st_ino);
    return ERROR_SUCCESS;
}

std::string FileWriteErrorText(DWORD code) {
    switch (code) {
        case ERROR_SUCCESS:
            return "done";
        case ERROR_BAD_FILE_TYPE:
            return "not a regular file";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "the file already exists";
        case ERROR_FILE_NOT_FOUND:
            return "the file does not exist";
        case ERROR_PATH_NOT_FOUND:
            return "the folder does not exist";
        case ERROR_ACCESS_DENIED:
            return "access is denied";
        case ERROR_WRITE_PROTECT:
            return "the disk is write-protected";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_FILE_TOO_LARGE:
            return "there is not enough space on the disk";
        case ERROR_INVALID_NAME:
            return "the file name is not valid";
        case ERROR_FILENAME_EXCED_RANGE:
            return "the file name is too long";
        default:
            return "the file cannot be written (error " + std::to_string(code) + ")";
    }
}

}  // namespace velmo::os
