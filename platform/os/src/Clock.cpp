// The system clock, the fast virtual clock and the process-wide current one.
#include "os/Clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

namespace velmo::os {

namespace {

// Supplies time through one process-wide Clock pointer, which the free functions at the end read
// on each call. SystemClock takes real time from CLOCK_MONOTONIC. FastClock keeps a count of
// virtual microseconds that moves only when a sleep, an explicit advance or an unsuccessful wait
// adds to it. ScopedClock swaps the pointer and puts the former one back.
SystemClock gSystemClock;
std::atomic<Clock*> gCurrentClock{&gSystemClock};

std::int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// One poll of fd for up to `milliseconds` of real time, resumed after
// signals with what is left of it.
[[nodiscard]] bool PollReadable(int fd, DWORD milliseconds) {
    const std::int64_t deadline = MonotonicNanoseconds() + std::int64_t{milliseconds} * 1000000LL;
    for (;;) {
        const std::int64_t left = deadline - MonotonicNanoseconds();
        // Rounded up so that poll does not wake early and spin on a timeout of 0: 2500000 ns left
        // gives 3 ms. A spent deadline gives 0, which still checks fd once.
        const int timeout = left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
        pollfd p{fd, POLLIN, 0};
        const int rc = poll(&p, 1, timeout);
        // poll also reports a hang-up or an error unasked, so true does not prove that data is
        // waiting.
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

}  // namespace

void SystemClock::Sleep(DWORD milliseconds) {
    timespec request{};
    request.tv_sec = milliseconds / 1000;
    // nanosleep rejects a tv_nsec of a full second or more, hence the split: 2500 ms becomes 2 s
    // and 500000000 ns.
    request.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

DWORD SystemClock::GetTickCount() {
    // The cast wraps to 0 after 4294967296 ms, about 49.7 days, so compare ticks by unsigned
    // subtraction.
    return static_cast<DWORD>(MonotonicNanoseconds() / 1000000LL);
}

std::int64_t SystemClock::QueryPerformanceCounter() {
    return MonotonicNanoseconds();
}

std::int64_t SystemClock::QueryPerformanceFrequency() {
    return 1000000000LL;
}

bool SystemClock::WaitReadable(int fd, DWORD milliseconds) {
    return PollReadable(fd, milliseconds);
}

FastClock::FastClock(DWORD startTicks) : startTicks_(startTicks) {}

void FastClock::Sleep(DWORD milliseconds) {
    sleeps_.fetch_add(1);
    Advance(milliseconds);
}

void FastClock::Advance(DWORD milliseconds) {
    // Widened before multiplying, since 5000000 ms is already 5000000000 microseconds, too many
    // for 32 bits.
    elapsedMicros_.fetch_add(static_cast<std::uint64_t>(milliseconds) * 1000u);
}

DWORD FastClock::GetTickCount() {
    return static_cast<DWORD>(startTicks_.load() + elapsedMicros_.load() / 1000u);
}

std::int64_t FastClock::QueryPerformanceCounter() {
    return static_cast<std::int64_t>(startTicks_.load() * 1000u + elapsedMicros_.load());
}

std::int64_t FastClock::QueryPerformanceFrequency() {
    return 1000000LL;
}

bool FastClock::WaitReadable(int fd, DWORD milliseconds) {
    // Real waiting is limited by realWaitBound_, not by the argument. With a bound of 10 and a
    // wait of 5000, an idle fd costs about 10 ms of real time, and the virtual clock then jumps by
    // 5000 ms. A readable fd leaves virtual time unchanged.
    if (PollReadable(fd, realWaitBound_.load()))
        return true;
    Advance(milliseconds);
    return false;
}

void FastClock::SetRealWaitBound(DWORD milliseconds) {
    realWaitBound_.store(milliseconds);
}

std::uint64_t FastClock::ElapsedMilliseconds() const {
    return elapsedMicros_.load() / 1000u;
}

std::uint64_t FastClock::SleepCount() const {
    return sleeps_.load();
}

Clock& CurrentClock() {
    return *gCurrentClock.load();
}

ScopedClock::ScopedClock(Clock& clock) : previous_(gCurrentClock.exchange(&clock)) {}

ScopedClock::~ScopedClock() {
    gCurrentClock.store(previous_);
}

void Sleep(DWORD milliseconds) {
    CurrentClock().Sleep(milliseconds);
}
DWORD GetTickCount() {
    return CurrentClock().GetTickCount();
}
std::int64_t QueryPerformanceCounter() {
    return CurrentClock().QueryPerformanceCounter();
}
std::int64_t QueryPerformanceFrequency() {
    return CurrentClock().QueryPerformanceFrequency();
}

}  // namespace velmo::os
