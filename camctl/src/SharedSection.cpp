// Shared frame sections on shm_open and mmap. Only sections that hold a whole
// view are attached; a smaller object is a failed attempt, never a short map.
#include "SharedSection.h"

#include <camctl/camctl.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

static_assert(sizeof(_FileMapping) == velmo::camctl::kFileMappingSize);

namespace velmo::camctl {
namespace {

struct SectionHandle {
    int fd = -1;
};

// Handles and views handed out and not yet closed, so that a foreign or
// already closed reference is recognised instead of being used.
std::mutex liveMutex;
std::set<void*> liveSections;
std::set<void*> liveViews;

constexpr std::uint32_t kAttachedBit = 0x2;
constexpr std::uint32_t kClearedOnAttachBit = 0x8;

}  // namespace

std::string SectionName(int n) {
    if (n < 0 || n > 999)
        return {};
    char name[32];
    std::snprintf(name, sizeof name, "Global\\CMSHM%03d", n);
    return name;
}

std::string ShmObjectName(const std::string& sectionName) {
    const char* prefix = std::getenv(kShmPrefixVariable);
    std::string name = "/";
    name += prefix != nullptr ? prefix : "";
    name += sectionName;
    for (std::size_t i = 1; i < name.size(); ++i)
        if (name[i] == '\\' || name[i] == '/')
            name[i] = '_';
    return name;
}

bool MapOpen(void** section, _FileMapping** view) {
    *view = nullptr;
    *section = nullptr;
    for (int n = kSectionCount; n >= 1; --n) {
        int fd = shm_open(ShmObjectName(SectionName(n)).c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0)
            continue;
        struct stat st {};
        if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kFileMappingSize)) {
            close(fd);
            continue;
        }
        void* address = mmap(nullptr, kFileMappingSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (address == MAP_FAILED) {
            close(fd);
            continue;
        }
        auto* mapping = static_cast<_FileMapping*>(address);
        mapping->Header[0] = (mapping->Header[0] | kAttachedBit) & ~kClearedOnAttachBit;
        mapping->Header[1] = 100;
        mapping->Header[2] = 0;
        mapping->Header[3] = 0;
        auto* handle = new SectionHandle{fd};
        {
            std::lock_guard<std::mutex> lock(liveMutex);
            liveSections.insert(handle);
            liveViews.insert(address);
        }
        *section = handle;
        *view = mapping;
        return true;
    }
    return false;
}

void MapClose(void** section, _FileMapping** view) {
    std::lock_guard<std::mutex> lock(liveMutex);
    if (view != nullptr && *view != nullptr && liveViews.erase(*view) == 1) {
        (*view)->Header[0] &= ~kAttachedBit;
        munmap(*view, kFileMappingSize);
        *view = nullptr;
    }
    if (section != nullptr && *section != nullptr && liveSections.erase(*section) == 1) {
        auto* handle = static_cast<SectionHandle*>(*section);
        close(handle->fd);
        delete handle;
        *section = nullptr;
    }
}

}  // namespace velmo::camctl
