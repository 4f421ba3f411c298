// Time as a service: Sleep, the 32-bit millisecond tick count (which wraps
// after 49.7 days) and the performance counter with its frequency. Every
// caller goes through the process-wide current clock, which tests replace
// with a FastClock whose Sleep advances virtual time at once.
#pragma once

#include <atomic>
#include <cstdint>

#include <velmo/WinTypes.h>

namespace velmo::os {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual void Sleep(DWORD milliseconds) = 0;
    [[nodiscard]] virtual DWORD GetTickCount() = 0;
    virtual std::int64_t QueryPerformanceCounter() = 0;
    virtual std::int64_t QueryPerformanceFrequency() = 0;
    // Waits until the descriptor is readable (data, end of file or hang-up),
    // at most `milliseconds` of this clock's time. True when it is readable.
    [[nodiscard]] virtual bool WaitReadable(int fd, DWORD milliseconds) = 0;
};

// The real clock: monotonic time, nanosleep that resumes after signals.
class SystemClock : public Clock {
  public:
    void Sleep(DWORD milliseconds) override;
    [[nodiscard]] DWORD GetTickCount() override;        // ms since boot, truncated to 32 bits
    std::int64_t QueryPerformanceCounter() override;    // ns of CLOCK_MONOTONIC
    std::int64_t QueryPerformanceFrequency() override;  // 1,000,000,000
    [[nodiscard]] bool WaitReadable(int fd,
                                    DWORD milliseconds) override;  // poll, resumed after signals
};

// Virtual time for tests: Sleep returns at once after advancing the time,
// so seconds-long waits take no time. Thread-safe.
class FastClock : public Clock {
  public:
    // `startTicks` lets a test start just before the tick count wraps.
    explicit FastClock(DWORD startTicks = 0);
    void Sleep(DWORD milliseconds) override;
    [[nodiscard]] DWORD GetTickCount() override;
    std::int64_t QueryPerformanceCounter() override;    // virtual µs
    std::int64_t QueryPerformanceFrequency() override;  // 1,000,000
    // Looks at the descriptor for up to the real-time bound set below (none
    // unless set): readable within it gives true with no virtual time
    // passed; otherwise the whole wait passes at once in virtual time.
    [[nodiscard]] bool WaitReadable(int fd, DWORD milliseconds) override;
    // The real time WaitReadable gives an event that is bound to come (a
    // started program ending), so a test sees it in no virtual time.
    void SetRealWaitBound(DWORD milliseconds);
    // Moves virtual time on without a Sleep.
    void Advance(DWORD milliseconds);
    // Total virtual milliseconds slept or advanced since construction.
    std::uint64_t ElapsedMilliseconds() const;
    // Number of Sleep calls.
    std::uint64_t SleepCount() const;

  private:
    std::atomic<std::uint64_t> startTicks_;
    std::atomic<std::uint64_t> elapsedMicros_{0};
    std::atomic<std::uint64_t> sleeps_{0};
    std::atomic<DWORD> realWaitBound_{0};
};

// The process-wide clock (a SystemClock unless replaced).
Clock& CurrentClock();

// Replaces the current clock for the life of the object; nests.
class ScopedClock {
  public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

  private:
    Clock* previous_;
};

// Shorthands for the current clock.
void Sleep(DWORD milliseconds);
[[nodiscard]] DWORD GetTickCount();
std::int64_t QueryPerformanceCounter();
std::int64_t QueryPerformanceFrequency();

}  // namespace velmo::os
