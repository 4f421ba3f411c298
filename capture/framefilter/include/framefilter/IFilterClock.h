// The clocks the frame filter reads: the millisecond tick count behind the
// elapsed-time stamp, the high-resolution counter of the timing overlay, and
// the local date of the date stamp. Tests give the filter a fixed clock.
#pragma once

#include <cstdint>
#include <string>

namespace velmo {

class IFilterClock {
  public:
    virtual ~IFilterClock() = default;
    // Milliseconds since an arbitrary origin, wrapping at 2^32.
    virtual std::uint32_t TickCount() = 0;
    // High-resolution counter and its counts per second (never 0).
    virtual std::int64_t PerformanceCounter() = 0;
    virtual std::int64_t PerformanceFrequency() = 0;
    // Today's local date as "yyyy-mm-dd".
    virtual std::string LocalDate() = 0;
};

// The system's clocks (monotonic counters, local time zone).
IFilterClock& SystemFilterClock();

}  // namespace velmo
