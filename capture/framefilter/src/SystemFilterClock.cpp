// The system's clocks for the frame filter: the monotonic clock for ticks and
// the performance counter, the local time zone for the date stamp.
#include <chrono>
#include <ctime>

#include "framefilter/IFilterClock.h"

namespace velmo {

namespace {

class SystemClock final : public IFilterClock {
  public:
    std::uint32_t TickCount() override {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        return static_cast<std::uint32_t>(ms.count());
    }
    std::int64_t PerformanceCounter() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::int64_t PerformanceFrequency() override { return 1000000000; }
    std::string LocalDate() override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &local);
        return text;
    }
};

}  // namespace

IFilterClock& SystemFilterClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace velmo
