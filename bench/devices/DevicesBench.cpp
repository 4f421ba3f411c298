// The simulated camera's cost per frame at the capture sizes, in YUY2 and
// RGB24: a frame of the moving scene ("frame"), and a frame right after a
// picture setting changed, which rebuilds the static scene ("after_change").
// Each is timed beside a memcpy of the same frame in the same iterations and
// reported as a ratio to it ("x_memcpy").
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <devices/SimulatedDevices.h>
#include <devices/VideoDevice.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using velmo::BYTE;
using namespace velmo::devices;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The static is initialised once and shared by all cases, so a camera that could not be set up
// stays null for the whole process and each case then skips with an error.
std::shared_ptr<IVideoCapture> Camera() {
    static std::shared_ptr<IVideoCapture> capture = [] {
        std::shared_ptr<IVideoCapture> c;
        if (velmo::FAILED(SimConfigure("3f1c:c5a1")))
            return c;
        // Ends at the first simulated device that binds; if none does, c stays null.
        for (auto& dev : EnumerateVideoInputDevices())
            if (dev->IsSimulated() && dev->Bind(&c) == velmo::S_OK)
                break;
        return c;
    }();
    return capture;
}

void Run(benchmark::State& state, bool changeSettings) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const auto pf = state.range(2) ? PixelFormat::Rgb24 : PixelFormat::Yuy2;
    // In units of 100 ns, so 333333 is 33.3 ms (about 30 frames a second), 1250000 is 125 ms (8)
    // and 2000000 is 200 ms (5): the larger sizes get longer intervals.
    const velmo::REFERENCE_TIME interval = w >= 1600 ? 2000000 : w >= 1280 ? 1250000 : 333333;
    const VideoFormat f{w, h, interval, pf};
    auto cam = Camera();
    if (!cam) {
        state.SkipWithError("no simulated camera");
        return;
    }
    std::vector<BYTE> frame(f.SampleSize()), src(f.SampleSize(), 1), dst(f.SampleSize());
    // Frame 0 is rendered outside the timed loop, so that first-use preparation is not counted.
    if (velmo::FAILED(SimRenderFrame(0, f, 0, frame.data(), frame.size()))) {  // prepare once
        state.SkipWithError("the simulated camera renders no frame");
        return;
    }
    double work = 0, copy = 0;
    std::uint64_t counter = 0;
    long brightness = 0;
    for (auto _ : state) {
        if (changeSettings) {
            // Alternates 1, 0, 1, so each iteration sets a value different from the last. The call
            // to Set comes before t0 and is not timed; only the render that follows it is.
            brightness = brightness == 0 ? 1 : 0;
            if (velmo::FAILED(
                    cam->ProcAmp()->Set(kProcAmpBrightness, brightness, kPropertyFlagsManual))) {
                state.SkipWithError("the brightness cannot be set");
                break;
            }
        }
        auto t0 = Clock::now();
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        // The counter starts at 1 here, as frame 0 was the preparation, and advances each time so
        // the scene moves.
        const velmo::HRESULT rendered = SimRenderFrame(0, f, ++counter, frame.data(), frame.size());
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        copy += Seconds(t0, t1);
        work += Seconds(t1, t2);
        // The render alone is the reported time; the copy only feeds the ratio.
        state.SetIterationTime(Seconds(t1, t2));
        if (velmo::FAILED(rendered)) {
            state.SkipWithError("the simulated camera renders no frame");
            break;
        }
    }
    // A ratio of sums, not a mean of ratios: 0.6 s of rendering against 0.1 s of copying gives 6.
    state.counters["x_memcpy"] = copy > 0 ? work / copy : 0;
    state.counters["frame_ms"] = 1000.0 * work / static_cast<double>(state.iterations());
    // The time one frame may take at this interval, to set beside frame_ms: 333333 / 10000 gives
    // 33.3 ms.
    state.counters["frame_time_ms"] = static_cast<double>(interval) / 10000.0;
}

void BM_SimFrame(benchmark::State& state) {
    Run(state, false);
}
void BM_SimFrameAfterChange(benchmark::State& state) {
    Run(state, true);
}

// The order of Args must match the range indices Run reads: width, height, then 1 for RGB24.
// Manual time is needed because Run sets each iteration's time itself.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int pf : {0, 1})
        for (auto [w, h] : {std::pair{640, 480}, {1280, 960}, {1600, 1200}})
            b->Args({w, h, pf});
    b->ArgNames({"w", "h", "rgb"})->UseManualTime();
}

BENCHMARK(BM_SimFrame)->Apply(Sizes);
// With a fixed, even count the toggling ends on brightness 0.
BENCHMARK(BM_SimFrameAfterChange)->Apply(Sizes)->Iterations(10);

}  // namespace

VELMO_BENCHMARK_MAIN(
    "The simulated camera's cost per frame at the capture sizes, in YUY2 and\n"
    "RGB24, each beside a memcpy of the same frame (x_memcpy).")
