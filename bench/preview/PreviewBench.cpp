// The preview path per frame, as the video window paints it: the camera's
// YUY2 frame converted to 32-bit RGB at its own size by GStreamer's video
// converter, then drawn scaled into the preview panel's rectangle (640x480)
// by QPainter, which is what a paint event does on the window's backing
// store. The baseline in the same run is libyuv's YUY2ToARGB followed by
// ARGBScale (nearest pixel, as the painter draws without smoothing) of the
// same frame to the same size. Report: the ratio path / baseline per size.
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <libyuv.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <vector>

namespace {

constexpr int kPanelWidth = 640;
constexpr int kPanelHeight = 480;

// A YUY2 frame with a moving-scene-like pattern (not constant, so no path
// profits from uniform data).
std::vector<std::uint8_t> MakeFrame(int width, int height) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 2; ++x)
            frame[static_cast<std::size_t>(y) * width * 2 + x] =
                static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
    return frame;
}

void PreviewPath(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    gst_init(nullptr, nullptr);
    std::vector<std::uint8_t> frame = MakeFrame(width, height);

    GstVideoInfo in;
    gst_video_info_set_format(&in, GST_VIDEO_FORMAT_YUY2, width, height);
    GstVideoInfo out;
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, width, height);
    GstVideoConverter* converter = gst_video_converter_new(&in, &out, nullptr);
    QImage image(width, height, QImage::Format_RGB32);
    out.stride[0] = static_cast<gint>(image.bytesPerLine());
    QImage panel(kPanelWidth, kPanelHeight, QImage::Format_RGB32);

    GstBuffer* inBuf = gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), frame.data(),
                                                   frame.size(), 0, frame.size(), nullptr, nullptr);
    GstBuffer* outBuf =
        gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), image.bits(),
                                    image.sizeInBytes(), 0, image.sizeInBytes(), nullptr, nullptr);
    for (auto _ : state) {
        GstVideoFrame src;
        GstVideoFrame dst;
        gst_video_frame_map(&src, &in, inBuf, GST_MAP_READ);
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
    gst_buffer_unref(inBuf);
    gst_video_converter_free(converter);
}

// The same picture with the converter scaling as it converts, straight to
// the panel's size, then drawn 1:1: what the window would cost if it
// converted at its own size.
void ScaleInConverter(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    gst_init(nullptr, nullptr);
    std::vector<std::uint8_t> frame = MakeFrame(width, height);
    GstVideoInfo in;
    gst_video_info_set_format(&in, GST_VIDEO_FORMAT_YUY2, width, height);
    GstVideoInfo out;
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, kPanelWidth, kPanelHeight);
    GstStructure* options = gst_structure_new(
        "options", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
        GST_VIDEO_RESAMPLER_METHOD_NEAREST, GST_VIDEO_CONVERTER_OPT_CHROMA_RESAMPLER_METHOD,
        GST_TYPE_VIDEO_RESAMPLER_METHOD, GST_VIDEO_RESAMPLER_METHOD_NEAREST, nullptr);
    GstVideoConverter* converter = gst_video_converter_new(&in, &out, options);
    QImage image(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
    out.stride[0] = static_cast<gint>(image.bytesPerLine());
    QImage panel(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
    GstBuffer* inBuf = gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), frame.data(),
                                                   frame.size(), 0, frame.size(), nullptr, nullptr);
    GstBuffer* outBuf =
        gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), image.bits(),
                                    image.sizeInBytes(), 0, image.sizeInBytes(), nullptr, nullptr);
    for (auto _ : state) {
        GstVideoFrame src;
        GstVideoFrame dst;
        gst_video_frame_map(&src, &in, inBuf, GST_MAP_READ);
        gst_video_frame_map(&dst, &out, outBuf, GST_MAP_WRITE);
        gst_video_converter_frame(converter, &src, &dst);
        gst_video_frame_unmap(&dst);
        gst_video_frame_unmap(&src);
        QPainter painter(&panel);
        painter.drawImage(0, 0, image);
        painter.end();
        benchmark::DoNotOptimize(panel.constBits());
    }
    gst_buffer_unref(outBuf);
    gst_buffer_unref(inBuf);
    gst_video_converter_free(converter);
}

void LibyuvBaseline(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> frame = MakeFrame(width, height);
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(width) * height * 4);
    std::vector<std::uint8_t> panel(static_cast<std::size_t>(kPanelWidth) * kPanelHeight * 4);
    for (auto _ : state) {
        libyuv::YUY2ToARGB(frame.data(), width * 2, argb.data(), width * 4, width, height);
        libyuv::ARGBScale(argb.data(), width * 4, width, height, panel.data(), kPanelWidth * 4,
                          kPanelWidth, kPanelHeight, libyuv::kFilterNone);
        benchmark::DoNotOptimize(panel.data());
    }
}

}  // namespace

BENCHMARK(LibyuvBaseline)->Args({640, 480})->Args({1600, 1200})->Unit(benchmark::kMicrosecond);
BENCHMARK(PreviewPath)->Args({640, 480})->Args({1600, 1200})->Unit(benchmark::kMicrosecond);
BENCHMARK(ScaleInConverter)->Args({640, 480})->Args({1600, 1200})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
