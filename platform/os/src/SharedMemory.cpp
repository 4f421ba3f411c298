// Named sections on POSIX shared memory, opened but never created here.
#include "os/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmo::os {

std::string SharedMemoryObjectName(std::string_view sectionName) {
    for (std::string_view prefix : {std::string_view("Global\\"), std::string_view("Local\\")}) {
        if (sectionName.size() >= prefix.size() && sectionName.substr(0, prefix.size()) == prefix) {
            sectionName.remove_prefix(prefix.size());
            break;
        }
    }
    std::string name = "/";
    for (char c : sectionName)
        name += (c == '\\' || c == '/') ? '_' : c;
    return name;
}

SharedSection::~SharedSection() {
    Close();
}

DWORD SharedSection::Open(std::string_view sectionName) {
    Close();
    if (sectionName.empty())
        return ERROR_INVALID_PARAMETER;
    const std::string name = SharedMemoryObjectName(sectionName);
    // No O_CREAT: the section belongs to whoever made it; a missing one is
    // a failure, never an empty new one.
    const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return Win32ErrorFromErrno(errno);
    fd_ = fd;
    return ERROR_SUCCESS;
}

DWORD SharedSection::MapView(std::size_t size) {
    if (fd_ < 0)
        return ERROR_INVALID_HANDLE;
    if (size == 0)
        return ERROR_INVALID_PARAMETER;
    UnmapView();
    struct stat st {};
    if (fstat(fd_, &st) != 0)
        return Win32ErrorFromErrno(errno);
    // Touching a mapped page beyond the object's end raises SIGBUS, so a
    // section smaller than asked for is refused before anything is mapped.
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) < size)
        return ERROR_ACCESS_DENIED;
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED)
        return Win32ErrorFromErrno(errno);
    view_ = view;
    viewSize_ = size;
    return ERROR_SUCCESS;
}

void SharedSection::UnmapView() {
    if (view_ != nullptr) {
        munmap(view_, viewSize_);
        view_ = nullptr;
        viewSize_ = 0;
    }
}

void SharedSection::Close() {
    UnmapView();
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

}  // namespace velmo::os
