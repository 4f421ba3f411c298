/*
 * Maps whole pages from the system and places the buffer so that its end meets an inaccessible
 * page; the space in front holds a pattern that Untouched() compares later.
 */
#include "testsupport/GuardedBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace velmo::testsupport {

namespace {
constexpr std::uint8_t kGuard = 0xA5;
}

GuardedBuffer::GuardedBuffer(std::size_t size) : size_(size) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes give a body of 8192 and 0 bytes
    // give none.
    const std::size_t body = (size + page - 1) / page * page;
    // One page of guard bytes, the buffer's pages, one page never mapped in.
    mapped_ = page + body + page;
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    base_ = static_cast<std::uint8_t*>(p);
    if (mprotect(base_ + page + body, page, PROT_NONE) != 0) {
        munmap(base_, mapped_);
        throw std::bad_alloc();
    }
    // The slack of the rounding lies in front of the buffer and serves as guard too: 5000 bytes
    // leave 4096 + 3192 guard bytes.
    data_ = base_ + page + body - size;
    std::memset(base_, kGuard, static_cast<std::size_t>(data_ - base_));
}

GuardedBuffer::GuardedBuffer(const std::vector<std::uint8_t>& bytes) : GuardedBuffer(bytes.size()) {
    if (!bytes.empty())
        std::memcpy(data_, bytes.data(), bytes.size());
}

GuardedBuffer::~GuardedBuffer() {
    munmap(base_, mapped_);
}

bool GuardedBuffer::Untouched() const {
    for (const std::uint8_t* p = base_; p < data_; ++p)
        if (*p != kGuard)
            return false;
    return true;
}

}  // namespace velmo::testsupport
