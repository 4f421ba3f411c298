// Attaching to the shared frame sections "Global\CMSHM016" ... "Global\CMSHM001"
// that a component outside the suite creates, on POSIX shared memory.
#pragma once

#include <cstddef>
#include <string>

struct _FileMapping;

namespace velmo::camctl {

constexpr int kSectionCount = 16;
constexpr std::size_t kFileMappingSize = 1600u * 1200u * 6u + 36u;  // 11,520,036 bytes
constexpr const char* kShmPrefixVariable = "VELMO_SHM_PREFIX";

// "Global\CMSHM%03d" for n. Returns "" for n outside 0-999.
std::string SectionName(int n);

// The shared memory object of a section name: "/" + $VELMO_SHM_PREFIX + name,
// with '\' and '/' turned into '_' ("Global\CMSHM003" -> "/Global_CMSHM003").
std::string ShmObjectName(const std::string& sectionName);

// The attach walk from n = 16 down to 1. Returns false with *view null when no
// section can be mapped whole; section and view must not be null.
[[nodiscard]] bool MapOpen(void** section, _FileMapping** view);

// Detaches what MapOpen handed out; foreign references are left untouched.
void MapClose(void** section, _FileMapping** view);

}  // namespace velmo::camctl
