// The preview path per frame, as the video window paints it: the camera's
// YUY2 frame converted and scaled in one pass to the preview panel's size
// (640x480) by the window's own picture code, then drawn 1:1 by QPainter,
// which is what a paint event does on the window's backing store. The
// baseline in the same run is libyuv's YUY2ToARGB followed by ARGBScale
// (nearest pixel, as the window scales) of the same frame to the same size.
// For comparison, the window's former path: GStreamer's converter at the
// frame's size, then a scaled QPainter draw; and libyuv's conversion alone,
// since at 640x480 the baseline's scaling is a plain row copy whose cost
// varies with the machine's string-copy speed. Report: the ratio path /
// baseline per size.
#include <testsupport/SuitePlugins.h>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include <gst/gst.h>
#include <gst/video/video.h>
#include <libyuv.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <vector>

#include "PreviewPicture.h"

namespace {

constexpr int kPanelWidth = 640;
constexpr int kPanelHeight = 480;

// A YUY2 frame with a moving-scene-like pattern (not constant, so no path
// profits from uniform data), wrapped in a buffer as the camera hands it on.
struct Frame {
    int width;
    int height;
    std::vector<std::uint8_t> bytes;
    GstVideoInfo info;
    GstBuffer* buffer;
    explicit Frame(const benchmark::State& state)
        : width(static_cast<int>(state.range(0))),
          height(static_cast<int>(state.range(1))),
          bytes(static_cast<std::size_t>(width) * height * 2) {
        gst_init(nullptr, nullptr);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 2; ++x)
                bytes[static_cast<std::size_t>(y) * width * 2 + x] =
                    static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
        gst_video_info_set_format(&info, GST_VIDEO_FORMAT_YUY2, width, height);
        buffer = gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), bytes.data(),
                                             bytes.size(), 0, bytes.size(), nullptr, nullptr);
    }
    ~Frame() { gst_buffer_unref(buffer); }
};

void PreviewPath(benchmark::State& state) {
    Frame frame(state);
    velmo::dshow::PreviewPicture picture;
    QImage panel(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        picture.Render(frame.info, frame.buffer, panel.size());
        QPainter painter(&panel);
        painter.drawImage(QRectF(panel.rect()), picture.Image());
        painter.end();
        benchmark::DoNotOptimize(panel.constBits());
    }
}

void FormerPath(benchmark::State& state) {
    Frame frame(state);
    GstVideoInfo out;
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, frame.width, frame.height);
    GstVideoConverter* converter = gst_video_converter_new(&frame.info, &out, nullptr);
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    out.stride[0] = static_cast<gint>(image.bytesPerLine());
    QImage panel(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
    GstBuffer* outBuf =
        gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), image.bits(),
                                    image.sizeInBytes(), 0, image.sizeInBytes(), nullptr, nullptr);
    for (auto _ : state) {
        GstVideoFrame src;
        GstVideoFrame dst;
        gst_video_frame_map(&src, &frame.info, frame.buffer, GST_MAP_READ);
        gst_video_frame_map(&dst, &out, outBuf, GST_MAP_WRITE);
        gst_video_converter_frame(converter, &src, &dst);
        gst_video_frame_unmap(&dst);
        gst_video_frame_unmap(&src);
        QPainter painter(&panel);
        painter.drawImage(panel.rect(), image);
        painter.end();
        benchmark::DoNotOptimize(panel.constBits());
    }
    gst_buffer_unref(outBuf);
    gst_video_converter_free(converter);
}

void LibyuvBaseline(benchmark::State& state) {
    Frame frame(state);
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(frame.width) * frame.height * 4);
    std::vector<std::uint8_t> panel(static_cast<std::size_t>(kPanelWidth) * kPanelHeight * 4);
    for (auto _ : state) {
        libyuv::YUY2ToARGB(frame.bytes.data(), frame.width * 2, argb.data(), frame.width * 4,
                           frame.width, frame.height);
        libyuv::ARGBScale(argb.data(), frame.width * 4, frame.width, frame.height, panel.data(),
                          kPanelWidth * 4, kPanelWidth, kPanelHeight, libyuv::kFilterNone);
        benchmark::DoNotOptimize(panel.data());
    }
}

void LibyuvConvertOnly(benchmark::State& state) {
    Frame frame(state);
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(frame.width) * frame.height * 4);
    for (auto _ : state) {
        libyuv::YUY2ToARGB(frame.bytes.data(), frame.width * 2, argb.data(), frame.width * 4,
                           frame.width, frame.height);
        benchmark::DoNotOptimize(argb.data());
    }
}

}  // namespace

BENCHMARK(LibyuvConvertOnly)->Args({640, 480})->Args({1600, 1200})->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvBaseline)->Args({640, 480})->Args({1600, 1200})->Unit(benchmark::kMicrosecond);
BENCHMARK(PreviewPath)->Args({640, 480})->Args({1600, 1200})->Unit(benchmark::kMicrosecond);
BENCHMARK(FormerPath)->Args({640, 480})->Args({1600, 1200})->Unit(benchmark::kMicrosecond);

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
