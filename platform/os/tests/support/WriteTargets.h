// The kinds of thing a writer may find at its target, made for the tests of
// every writer (the file writer, the reg tool's export, kamview-capture).
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmo::os::test {

// The names in a folder, sorted: to see that a writer left nothing beside
// its target.
inline std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

enum class WriteTarget { kMissing, kRegular, kSymlink, kFifo, kDevice, kFolder, kNoFolder };

inline const char* WriteTargetName(WriteTarget kind) {
    switch (kind) {
        case WriteTarget::kMissing:
            return "missing name";
        case WriteTarget::kRegular:
            return "regular file";
        case WriteTarget::kSymlink:
            return "symbolic link";
        case WriteTarget::kFifo:
            return "FIFO";
        case WriteTarget::kDevice:
            return "device node";
        case WriteTarget::kFolder:
            return "folder";
        case WriteTarget::kNoFolder:
            return "name in a missing folder";
    }
    return "?";
}

// Makes `kind` at `path`: a regular file holds "old" with mode 0640, a link
// points at `linkTo`, a device node has the null device's numbers. Nothing
// is made for kMissing and kNoFolder (the caller names a path in a missing
// folder). False where this machine cannot make it: a device node needs
// CAP_MKNOD.
inline bool MakeWriteTarget(WriteTarget kind, const std::string& path, const std::string& linkTo) {
    switch (kind) {
        case WriteTarget::kMissing:
        case WriteTarget::kNoFolder:
            return true;
        case WriteTarget::kRegular:
            std::ofstream(path, std::ios::binary) << "old";
            return chmod(path.c_str(), 0640) == 0;
        case WriteTarget::kSymlink:
            return symlink(linkTo.c_str(), path.c_str()) == 0;
        case WriteTarget::kFifo:
            return mkfifo(path.c_str(), 0600) == 0;
        case WriteTarget::kDevice:
            return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        case WriteTarget::kFolder:
            return mkdir(path.c_str(), 0700) == 0;
    }
    return false;
}

// The file type a refused target still has afterwards.
inline mode_t WriteTargetType(WriteTarget kind) {
    switch (kind) {
        case WriteTarget::kSymlink:
            return S_IFLNK;
        case WriteTarget::kFifo:
            return S_IFIFO;
        case WriteTarget::kDevice:
            return S_IFCHR;
        case WriteTarget::kFolder:
            return S_IFDIR;
        default:
            return S_IFREG;
    }
}

}  // namespace velmo::os::test
