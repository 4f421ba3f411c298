// Frame filter benchmarks at the capture sizes. Every case also times a
// memcpy of a frame of the same size in the same run and reports its cost as
// a ratio to it ("x_memcpy"); the still conversion is also set against
// libyuv's YUY2ToARGB ("x_libyuv") and checked byte for byte against the
// per-pixel formula ("bit_exact").
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "framefilter/MyTransFilter.h"
#include "framefilter/PixelKernels.h"

namespace {

using Clock = std::chrono::steady_clock;
using velmo::BYTE;

const int kSizes[][2] = {{640, 480}, {1280, 960}, {1600, 1200}};

// A camera-like YUY2 frame: smooth gradients with a little noise.
std::vector<BYTE> TestFrame(int w, int h) {
    std::vector<BYTE> f(static_cast<size_t>(w) * h * 2);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            BYTE* g = &f[2 * (static_cast<size_t>(y) * w + x)];
            g[0] = static_cast<BYTE>((x + y) / 8 + rng() % 8);
            g[1] = static_cast<BYTE>(64 + x * 128 / w);
            g[2] = static_cast<BYTE>((x + 1 + y) / 8 + rng() % 8);
            g[3] = static_cast<BYTE>(64 + y * 128 / h);
        }
    return f;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Times work() in steady state, then a memcpy of an n-byte frame the same
// number of times (up to 2000) in the same run, and reports the work's time
// and its ratio to the copy. Both phases run on warm caches; interleaving
// them would let each evict the other's frame and measure the cache instead.
template <typename Work>
void RunAgainstMemcpy(benchmark::State& state, size_t n, Work&& work) {
    std::vector<BYTE> src(n, 1), dst(n);
    double workTotal = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        work();
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        workTotal += Seconds(t0, t1);
        state.SetIterationTime(Seconds(t0, t1));
    }
    const std::int64_t copies =
        std::min<std::int64_t>(std::max<std::int64_t>(state.iterations(), 10), 2000);
    std::memcpy(dst.data(), src.data(), n);
    auto c0 = Clock::now();
    for (std::int64_t i = 0; i < copies; ++i) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::ClobberMemory();
    }
    const double copy = Seconds(c0, Clock::now()) / static_cast<double>(copies);
    const double perWork =
        workTotal / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["x_memcpy"] = copy > 0 ? perWork / copy : 0;
    state.counters["memcpy_us"] = copy * 1e6;
    // A camera frame arrives cold: the same copy from frames spread over
    // more memory than the last-level cache holds.
    const size_t spread = std::max<size_t>(2, (size_t{96} << 20) / n);
    std::vector<BYTE> pool(spread * n, 1);
    auto k0 = Clock::now();
    for (size_t i = 0; i < spread; ++i) {
        std::memcpy(dst.data(), pool.data() + i * n, n);
        benchmark::ClobberMemory();
    }
    const double cold = Seconds(k0, Clock::now()) / static_cast<double>(spread);
    state.counters["x_memcpy_cold"] = cold > 0 ? perWork / cold : 0;
}

void SetSize(benchmark::State& state, int* w, int* h) {
    *w = static_cast<int>(state.range(0));
    *h = static_cast<int>(state.range(1));
    state.SetLabel(std::to_string(*w) + "x" + std::to_string(*h));
}

// A filter connected to YUY2 at w x h.
struct Rig {
    velmo::MyTransFilter filter;
    std::vector<BYTE> frame;
    Rig(int w, int h) : frame(TestFrame(w, h)) {
        velmo::AM_MEDIA_TYPE mt;
        mt.majortype = velmo::MEDIATYPE_Video;
        mt.subtype = velmo::MEDIASUBTYPE_YUY2;
        mt.formattype = velmo::FORMAT_VideoInfo;
        velmo::VIDEOINFOHEADER vih;
        vih.bmiHeader.biWidth = w;
        vih.bmiHeader.biHeight = h;
        vih.bmiHeader.biBitCount = 16;
        vih.bmiHeader.biCompression = velmo::FOURCC_YUY2;
        mt.format.resize(sizeof vih);
        std::memcpy(mt.format.data(), &vih, sizeof vih);
        filter.SetFrameSize(w, h);
        filter.CheckInputType(&mt);
    }
    void Transform() {
        velmo::MemorySample sample(frame.data(), static_cast<velmo::LONG>(frame.size()));
        sample.SetTime(ticks_, ticks_ + 333333);
        sample.SetMediaTime(ticks_ / 333333, ticks_ / 333333 + 1);
        ticks_ += 333333;
        filter.Transform(&sample);
    }
    void Zoom(int percent) {
        const int w = filter.FrameWidth(), h = filter.FrameHeight();
        int x = 0, y = 0;
        velmo::CentredZoomOffset(w, h, percent, &x, &y);
        const auto table = velmo::BuildZoomTable(w, h, percent, x, y);
        filter.SetZoom(percent, table.data(), static_cast<int>(table.size() * 4));
    }

  private:
    velmo::REFERENCE_TIME ticks_ = 0;
};

// The filter's zoom step: a 200 % window as the settings window builds it.
void BM_Zoom(benchmark::State& state) {
    int w, h;
    SetSize(state, &w, &h);
    Rig rig(w, h);
    rig.Zoom(200);
    rig.Transform();  // works out the plan once per table
    RunAgainstMemcpy(state, rig.frame.size(), [&] { rig.Transform(); });
}

// The zoom kernel on a table it cannot simplify: every entry read per frame.
void BM_ZoomGenericTable(benchmark::State& state) {
    int w, h;
    SetSize(state, &w, &h);
    std::vector<BYTE> frame = TestFrame(w, h), scratch(frame.size());
    int x = 0, y = 0;
    velmo::CentredZoomOffset(w, h, 200, &x, &y);
    auto table = velmo::BuildZoomTable(w, h, 200, x, y);
    std::swap(table[1], table[table.size() / 2]);
    RunAgainstMemcpy(state, frame.size(), [&] {
        velmo::ZoomYuy2(frame.data(), scratch.data(), frame.size(), table.data());
    });
}

// Transform with only the given switches on, after a first frame has
// rendered the texts: the steady per-frame cost.
void TransformCase(benchmark::State& state, bool date, bool time, bool mix, bool debug, bool still,
                   int zoom) {
    int w, h;
    SetSize(state, &w, &h);
    Rig rig(w, h);
    rig.filter.SetDateStampEnabled(date);
    rig.filter.SetTimeStampEnabled(time);
    rig.filter.SetStreamDebug(debug);
    rig.filter.SetStillByFilter(still);
    rig.filter.SetMotionEnabled(still);
    if (mix)
        rig.filter.SetMixText("Audio Only");
    if (zoom != 100)
        rig.Zoom(zoom);
    rig.filter.SetElapsedTime(0, 12, 34);
    rig.Transform();
    RunAgainstMemcpy(state, rig.frame.size(), [&] { rig.Transform(); });
}

void BM_Stamps(benchmark::State& s) {
    TransformCase(s, true, true, false, false, false, 100);
}
void BM_MixText(benchmark::State& s) {
    TransformCase(s, false, false, true, false, false, 100);
}
void BM_StampsAndMixText(benchmark::State& s) {
    TransformCase(s, true, true, true, false, false, 100);
}
void BM_Overlay(benchmark::State& s) {
    TransformCase(s, false, false, false, true, false, 100);
}
void BM_TransformAllOn(benchmark::State& s) {
    TransformCase(s, true, true, true, true, true, 200);
}

// The per-pixel formula, for the bit-exact check.
bool MatchesFormula(const std::vector<BYTE>& yuy2, const std::vector<BYTE>& bgr) {
    for (size_t p = 0; p < yuy2.size() / 2; ++p) {
        const BYTE* g = &yuy2[(p / 2) * 4];
        const float fy = g[p % 2 ? 2 : 0];
        const float u = static_cast<float>(g[1] - 128), v = static_cast<float>(g[3] - 128);
        const float c[3] = {fy + 1.6f * u, fy - 0.9f * v - 0.5f * u, fy + 1.5f * v};
        for (int k = 0; k < 3; ++k) {
            float x = c[k] < 0 ? 0 : c[k] > 255 ? 255 : c[k];
            if (bgr[3 * p + k] != static_cast<BYTE>(static_cast<int>(x)))
                return false;
        }
    }
    return true;
}

void BM_StillConversion(benchmark::State& state) {
    int w, h;
    SetSize(state, &w, &h);
    const std::vector<BYTE> frame = TestFrame(w, h);
    std::vector<BYTE> bgr(static_cast<size_t>(w) * h * 3), argb(static_cast<size_t>(w) * h * 4);
    double ours = 0, theirs = 0;
    RunAgainstMemcpy(state, frame.size(), [&] {
        auto t0 = Clock::now();
        libyuv::YUY2ToARGB(frame.data(), w * 2, argb.data(), w * 4, w, h);
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        velmo::Yuy2ToBgr(frame.data(), bgr.data(), static_cast<size_t>(w) * h);
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        theirs += Seconds(t0, t1);
        ours += Seconds(t1, t2);
    });
    // The timed work included libyuv's run; report our conversion alone.
    state.counters["x_memcpy"] = state.counters["x_memcpy"] * (ours / (ours + theirs));
    state.counters["x_libyuv"] = theirs > 0 ? ours / theirs : 0;
    state.counters["bit_exact"] = MatchesFormula(frame, bgr) ? 1 : 0;
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const auto& s : kSizes)
        b->Args({s[0], s[1]});
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Zoom)->Apply(Sizes);
BENCHMARK(BM_ZoomGenericTable)->Apply(Sizes);
BENCHMARK(BM_Stamps)->Apply(Sizes);
BENCHMARK(BM_MixText)->Apply(Sizes);
BENCHMARK(BM_StampsAndMixText)->Apply(Sizes);
BENCHMARK(BM_StillConversion)->Apply(Sizes);
BENCHMARK(BM_Overlay)->Apply(Sizes);
BENCHMARK(BM_TransformAllOn)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
