// Frame filter benchmarks at the capture sizes, each case timed against a
// memcpy of a frame of the same size in the same loop, step by step, so that
// both see the same machine at the same moment.
//
// Cold cases (the ones that count): frames rotate over a pool several times
// the size of the last-level cache, so every frame the work sees comes from
// main memory, as a camera frame does. The memcpy of the pair copies another
// cold frame of the pool into one destination buffer (a consumer's own
// buffer, which stays in cache): the fastest copy a cold frame allows.
// Counters: x_memcpy = work time / memcpy time over the whole run.
//
// Warm cases (labelled "warm"): the same frame every step and a memcpy
// between two frames that stay in cache; they show the arithmetic alone.
//
// The still is taken through the product's own calls and set against libyuv
// making the same output, a 24-bit blue-green-red frame with its rows
// bottom-up, row by row through an ARGB row (YUY2ToARGB, then ARGBToRGB24):
// x_libyuv. Our output is checked byte for byte against the per-pixel
// formula (bit_exact).
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framefilter/MyTransFilter.h"
#include "framefilter/PixelKernels.h"

namespace {

using Clock = std::chrono::steady_clock;
using velmo::BYTE;

const int kSizes[][2] = {{640, 480}, {1280, 960}, {1600, 1200}};

// Four times this machine's 32 MiB last-level cache: a frame comes round
// again only after the cache has been refilled several times over.
constexpr size_t kPoolBytes = size_t{128} << 20;

// A camera-like YUY2 frame: smooth gradients with a little noise.
std::vector<BYTE> TestFrame(int w, int h, unsigned seed = 7) {
    std::vector<BYTE> f(static_cast<size_t>(w) * h * 2);
    std::mt19937 rng(seed);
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

// Frames of n bytes, each at its own page-aligned place in one large block.
class FramePool {
  public:
    FramePool(size_t n, size_t count, const std::vector<BYTE>& content)
        : stride_((n + 4095) & ~size_t{4095}), count_(count), block_(stride_ * count + 4096) {
        base_ = block_.data() + (4096 - reinterpret_cast<std::uintptr_t>(block_.data()) % 4096);
        for (size_t i = 0; i < count_; ++i)
            std::memcpy(Frame(i), content.data(), std::min(n, content.size()));
    }
    BYTE* Frame(size_t i) { return base_ + (i % count_) * stride_; }
    size_t Count() const { return count_; }

  private:
    size_t stride_, count_;
    std::vector<BYTE> block_;
    BYTE* base_;
};

size_t ColdCount(size_t n) {
    return std::max<size_t>(8, kPoolBytes / n);
}

void SetSize(benchmark::State& state, int* w, int* h, const char* label = nullptr) {
    *w = static_cast<int>(state.range(0));
    *h = static_cast<int>(state.range(1));
    std::string text = std::to_string(*w) + "x" + std::to_string(*h);
    if (label)
        text += std::string(" ") + label;
    state.SetLabel(text);
}

// Times work(frame) and, in the same step, a memcpy of n bytes from another
// frame into dst; frames(k) gives step k's two frames. Manual time is the
// work's; x_memcpy its ratio to the copies over the run.
template <typename Frames, typename Work>
void TimedPairs(benchmark::State& state, size_t n, BYTE* dst, Frames&& frames, Work&& work) {
    double workTotal = 0, copyTotal = 0;
    size_t k = 0;
    for (auto _ : state) {
        const auto [frame, other] = frames(k++);
        const auto t0 = Clock::now();
        work(frame);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(dst, other, n);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        workTotal += Seconds(t0, t1);
        copyTotal += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["x_memcpy"] = copyTotal > 0 ? workTotal / copyTotal : 0;
    const double steps = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["memcpy_us"] = copyTotal / steps * 1e6;
}

// Cold: the pool's frames in turn, each copy from a frame half the pool away
// (so also cold) into one destination.
template <typename Work>
void Interleaved(benchmark::State& state, FramePool& pool, size_t n, BYTE* memcpyDst, Work&& work) {
    const size_t half = pool.Count() / 2;
    TimedPairs(
        state, n, memcpyDst,
        [&](size_t k) {
            return std::pair{pool.Frame(k), pool.Frame(k + half)};
        },
        work);
}

// Warm: one frame, and a memcpy between two cache-resident frames.
template <typename Work>
void WarmInterleaved(benchmark::State& state, BYTE* frame, size_t n, Work&& work) {
    std::vector<BYTE> src(frame, frame + n), dst(n);
    TimedPairs(
        state, n, dst.data(),
        [&](size_t) {
            return std::pair{frame, src.data()};
        },
        work);
}

// Cold, against a floor as well: each step runs the work, its floor (the
// least any way of doing the work must do to a cold frame) and a memcpy,
// each on its own cold frame a third of the pool from the others, in an
// order that rotates from step to step so that no case always follows
// another's writes. x_floor = work time / floor time over the run.
template <typename Work, typename Floor>
void WithFloor(benchmark::State& state, FramePool& pool, size_t n, BYTE* memcpyDst, Work&& work,
               Floor&& floor) {
    const size_t third = pool.Count() / 3;
    double totals[3] = {};
    size_t k = 0;
    for (auto _ : state) {
        BYTE* frames[3] = {pool.Frame(k), pool.Frame(k + third), pool.Frame(k + 2 * third)};
        double mine = 0;
        for (size_t slot = 0; slot < 3; ++slot) {
            const size_t c = (k + slot) % 3;
            const auto t0 = Clock::now();
            if (c == 0)
                work(frames[0]);
            else if (c == 1)
                floor(frames[1]);
            else
                std::memcpy(memcpyDst, frames[2], n);
            benchmark::ClobberMemory();
            const double t = Seconds(t0, Clock::now());
            totals[c] += t;
            if (c == 0)
                mine = t;
        }
        ++k;
        state.SetIterationTime(mine);
    }
    const double steps = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["x_memcpy"] = totals[2] > 0 ? totals[0] / totals[2] : 0;
    state.counters["x_floor"] = totals[1] > 0 ? totals[0] / totals[1] : 0;
    state.counters["floor_x_memcpy"] = totals[2] > 0 ? totals[1] / totals[2] : 0;
    state.counters["memcpy_us"] = totals[2] / steps * 1e6;
}

// A filter connected to YUY2 at w x h.
struct Rig {
    velmo::MyTransFilter filter;
    Rig(int w, int h) {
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
        velmo::bench::Require(velmo::SUCCEEDED(filter.CheckInputType(&mt)),
                              "the frame filter's input type");
    }
    void Transform(BYTE* frame) {
        const size_t n = static_cast<size_t>(filter.FrameWidth()) *
                         static_cast<size_t>(filter.FrameHeight()) * 2;
        velmo::MemorySample sample(frame, static_cast<velmo::LONG>(n));
        sample.SetTime(ticks_, ticks_ + 333333);
        sample.SetMediaTime(ticks_ / 333333, ticks_ / 333333 + 1);
        ticks_ += 333333;
        (void)filter.Transform(&sample);  // only a null sample fails
    }
    void Zoom(int percent) {
        const int w = filter.FrameWidth(), h = filter.FrameHeight();
        int x = 0, y = 0;
        velmo::CentredZoomOffset(w, h, percent, &x, &y);
        // As the component zooms: the filter plans the table itself.
        filter.SetZoom(percent, x, y);
    }

  private:
    velmo::REFERENCE_TIME ticks_ = 0;
};

struct Switches {
    bool date = false, time = false, mix = false, debug = false, still = false;
    int zoom = 100;
};

// A rig with the switches on, after a first frame has rendered the texts
// and worked out the zoom plan, so that the cases time the steady cost.
std::unique_ptr<Rig> SwitchedRig(int w, int h, const Switches& s) {
    auto rig = std::make_unique<Rig>(w, h);
    rig->filter.SetDateStampEnabled(s.date);
    rig->filter.SetTimeStampEnabled(s.time);
    rig->filter.SetStreamDebug(s.debug);
    rig->filter.SetStillByFilter(s.still);
    if (s.mix)
        rig->filter.SetMixText("Audio Only");
    if (s.zoom != 100)
        rig->Zoom(s.zoom);
    rig->filter.SetElapsedTime(0, 12, 34);
    std::vector<BYTE> first = TestFrame(w, h);
    rig->Transform(first.data());
    return rig;
}

// Transform with the given switches on, after a first frame has rendered the
// texts and worked out the zoom plan: the steady per-frame cost.
void TransformCase(benchmark::State& state, const Switches& s, bool warm) {
    int w, h;
    SetSize(state, &w, &h, warm ? "warm" : "cold");
    auto rig = SwitchedRig(w, h, s);
    const std::vector<BYTE> content = TestFrame(w, h);
    const size_t n = content.size();
    if (warm) {
        std::vector<BYTE> frame = content;
        WarmInterleaved(state, frame.data(), n, [&](BYTE* f) { rig->Transform(f); });
        return;
    }
    FramePool pool(n, ColdCount(n), content);
    std::vector<BYTE> dst(n);
    Interleaved(state, pool, n, dst.data(), [&](BYTE* f) { rig->Transform(f); });
}

// The 64-byte lines of a frame that Transform with the switches changes.
std::vector<size_t> ChangedLines(int w, int h, const Switches& s) {
    const std::vector<BYTE> content = TestFrame(w, h);
    std::vector<BYTE> changed = content;
    SwitchedRig(w, h, s)->Transform(changed.data());
    std::vector<size_t> lines;
    for (size_t i = 0; i < content.size(); ++i)
        if (changed[i] != content[i] && (lines.empty() || lines.back() != i / 64 * 64))
            lines.push_back(i / 64 * 64);
    return lines;
}

// Transform with the switches on cold frames, against a floor and a memcpy.
template <typename Floor>
void FloorCase(benchmark::State& state, const Switches& s, const char* label, Floor&& floor) {
    int w, h;
    SetSize(state, &w, &h, label);
    auto rig = SwitchedRig(w, h, s);
    const std::vector<BYTE> content = TestFrame(w, h);
    const size_t n = content.size();
    FramePool pool(n, ColdCount(n), content);
    std::vector<BYTE> dst(n);
    WithFloor(
        state, pool, n, dst.data(), [&](BYTE* f) { rig->Transform(f); },
        [&](BYTE* f) { floor(f, n); });
}

// The zoom rewrites every line of the frame; its floor writes every line
// and does nothing else (a memset of the cold frame).
void BM_Zoom(benchmark::State& s) {
    FloorCase(s, {.zoom = 200}, "cold, floor: memset of the frame",
              [](BYTE* f, size_t n) { std::memset(f, 0x80, n); });
}
void BM_Zoom_Warm(benchmark::State& s) {
    TransformCase(s, {.zoom = 200}, true);
}
// The stamps' floor: one byte read and written in each 64-byte line the
// stamps change (found by comparing a frame before and after), nothing else.
void StampCase(benchmark::State& state, const Switches& s) {
    const std::vector<size_t> lines =
        ChangedLines(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), s);
    state.counters["lines"] = static_cast<double>(lines.size());
    FloorCase(state, s, "cold, floor: the changed lines", [&](BYTE* f, size_t) {
        for (size_t line : lines)
            f[line] = static_cast<BYTE>(f[line] + 1);
    });
}
void BM_Stamps(benchmark::State& s) {
    StampCase(s, {.date = true, .time = true});
}
void BM_StampsAndMixText(benchmark::State& s) {
    StampCase(s, {.date = true, .time = true, .mix = true});
}
void BM_StampsAndMixText_Warm(benchmark::State& s) {
    TransformCase(s, {.date = true, .time = true, .mix = true}, true);
}
void BM_MixText(benchmark::State& s) {
    TransformCase(s, {.mix = true}, false);
}
void BM_Overlay(benchmark::State& s) {
    TransformCase(s, {.debug = true}, false);
}
void BM_TransformAllOn(benchmark::State& s) {
    TransformCase(
        s, {.date = true, .time = true, .mix = true, .debug = true, .still = true, .zoom = 200},
        false);
}

// The zoom kernel on a table it cannot simplify: every entry read per frame.
void BM_ZoomGenericTable(benchmark::State& state) {
    int w, h;
    SetSize(state, &w, &h, "cold");
    const std::vector<BYTE> content = TestFrame(w, h);
    const size_t n = content.size();
    std::vector<BYTE> scratch(n);
    int x = 0, y = 0;
    velmo::CentredZoomOffset(w, h, 200, &x, &y);
    auto table = velmo::BuildZoomTable(w, h, 200, x, y);
    std::swap(table[1], table[table.size() / 2]);
    FramePool pool(n, ColdCount(n), content);
    std::vector<BYTE> dst(n);
    Interleaved(state, pool, n, dst.data(),
                [&](BYTE* f) { velmo::ZoomYuy2(f, scratch.data(), n, table.data()); });
}

// A zoom step as the slider or a dragged window makes it, and the frame
// after it, which plans the zoom: the window given to the filter, against
// the way the settings window did it before in the same loop (a zeroed map
// of the largest size filled for the frame and copied into the filter).
// x_table = the window's time / the table's, over the run.
void BM_ZoomStep(benchmark::State& state) {
    int w, h;
    SetSize(state, &w, &h, "cold, against the settings window's table");
    const std::vector<BYTE> content = TestFrame(w, h);
    const size_t n = content.size();
    FramePool pool(n, ColdCount(n), content);
    Rig byWindow(w, h), byTable(w, h);
    // A percent the compiler cannot fold, as the slider's is.
    volatile int slider = 200;
    const int percent = slider;
    double windowTotal = 0, tableTotal = 0;
    size_t k = 0;
    for (auto _ : state) {
        // The window moves by one pixel a step, so that every frame re-plans.
        const int x = static_cast<int>(k % 16), y = static_cast<int>(k % 8);
        const auto t0 = Clock::now();
        byWindow.filter.SetZoom(percent, x, y);
        byWindow.Transform(pool.Frame(k));
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        {
            std::vector<std::int32_t> map(static_cast<size_t>(1600) * 1200);
            const std::int64_t frameBytes = static_cast<std::int64_t>(w) * h * 2;
            std::int32_t* out = map.data();
            for (int i = 0; i < h; ++i) {
                const std::int64_t row = (std::int64_t{i} * 100 / percent + y) * 2 * w;
                for (int j = 0; j < w; ++j) {
                    const std::int64_t e = row + (std::int64_t{j} * 100 / percent + x) * 2;
                    *out++ = e < frameBytes ? static_cast<std::int32_t>(e) : 0;
                }
            }
            byTable.filter.SetZoom(percent, map.data(), w * h * 4);
        }
        byTable.Transform(pool.Frame(k + pool.Count() / 2));
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        windowTotal += Seconds(t0, t1);
        tableTotal += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
        ++k;
    }
    state.counters["x_table"] = tableTotal > 0 ? windowTotal / tableTotal : 0;
    const double steps = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["table_us"] = tableTotal / steps * 1e6;
}

// The per-pixel formula, for the bit-exact check.
bool MatchesFormula(const BYTE* yuy2, const BYTE* bgr, size_t pixels) {
    for (size_t p = 0; p < pixels; ++p) {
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

// libyuv's way to the same output: each row through an ARGB row buffer into
// its bottom-up place.
void LibyuvStill(const BYTE* yuy2, BYTE* bgr, BYTE* argbRow, int w, int h) {
    const size_t inRow = static_cast<size_t>(w) * 2, outRow = static_cast<size_t>(w) * 3;
    for (int i = 0; i < h; ++i) {
        libyuv::YUY2ToARGB(yuy2 + i * inRow, static_cast<int>(inRow), argbRow, w * 4, w, 1);
        libyuv::ARGBToRGB24(argbRow, w * 4, bgr + (h - 1 - i) * outRow, static_cast<int>(outRow), w,
                            1);
    }
}

// Each step takes a still of one cold frame the way the product does
// (RequestStill, the sample through Transform, CopyStill into the caller's
// bottom-up bitmap), converts another with libyuv and copies a third; the
// three run in a rotating order, so that no case always follows another's
// writes. Ours and libyuv write into a bitmap of their own each, reused from
// photo to photo, as the caller's is.
void StillCase(benchmark::State& state, bool warm) {
    int w, h;
    SetSize(state, &w, &h, warm ? "warm" : "cold");
    Rig rig(w, h);
    rig.filter.SetStillByFilter(true);
    const std::vector<BYTE> content = TestFrame(w, h);
    const size_t n = content.size();
    const size_t out = static_cast<size_t>(w) * h * 3;
    std::vector<BYTE> ours(out), theirs(out), argbRow(static_cast<size_t>(w) * 4), copy(n);
    std::vector<BYTE> warmFrame = content, warmSrc = content;
    FramePool pool(warm ? 0 : n, warm ? 3 : ColdCount(n), content);
    const size_t third = pool.Count() / 3;
    double oursTotal = 0, theirsTotal = 0, copyTotal = 0;
    size_t k = 0;
    BYTE* last = nullptr;
    for (auto _ : state) {
        BYTE* a = warm ? warmFrame.data() : pool.Frame(k);
        const BYTE* b = warm ? warmFrame.data() : pool.Frame(k + third);
        const BYTE* c = warm ? warmSrc.data() : pool.Frame(k + 2 * third);
        double oursStep = 0;
        for (size_t slot = 0; slot < 3; ++slot) {
            const auto t0 = Clock::now();
            switch ((k + slot) % 3) {
                case 0:
                    rig.filter.RequestStill();
                    rig.Transform(a);
                    velmo::bench::Require(rig.filter.CopyStill(ours.data(), w, h, true),
                                          "the frame filter's still");
                    break;
                case 1:
                    LibyuvStill(b, theirs.data(), argbRow.data(), w, h);
                    break;
                default:
                    std::memcpy(copy.data(), c, n);
                    break;
            }
            benchmark::ClobberMemory();
            const double t = Seconds(t0, Clock::now());
            switch ((k + slot) % 3) {
                case 0:
                    oursTotal += t, oursStep = t;
                    break;
                case 1:
                    theirsTotal += t;
                    break;
                default:
                    copyTotal += t;
                    break;
            }
        }
        last = a;
        ++k;
        state.SetIterationTime(oursStep);
    }
    const double steps = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["x_libyuv"] = theirsTotal > 0 ? oursTotal / theirsTotal : 0;
    state.counters["x_memcpy"] = copyTotal > 0 ? oursTotal / copyTotal : 0;
    state.counters["libyuv_us"] = theirsTotal / steps * 1e6;
    state.counters["memcpy_us"] = copyTotal / steps * 1e6;
    // The last still against the frame it was taken from, rows upright again.
    bool exact = last != nullptr && rig.filter.IsStillDone();
    const size_t inRow = static_cast<size_t>(w) * 2, outRow = static_cast<size_t>(w) * 3;
    for (int i = 0; i < h && exact; ++i)
        exact = MatchesFormula(last + i * inRow, ours.data() + (h - 1 - i) * outRow,
                               static_cast<size_t>(w));
    state.counters["bit_exact"] = exact ? 1 : 0;
}

void BM_StillConversion(benchmark::State& s) {
    StillCase(s, false);
}
void BM_StillConversion_Warm(benchmark::State& s) {
    StillCase(s, true);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const auto& s : kSizes)
        b->Args({s[0], s[1]});
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Zoom)->Apply(Sizes);
BENCHMARK(BM_Zoom_Warm)->Apply(Sizes);
BENCHMARK(BM_ZoomGenericTable)->Apply(Sizes);
BENCHMARK(BM_ZoomStep)->Apply(Sizes);
BENCHMARK(BM_Stamps)->Apply(Sizes);
BENCHMARK(BM_MixText)->Apply(Sizes);
BENCHMARK(BM_StampsAndMixText)->Apply(Sizes);
BENCHMARK(BM_StampsAndMixText_Warm)->Apply(Sizes);
BENCHMARK(BM_StillConversion)->Apply(Sizes);
BENCHMARK(BM_StillConversion_Warm)->Apply(Sizes);
BENCHMARK(BM_Overlay)->Apply(Sizes);
BENCHMARK(BM_TransformAllOn)->Apply(Sizes);

}  // namespace

VELMO_BENCHMARK_MAIN(
    "The frame filter's steps at the capture sizes, each beside a memcpy of a\n"
    "frame of the same size in the same loop (x_memcpy); the still conversion\n"
    "also beside libyuv (x_libyuv).")
