// Asking for a block of a cold frame ahead of the work that reads it, where
// the work visits rows out of memory order and the processor's own prefetch
// does not follow. One load per page the block spans comes first: a prefetch
// hint may be dropped where its page is not in the TLB yet (measured on cold
// frames: hints alone did not help); then a hint for every 64-byte line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmo {

inline void FetchAhead(const std::uint8_t* begin, std::size_t bytes) {
    if (!begin || bytes == 0)
        return;
    unsigned sum = begin[bytes - 1];
    for (std::size_t k = 0; k < bytes; k += 4096)
        sum += begin[k];
    // Kept, so that the loads are not optimised away.
    asm volatile("" : : "r"(sum));
    for (std::size_t k = 0; k < bytes; k += 64)
        __builtin_prefetch(begin + k);
}

}  // namespace velmo
