// The fast clock and the replaceable current clock.
#include "os/Clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace velmo::os {
namespace {

// Checks that time read through the free functions comes from whichever clock is current, and that
// a fast clock adds up sleeps instead of waiting. A scoped clock redirects those functions until
// its block ends; other tests call a clock object directly and leave the current one alone.
TEST(ClockTest, FastClockSleepsInVirtualTime) {
    FastClock clock(1000);
    ScopedClock scoped(clock);
    const DWORD start = GetTickCount();
    const std::int64_t counter = QueryPerformanceCounter();
    Sleep(5000);
    for (int i = 0; i < 9; ++i)
        Sleep(1000);
    // One sleep of 5000 and nine of 1000 give 14000 ms over ten calls.
    EXPECT_EQ(GetTickCount() - start, 14000u);
    EXPECT_EQ(clock.ElapsedMilliseconds(), 14000u);
    EXPECT_EQ(clock.SleepCount(), 10u);
    // Frequency / 1000 is the counter's ticks per millisecond, so the quotient is in milliseconds.
    EXPECT_EQ((QueryPerformanceCounter() - counter) / (QueryPerformanceFrequency() / 1000), 14000);
    clock.Advance(1);
    EXPECT_EQ(GetTickCount() - start, 14001u);
}

TEST(ClockTest, TickCountWrapsAndUnsignedDifferencesStillWork) {
    FastClock clock(0xFFFFFF00u);
    const DWORD before = clock.GetTickCount();
    clock.Sleep(0x200);
    const DWORD after = clock.GetTickCount();
    EXPECT_LT(after, before);
    // 0xFFFFFF00 + 0x200 wraps to 0x100, yet the 32-bit subtraction still gives 0x200.
    EXPECT_EQ(after - before, 0x200u);
    // The performance counter does not wrap.
    EXPECT_GT(clock.QueryPerformanceCounter(), static_cast<std::int64_t>(0xFFFFFF00u) * 1000);
}

TEST(ClockTest, ScopedClocksNestAndRestore) {
    Clock* system = &CurrentClock();
    FastClock outer, inner;
    {
        ScopedClock a(outer);
        EXPECT_EQ(&CurrentClock(), &outer);
        {
            ScopedClock b(inner);
            EXPECT_EQ(&CurrentClock(), &inner);
        }
        // The inner scope puts back the clock it found, not the system one.
        EXPECT_EQ(&CurrentClock(), &outer);
    }
    EXPECT_EQ(&CurrentClock(), system);
}

TEST(ClockTest, FastClockIsSafeAcrossThreads) {
    FastClock clock;
    std::thread a([&] {
        for (int i = 0; i < 1000; ++i)
            clock.Sleep(1);
    });
    std::thread b([&] {
        for (int i = 0; i < 1000; ++i)
            clock.Sleep(2);
    });
    a.join();
    b.join();
    // 1000 x 1 + 1000 x 2; an update lost between the threads would leave less.
    EXPECT_EQ(clock.ElapsedMilliseconds(), 3000u);
}

TEST(ClockTest, SystemClockMovesForward) {
    SystemClock clock;
    EXPECT_EQ(clock.QueryPerformanceFrequency(), 1000000000);
    const std::int64_t a = clock.QueryPerformanceCounter();
    clock.Sleep(1);
    EXPECT_GT(clock.QueryPerformanceCounter(), a);
}

}  // namespace
}  // namespace velmo::os
