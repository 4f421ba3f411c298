// Named shared-memory sections opened by a user of a section another
// process created: POSIX shared memory opened read-write, never created
// here, and mapped only when it is large enough.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "os/Win32Error.h"

namespace velmo::os {

// The POSIX object name of a Windows section name: the "Global\" or
// "Local\" namespace prefix dropped, every other '\' or '/' made '_', and a
// leading '/' ("Global\CMSHM016" → "/CMSHM016").
std::string SharedMemoryObjectName(std::string_view sectionName);

class SharedSection {
  public:
    SharedSection() = default;
    ~SharedSection();  // unmaps the view and closes the section
    SharedSection(const SharedSection&) = delete;
    SharedSection& operator=(const SharedSection&) = delete;

    // Opens the existing section `sectionName` for reading and writing.
    // Returns ERROR_SUCCESS, ERROR_FILE_NOT_FOUND when no such section
    // exists, ERROR_ACCESS_DENIED, or another mapped code. Reopening closes
    // what was held.
    [[nodiscard]] DWORD Open(std::string_view sectionName);

    // Maps `size` bytes from offset 0 for reading and writing. Returns
    // ERROR_SUCCESS, ERROR_INVALID_HANDLE when nothing is open,
    // ERROR_INVALID_PARAMETER for size 0, ERROR_ACCESS_DENIED when the
    // section is smaller than `size` (nothing is mapped then), or the mapped
    // code of the mmap error.
    [[nodiscard]] DWORD MapView(std::size_t size);

    // Unmaps the view; the section stays open.
    void UnmapView();
    // Unmaps and closes.
    void Close();

    [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
    void* View() const { return view_; }
    std::size_t ViewSize() const { return viewSize_; }

  private:
    int fd_ = -1;
    void* view_ = nullptr;
    std::size_t viewSize_ = 0;
};

}  // namespace velmo::os
