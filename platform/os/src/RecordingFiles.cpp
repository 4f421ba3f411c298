// The private folder of recordings and the exclusive creation of their
// temporary files.
#include "os/RecordingFiles.h"

#include "FileInternals.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace velmo::os {

namespace {

std::mutex gFolderMutex;
// A fallback folder chosen because the usual one was unsafe, kept for the
// process so that its recordings stay together; keyed by the usual path.
std::string gFallbackFor;
std::string gFallback;

[[nodiscard]] bool IsPrivateFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) == 0700;
}

// 0 when `path` is (now) a private folder of ours; EEXIST when something
// else has the name; another errno when it cannot be made.
int EnsurePrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return errno;
    // mkdir honours the umask, which could only take bits away; a folder we
    // made ourselves but with fewer bits is still ours to set.
    if (S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0077) == 0 &&
        (st.st_mode & 0700) != 0700) {
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            fchmod(fd, 0700);
            fstat(fd, &st);
            close(fd);
        }
    }
    return IsPrivateFolder(st) ? 0 : EEXIST;
}

// Makes each missing folder of `path` (not the last) with mode 0700.
void MakeParents(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        mkdir(part.c_str(), 0700);
    }
}

// The usual folder: $TMPDIR/velmo-recordings-<uid>, else the cache's.
[[nodiscard]] DWORD UsualFolder(std::string* path) {
    // $TMPDIR counts when it names a folder, as for the temporary folder.
    struct stat tmpStat {};
    if (const char* tmp = std::getenv("TMPDIR");
        tmp != nullptr && tmp[0] == '/' && stat(tmp, &tmpStat) == 0 && S_ISDIR(tmpStat.st_mode)) {
        std::string dir = tmp;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        *path = dir + "/velmo-recordings-" + std::to_string(geteuid());
        return ERROR_SUCCESS;
    }
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        cache = xdg;
    } else {
        std::string home;
        if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
            home = h;
        } else if (const passwd* pw = getpwuid(geteuid());
                   pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
            home = pw->pw_dir;
        }
        // The cache folder may be made, the home folder never.
        struct stat st {};
        if (home.empty() || stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return ERROR_PATH_NOT_FOUND;
        cache = home + "/.cache";
    }
    while (cache.size() > 1 && cache.back() == '/')
        cache.pop_back();
    *path = cache + "/velmo/recordings";
    MakeParents(*path);
    return ERROR_SUCCESS;
}

[[nodiscard]] bool ValidNamePart(const std::string& part) {
    return part.find('/') == std::string::npos && part.find('\0') == std::string::npos;
}

}  // namespace

DWORD GetRecordingTempFolder(std::string* folder) {
    if (folder == nullptr)
        return ERROR_INVALID_PARAMETER;
    folder->clear();
    std::string usual;
    DWORD rc = UsualFolder(&usual);
    if (rc != ERROR_SUCCESS)
        return rc;

    std::lock_guard<std::mutex> lock(gFolderMutex);
    if (gFallbackFor == usual && !gFallback.empty()) {
        struct stat st {};
        if (lstat(gFallback.c_str(), &st) == 0 && IsPrivateFolder(st)) {
            *folder = gFallback + "/";
            return ERROR_SUCCESS;
        }
    }
    const int err = EnsurePrivateFolder(usual);
    if (err == 0) {
        *folder = usual + "/";
        return ERROR_SUCCESS;
    }
    if (err != EEXIST)
        return Win32ErrorFromErrno(err);
    // Somebody else holds the name, or it is not private: leave it alone
    // and make a fresh private folder beside it.
    std::string pattern = usual + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return Win32ErrorFromErrno(errno);
    std::fprintf(stderr, "velmo: %s is not a private folder; recordings go to %s\n", usual.c_str(),
                 pattern.c_str());
    gFallbackFor = usual;
    gFallback = pattern;
    *folder = pattern + "/";
    return ERROR_SUCCESS;
}

unsigned NextRecordingCounter(unsigned counter) {
    const unsigned next = counter + 1;
    return next > 9999 || next < 1 ? 1 : next;
}

DWORD CreateRecordingTempFile(const std::string& base, const std::string& extension,
                              unsigned previousCounter, RecordingTempFile* file) {
    if (file == nullptr)
        return ERROR_INVALID_PARAMETER;
    *file = {};
    if (!ValidNamePart(base) || !ValidNamePart(extension))
        return ERROR_INVALID_NAME;
    std::string folder;
    DWORD rc = GetRecordingTempFolder(&folder);
    if (rc != ERROR_SUCCESS)
        return rc;
    unsigned counter = NextRecordingCounter(previousCounter);
    for (int tried = 0; tried < 9999; ++tried, counter = NextRecordingCounter(counter)) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04u", counter);
        const std::string path = folder + base + digits + extension;
        const int fd =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Held from the start: a recovery in another instance must
            // never take a recording that is just beginning.
            struct stat made {
            }, named{};
            const bool held = detail::HoldDescriptor(fd) && fstat(fd, &made) == 0 &&
                              lstat(path.c_str(), &named) == 0 && made.st_ino == named.st_ino &&
                              made.st_dev == named.st_dev;
            close(fd);
            if (!held) {
                detail::ReleaseHold(made.st_dev, made.st_ino);
                continue;  // a recovery removed it as empty meanwhile: try again
            }
            file->path = path;
            file->counter = counter;
            return ERROR_SUCCESS;
        }
        if (errno != EEXIST)
            return Win32ErrorFromErrno(errno);
    }
    return ERROR_FILE_EXISTS;
}

std::vector<std::string> RecordingFolders() {
    std::vector<std::string> folders;
    std::string usual;
    if (UsualFolder(&usual) != ERROR_SUCCESS)
        return folders;
    struct stat st {};
    if (lstat(usual.c_str(), &st) == 0 && IsPrivateFolder(st))
        folders.push_back(usual + "/");
    // Fallback folders of earlier runs: "<usual>.XXXXXX" beside it.
    const std::string parent = usual.substr(0, usual.rfind('/'));
    const std::string prefix = usual.substr(usual.rfind('/') + 1) + ".";
    DIR* dir = opendir(parent.c_str());
    if (dir == nullptr)
        return folders;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = parent + "/" + name;
        if (lstat(path.c_str(), &st) == 0 && IsPrivateFolder(st))
            folders.push_back(path + "/");
    }
    closedir(dir);
    return folders;
}

void RemoveEmptyFallbackFolder() {
    std::lock_guard<std::mutex> lock(gFolderMutex);
    // rmdir removes only an empty folder: one still holding a recording stays.
    if (!gFallback.empty() && rmdir(gFallback.c_str()) == 0) {
        gFallback.clear();
        gFallbackFor.clear();
    }
}

}  // namespace velmo::os
