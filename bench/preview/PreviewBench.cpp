// The preview path per frame, as the video window paints it: the camera's
// YUY2 frame converted and scaled in one pass to the preview panel's size
// (640x480) by the window's own picture code, then drawn 1:1 by QPainter,
// which is what a paint event does on the window's backing store. The
// baseline is libyuv's YUY2ToARGB followed by ARGBScale (nearest pixel, as
// the window scales) of another frame to the same size.
//
// Frames are cold, as a camera's are: they rotate over a pool eight times
// this machine's 32 MiB last-level cache, so every frame comes from main
// memory. Each step runs our path and the baseline on two frames half the
// pool apart, in an order that alternates from step to step, so that
// neither always follows the other's writes. Counters: x_libyuv = our time
// / the baseline's over the whole run; bit_exact = the last picture equals
// the plain conversion of the nearest source pixels. Also shown: the
// window's former path (GStreamer's converter at the frame's size, then a
// scaled QPainter draw) and libyuv's conversion alone, each against the
// baseline in the same way.
#include <testsupport/SuitePlugins.h>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include <gst/gst.h>
#include <gst/video/video.h>
#include <libyuv.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "PreviewPicture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPanelWidth = 640;
constexpr int kPanelHeight = 480;
constexpr std::size_t kPoolBytes = std::size_t{256} << 20;

// Camera frames of one size, each its own page-aligned buffer with a
// moving-scene-like pattern (not constant, so no path profits from uniform
// data), wrapped as the camera hands them on.
struct FramePool {
    int width, height;
    std::size_t bytes;
    GstVideoInfo info;
    std::vector<std::unique_ptr<std::uint8_t, void (*)(void*)>> memory;
    std::vector<GstBuffer*> buffers;
    explicit FramePool(const benchmark::State& state)
        : width(static_cast<int>(state.range(0))),
          height(static_cast<int>(state.range(1))),
          bytes(static_cast<std::size_t>(width) * height * 2) {
        gst_init(nullptr, nullptr);
        gst_video_info_set_format(&info, GST_VIDEO_FORMAT_YUY2, width, height);
        const std::size_t count = std::max<std::size_t>(8, kPoolBytes / bytes);
        const std::size_t stride = (bytes + 4095) & ~std::size_t{4095};
        for (std::size_t i = 0; i < count; ++i) {
            auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(4096, stride));
            memory.emplace_back(p, &std::free);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width * 2; ++x)
                    p[static_cast<std::size_t>(y) * width * 2 + x] =
                        static_cast<std::uint8_t>((x * 7 + y * 3 + i) & 0xFF);
            buffers.push_back(gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), p, bytes,
                                                          0, bytes, nullptr, nullptr));
        }
    }
    ~FramePool() {
        for (GstBuffer* b : buffers)
            gst_buffer_unref(b);
    }
    std::size_t Count() const { return buffers.size(); }
    GstBuffer* Buffer(std::size_t k) { return buffers[k % buffers.size()]; }
    const std::uint8_t* Bytes(std::size_t k) { return memory[k % memory.size()].get(); }
};

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// libyuv's way to the panel: the whole frame to ARGB, then nearest scaling.
struct Baseline {
    std::vector<std::uint8_t> argb, panel;
    explicit Baseline(const FramePool& pool)
        : argb(static_cast<std::size_t>(pool.width) * pool.height * 4),
          panel(static_cast<std::size_t>(kPanelWidth) * kPanelHeight * 4) {}
    void Run(const FramePool& pool, const std::uint8_t* frame) {
        libyuv::YUY2ToARGB(frame, pool.width * 2, argb.data(), pool.width * 4, pool.width,
                           pool.height);
        libyuv::ARGBScale(argb.data(), pool.width * 4, pool.width, pool.height, panel.data(),
                          kPanelWidth * 4, kPanelWidth, kPanelHeight, libyuv::kFilterNone);
        benchmark::DoNotOptimize(panel.data());
    }
};

// Times work(k) against the baseline on frame k + half the pool, the two in
// alternating order; manual time is the work's.
void AgainstBaseline(benchmark::State& state, FramePool& pool,
                     const std::function<void(std::size_t)>& work) {
    Baseline baseline(pool);
    const std::size_t half = pool.Count() / 2;
    double ours = 0, theirs = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        double step = 0;
        for (int slot = 0; slot < 2; ++slot) {
            const bool mine = (k + slot) % 2 == 0;
            const auto t0 = Clock::now();
            if (mine)
                work(k);
            else
                baseline.Run(pool, pool.Bytes(k + half));
            benchmark::ClobberMemory();
            const double t = Seconds(t0, Clock::now());
            (mine ? ours : theirs) += t;
            if (mine)
                step = t;
        }
        ++k;
        state.SetIterationTime(step);
    }
    const double steps = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["x_libyuv"] = theirs > 0 ? ours / theirs : 0;
    state.counters["libyuv_us"] = theirs / steps * 1e6;
}

// The panel pixel (x, y) is the plain conversion of the nearest source pixel.
bool MatchesPlain(const FramePool& pool, const std::uint8_t* frame, const QImage& image) {
    velmo::dshow::YuvMatrix m;
    if (!velmo::dshow::YuvMatrixFor(pool.info, m))
        return false;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(pool.width) * 4);
    for (int y = 0; y < image.height(); ++y) {
        const int sy = static_cast<int>((2LL * y + 1) * pool.height / (2LL * image.height()));
        velmo::dshow::Yuy2RowToBgrxPlain(frame + static_cast<std::size_t>(sy) * pool.width * 2,
                                         row.data(), pool.width, m);
        const std::uint8_t* got = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const int sx = static_cast<int>((2LL * x + 1) * pool.width / (2LL * image.width()));
            if (std::memcmp(got + 4 * x, row.data() + 4 * sx, 4) != 0)
                return false;
        }
    }
    return true;
}

void PreviewPath(benchmark::State& state) {
    FramePool pool(state);
    velmo::dshow::PreviewPicture picture;
    QImage panel(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
    std::size_t last = 0;
    AgainstBaseline(state, pool, [&](std::size_t k) {
        velmo::bench::Require(picture.Render(pool.info, pool.Buffer(k), panel.size()),
                              "the preview picture");
        QPainter painter(&panel);
        painter.drawImage(QRectF(panel.rect()), picture.Image());
        painter.end();
        benchmark::DoNotOptimize(panel.constBits());
        last = k;
    });
    state.counters["bit_exact"] = MatchesPlain(pool, pool.Bytes(last), picture.Image()) ? 1 : 0;
}

void FormerPath(benchmark::State& state) {
    FramePool pool(state);
    GstVideoInfo out;
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, pool.width, pool.height);
    GstVideoConverter* converter = gst_video_converter_new(&pool.info, &out, nullptr);
    QImage image(pool.width, pool.height, QImage::Format_RGB32);
    out.stride[0] = static_cast<gint>(image.bytesPerLine());
    QImage panel(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
    GstBuffer* outBuf =
        gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), image.bits(),
                                    image.sizeInBytes(), 0, image.sizeInBytes(), nullptr, nullptr);
    AgainstBaseline(state, pool, [&](std::size_t k) {
        GstVideoFrame src;
        GstVideoFrame dst;
        gst_video_frame_map(&src, &pool.info, pool.Buffer(k), GST_MAP_READ);
        gst_video_frame_map(&dst, &out, outBuf, GST_MAP_WRITE);
        gst_video_converter_frame(converter, &src, &dst);
        gst_video_frame_unmap(&dst);
        gst_video_frame_unmap(&src);
        QPainter painter(&panel);
        painter.drawImage(panel.rect(), image);
        painter.end();
        benchmark::DoNotOptimize(panel.constBits());
    });
    gst_buffer_unref(outBuf);
    gst_video_converter_free(converter);
}

void LibyuvConvertOnly(benchmark::State& state) {
    FramePool pool(state);
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(pool.width) * pool.height * 4);
    AgainstBaseline(state, pool, [&](std::size_t k) {
        libyuv::YUY2ToARGB(pool.Bytes(k), pool.width * 2, argb.data(), pool.width * 4, pool.width,
                           pool.height);
        benchmark::DoNotOptimize(argb.data());
    });
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({640, 480})->Args({1280, 960})->Args({1600, 1200});
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(PreviewPath)->Apply(Sizes);
BENCHMARK(LibyuvConvertOnly)->Apply(Sizes);
BENCHMARK(FormerPath)->Apply(Sizes);

int main(int argc, char** argv) {
    int exitCode = 0;
    const std::string usage = velmo::bench::GoogleBenchmarkUsage(
        velmo::ProgramName(argc, argv, "benchmark"),
        "The preview path per frame (the camera's YUY2 frame converted and scaled\n"
        "to the panel, then drawn), beside libyuv's conversion and scaling of the\n"
        "same frame.");
    if (velmo::bench::AnswerInfoRequest(argc, argv, usage.c_str(), &exitCode))
        return exitCode;
    velmo::testsupport::UseSuiteGstPlugins();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
