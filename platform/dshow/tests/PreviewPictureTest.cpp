// The video window's one-pass picture: the vector row kernels against the
// plain one, known colours, and the whole picture against the former path
// (GStreamer's converter at the frame's size, then a scaled QPainter draw).
#include "PreviewPicture.h"

#include <dshow/GstRef.h>
#include <testsupport/GuardedBuffer.h>
#include <testsupport/TestApplication.h>

#include <QImage>
#include <QPainter>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace velmo::dshow::test {
namespace {

void Init() {
    testsupport::TestApplication();
    gst_init(nullptr, nullptr);
}

GstVideoInfo Info(GstVideoFormat format, int width, int height, const char* colorimetry = nullptr) {
    GstVideoInfo info;
    gst_video_info_set_format(&info, format, width, height);
    if (colorimetry) {
        EXPECT_TRUE(gst_video_colorimetry_from_string(&info.colorimetry, colorimetry));
    }
    return info;
}

YuvMatrix Matrix(const char* colorimetry) {
    GstVideoInfo info = Info(GST_VIDEO_FORMAT_YUY2, 64, 64, colorimetry);
    YuvMatrix m;
    EXPECT_TRUE(YuvMatrixFor(info, m)) << colorimetry;
    return m;
}

// ---- Row kernels ----------------------------------------------------------------------

// Widths around the 32- and 16-pixel steps of the vector forms and their
// plain tails, odd ones included; every colour matrix the camera may state.
TEST(PreviewPictureRows, VectorFormGivesTheBytesOfThePlainForm) {
    Init();
    const char* matrices[] = {"bt601", "bt709", "bt2020", "1:4:0:0" /* full-range 601 */};
    std::mt19937 random(12);
    std::vector<std::uint8_t> src(1602 * 2);
    for (auto& b : src)
        b = static_cast<std::uint8_t>(random());
    std::vector<int> widths;
    for (int w = 1; w <= 70; ++w)
        widths.push_back(w);
    widths.push_back(1600);
    for (const char* name : matrices) {
        YuvMatrix m = Matrix(name);
        for (int width : widths) {
            // One pixel past the row stays as it was: nothing writes beyond it.
            std::vector<std::uint8_t> fast(static_cast<std::size_t>(width + 1) * 4, 0xA5);
            std::vector<std::uint8_t> plain(fast.size(), 0xA5);
            Yuy2RowToBgrx(src.data(), fast.data(), width, m);
            Yuy2RowToBgrxPlain(src.data(), plain.data(), width, m);
            ASSERT_EQ(fast, plain) << name << " width " << width;
            EXPECT_EQ(fast[static_cast<std::size_t>(width) * 4], 0xA5);
        }
    }
}

TEST(PreviewPictureRows, KnownColours) {
    Init();
    struct Case {
        const char* matrix;
        int y, u, v;
        int b, g, r;
    };
    const Case cases[] = {
        // Limited range: the ends of the scale, grey and the primaries.
        {"bt601", 16, 128, 128, 0, 0, 0},
        {"bt601", 235, 128, 128, 255, 255, 255},
        {"bt601", 126, 128, 128, 128, 128, 128},
        {"bt601", 81, 90, 240, 0, 0, 255},
        {"bt601", 145, 54, 34, 0, 255, 0},
        {"bt601", 41, 240, 110, 255, 0, 0},
        {"bt709", 63, 102, 240, 0, 0, 255},
        {"bt709", 173, 42, 26, 0, 255, 0},
        // Below black and above white are clamped, not wrapped.
        {"bt601", 0, 128, 128, 0, 0, 0},
        {"bt601", 255, 255, 255, 255, 125, 255},
        {"bt601", 255, 0, 0, 20, 255, 74},
        // Full range: Y is the grey level itself.
        {"1:4:0:0", 0, 128, 128, 0, 0, 0},
        {"1:4:0:0", 200, 128, 128, 200, 200, 200},
    };
    for (const Case& c : cases) {
        const std::uint8_t src[4] = {static_cast<std::uint8_t>(c.y), static_cast<std::uint8_t>(c.u),
                                     static_cast<std::uint8_t>(c.y),
                                     static_cast<std::uint8_t>(c.v)};
        std::uint8_t dst[8];
        Yuy2RowToBgrxPlain(src, dst, 2, Matrix(c.matrix));
        SCOPED_TRACE(std::string(c.matrix) + " Y " + std::to_string(c.y) + " U " +
                     std::to_string(c.u) + " V " + std::to_string(c.v));
        EXPECT_NEAR(dst[0], c.b, 2);
        EXPECT_NEAR(dst[1], c.g, 2);
        EXPECT_NEAR(dst[2], c.r, 2);
        EXPECT_EQ(dst[3], 0xFF);
        EXPECT_EQ(std::vector<std::uint8_t>(dst, dst + 4),
                  std::vector<std::uint8_t>(dst + 4, dst + 8));
    }
}

TEST(PreviewPictureRows, RgbMatrixHasNoYuvCoefficients) {
    Init();
    GstVideoInfo info = Info(GST_VIDEO_FORMAT_BGR, 16, 16);
    YuvMatrix m;
    EXPECT_FALSE(YuvMatrixFor(info, m));
}

// ---- Whole picture against the former path ---------------------------------------------

// A frame of smooth gradients in every channel with a slow wave on top, so a
// neighbour pixel differs little and a wrong row, column or colour shows.
// Picked columns as a scaled row has them (nearest, down and up) and at
// random (repeats, odd and even, out of order), counts around the 8-pixel
// step; each against the plain form over the same columns.
TEST(PreviewPictureRows, PickedColumnsGiveTheBytesOfThePlainForm) {
    Init();
    std::mt19937 random(13);
    const int widths[] = {2, 3, 161, 1600};
    for (const char* name : {"bt601", "bt709", "1:4:0:0"}) {
        const YuvMatrix m = Matrix(name);
        for (int width : widths) {
            // The row rounded up to whole pairs, as a frame's stride holds it.
            std::vector<std::uint8_t> src(static_cast<std::size_t>((width + 1) / 2) * 4);
            for (auto& b : src)
                b = static_cast<std::uint8_t>(random());
            std::vector<std::vector<int>> maps;
            for (int count : {1, 7, 8, 9, 17, 100, 640}) {
                std::vector<int> nearest(static_cast<std::size_t>(count)), any(nearest.size());
                for (int x = 0; x < count; ++x) {
                    nearest[static_cast<std::size_t>(x)] =
                        static_cast<int>((2LL * x + 1) * width / (2LL * count));
                    any[static_cast<std::size_t>(x)] = static_cast<int>(random() % width);
                }
                maps.push_back(nearest);
                maps.push_back(any);
            }
            for (const auto& columns : maps) {
                const int count = static_cast<int>(columns.size());
                std::vector<std::uint8_t> fast(static_cast<std::size_t>(count + 1) * 4, 0xA5);
                std::vector<std::uint8_t> plain(fast.size(), 0xA5);
                Yuy2PickToBgrxPlain(src.data(), plain.data(), columns.data(), count, m);
                if (!Yuy2PickToBgrx(src.data(), fast.data(), columns.data(), count, m))
                    GTEST_SKIP() << "no vector form on this processor";
                ASSERT_EQ(fast, plain) << name << " width " << width << " count " << count;
            }
        }
    }
}

GstBuffer* SmoothFrame(const GstVideoInfo& info) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
    GstVideoFrame frame;
    EXPECT_TRUE(gst_video_frame_map(&frame, &info, buffer, GST_MAP_WRITE));
    const int w = GST_VIDEO_INFO_WIDTH(&info);
    const int h = GST_VIDEO_INFO_HEIGHT(&info);
    auto level = [&](int x, int y, int channel) {
        double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
        double base = channel == 0 ? 40 + 170 * fx : channel == 1 ? 60 + 140 * fy : 200 - 150 * fx;
        return static_cast<std::uint8_t>(base + 10 * std::sin(6.28 * (fx + fy) * 2 + channel));
    };
    for (int p = 0; p < static_cast<int>(GST_VIDEO_FRAME_N_PLANES(&frame)); ++p) {
        auto* data = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
        const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, p);
        for (int y = 0; y < rows; ++y) {
            std::uint8_t* row = data + static_cast<std::size_t>(y) * stride;
            for (int i = 0; i < stride; ++i) {
                int channel = 0;
                int x = i;
                switch (GST_VIDEO_INFO_FORMAT(&info)) {
                    case GST_VIDEO_FORMAT_YUY2:
                        // Y at even bytes, U and V at the odd ones of a pair.
                        channel = i % 2 == 0 ? 0 : (i % 4 == 1 ? 1 : 2);
                        x = i / 2;
                        break;
                    case GST_VIDEO_FORMAT_BGR:
                        channel = i % 3;
                        x = i / 3;
                        break;
                    default:  // planar: one channel per plane
                        channel = p;
                        x = i * w / std::max(1, GST_VIDEO_FRAME_COMP_WIDTH(&frame, p));
                        break;
                }
                int fy = y * h / std::max(1, rows);
                row[i] = level(std::min(x, w - 1), fy, channel);
            }
        }
    }
    gst_video_frame_unmap(&frame);
    return buffer;
}

QImage FormerPicture(const GstVideoInfo& info, GstBuffer* buffer, QSize size) {
    GstVideoInfo in = info;
    GstVideoInfo out;
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, in.width, in.height);
    GstVideoConverter* converter = gst_video_converter_new(&in, &out, nullptr);
    QImage whole(in.width, in.height, QImage::Format_RGB32);
    out.stride[0] = static_cast<gint>(whole.bytesPerLine());
    GstRef<GstBuffer> outBuf = AdoptGst(
        gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), whole.bits(),
                                    whole.sizeInBytes(), 0, whole.sizeInBytes(), nullptr, nullptr));
    GstVideoFrame src, dst;
    EXPECT_TRUE(gst_video_frame_map(&src, &in, buffer, GST_MAP_READ));
    EXPECT_TRUE(gst_video_frame_map(&dst, &out, outBuf.Get(), GST_MAP_WRITE));
    gst_video_converter_frame(converter, &src, &dst);
    gst_video_frame_unmap(&dst);
    gst_video_frame_unmap(&src);
    gst_video_converter_free(converter);
    QImage panel(size, QImage::Format_RGB32);
    QPainter painter(&panel);
    painter.drawImage(panel.rect(), whole);
    painter.end();
    return panel;
}

constexpr int kLargest = 8;
constexpr double kMean = 3.0;

struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference Compare(const QImage& a, const QImage& b) {
    Difference d;
    long long sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int diffs[] = {std::abs(qRed(pa[x]) - qRed(pb[x])),
                                 std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                 std::abs(qBlue(pa[x]) - qBlue(pb[x]))};
            for (int v : diffs) {
                d.largest = std::max(d.largest, v);
                sum += v;
            }
        }
    }
    d.mean = static_cast<double>(sum) / (3.0 * a.width() * a.height());
    return d;
}

TEST(PreviewPicture, MatchesTheConvertThenScalePicture) {
    Init();
    struct Case {
        GstVideoFormat format;
        int width, height;
        QSize panel;
        const char* colorimetry;
    };
    const Case cases[] = {
        // The camera's YUY2 sizes into both layouts' panels, up, down and 1:1.
        {GST_VIDEO_FORMAT_YUY2, 640, 480, {640, 480}, nullptr},
        {GST_VIDEO_FORMAT_YUY2, 1600, 1200, {640, 480}, nullptr},
        {GST_VIDEO_FORMAT_YUY2, 1600, 1200, {448, 336}, nullptr},
        {GST_VIDEO_FORMAT_YUY2, 160, 120, {320, 240}, nullptr},
        {GST_VIDEO_FORMAT_YUY2, 176, 144, {640, 480}, nullptr},
        {GST_VIDEO_FORMAT_YUY2, 161, 121, {100, 75}, nullptr},
        {GST_VIDEO_FORMAT_YUY2, 320, 240, {320, 240}, "1:4:0:0"},
        // The camera's RGB24 and a format that goes through the converter.
        {GST_VIDEO_FORMAT_BGR, 640, 480, {448, 336}, nullptr},
        {GST_VIDEO_FORMAT_BGR, 161, 121, {161, 121}, nullptr},
        {GST_VIDEO_FORMAT_I420, 352, 288, {640, 480}, nullptr},
    };
    for (const Case& c : cases) {
        GstVideoInfo info = Info(c.format, c.width, c.height, c.colorimetry);
        SCOPED_TRACE(std::string(gst_video_format_to_string(c.format)) + " " +
                     std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                     std::to_string(c.panel.width()) + "x" + std::to_string(c.panel.height()));
        GstRef<GstBuffer> buffer = AdoptGst(SmoothFrame(info));
        PreviewPicture picture;
        ASSERT_TRUE(picture.Render(info, buffer.Get(), c.panel));
        ASSERT_EQ(picture.Image().size(), c.panel);
        // GStreamer's converter works with 8-bit coefficients and comes out
        // about 1% darker than the exact matrix (grey 126 is 126, not 128;
        // white 235 is 253), and it blends chroma between pairs; the exact
        // values are held by the known colours above. A wrong matrix, row or
        // column differs by far more.
        Difference d = Compare(picture.Image(), FormerPicture(info, buffer.Get(), c.panel));
        EXPECT_LE(d.largest, kLargest);
        EXPECT_LT(d.mean, kMean);
    }
}

// The whole picture of random YUY2 frames, byte for byte: each panel pixel
// is the plain conversion of the source pixel nearest its centre.
TEST(PreviewPicture, Yuy2PictureIsThePlainFormOfTheNearestPixels) {
    Init();
    struct Case {
        int width, height;
        QSize panel;
    } cases[] = {{1600, 1200, {640, 480}}, {1280, 960, {448, 336}}, {640, 480, {640, 480}},
                 {161, 121, {100, 75}},    {160, 120, {320, 240}},  {2, 2, {9, 5}}};
    std::mt19937 random(14);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                     std::to_string(c.panel.width()) + "x" + std::to_string(c.panel.height()));
        GstVideoInfo info = Info(GST_VIDEO_FORMAT_YUY2, c.width, c.height);
        YuvMatrix m;
        ASSERT_TRUE(YuvMatrixFor(info, m));
        GstRef<GstBuffer> buffer =
            AdoptGst(gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr));
        GstMapInfo map;
        ASSERT_TRUE(gst_buffer_map(buffer.Get(), &map, GST_MAP_WRITE));
        for (gsize i = 0; i < map.size; ++i)
            map.data[i] = static_cast<std::uint8_t>(random());
        const std::vector<std::uint8_t> bytes(map.data, map.data + map.size);
        gst_buffer_unmap(buffer.Get(), &map);
        PreviewPicture picture;
        ASSERT_TRUE(picture.Render(info, buffer.Get(), c.panel));
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(c.width) * 4);
        for (int y = 0; y < c.panel.height(); ++y) {
            const int sy = static_cast<int>((2LL * y + 1) * c.height / (2LL * c.panel.height()));
            Yuy2RowToBgrxPlain(bytes.data() + static_cast<std::size_t>(sy) * stride, row.data(),
                               c.width, m);
            const std::uint8_t* got = picture.Image().constScanLine(y);
            for (int x = 0; x < c.panel.width(); ++x) {
                const int sx = static_cast<int>((2LL * x + 1) * c.width / (2LL * c.panel.width()));
                ASSERT_EQ(0, std::memcmp(got + 4 * x, row.data() + 4 * sx, 4))
                    << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(PreviewPicture, FollowsAFrameThatChangesSizeAndFormat) {
    Init();
    PreviewPicture picture;
    const QSize panel(320, 240);
    struct Step {
        GstVideoFormat format;
        int width, height;
    };
    const Step steps[] = {{GST_VIDEO_FORMAT_YUY2, 640, 480},
                          {GST_VIDEO_FORMAT_I420, 160, 120},
                          {GST_VIDEO_FORMAT_YUY2, 1280, 720},
                          {GST_VIDEO_FORMAT_I420, 352, 288},
                          {GST_VIDEO_FORMAT_BGR, 160, 120}};
    for (const Step& s : steps) {
        GstVideoInfo info = Info(s.format, s.width, s.height);
        GstRef<GstBuffer> buffer = AdoptGst(SmoothFrame(info));
        ASSERT_TRUE(picture.Render(info, buffer.Get(), panel));
        EXPECT_LE(Compare(picture.Image(), FormerPicture(info, buffer.Get(), panel)).largest,
                  kLargest)
            << gst_video_format_to_string(s.format) << " " << s.width;
    }
}

TEST(PreviewPicture, UnreadableFramesLeaveTheLastPicture) {
    Init();
    PreviewPicture picture;
    GstVideoInfo info = Info(GST_VIDEO_FORMAT_YUY2, 160, 120);
    GstRef<GstBuffer> good = AdoptGst(SmoothFrame(info));
    ASSERT_TRUE(picture.Render(info, good.Get(), QSize(80, 60)));
    const QImage before = picture.Image().copy();

    // A buffer shorter than its caps (ending at an inaccessible page, so a
    // read past it faults), an empty target, no buffer, and a sample
    // without caps. The page goes after the last reference to the buffer.
    testsupport::GuardedBuffer shortMemory(160 * 2 * 119);
    GstRef<GstBuffer> shorter = AdoptGst(
        gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, shortMemory.data(),
                                    shortMemory.size(), 0, shortMemory.size(), nullptr, nullptr));
    EXPECT_FALSE(picture.Render(info, shorter.Get(), QSize(80, 60)));
    EXPECT_FALSE(picture.Render(info, good.Get(), QSize(0, 60)));
    EXPECT_FALSE(picture.Render(info, nullptr, QSize(80, 60)));
    GstRef<GstSample> bare = AdoptGst(gst_sample_new(good.Get(), nullptr, nullptr, nullptr));
    EXPECT_FALSE(picture.Render(bare.Get(), QSize(80, 60)));
    EXPECT_FALSE(picture.Render(nullptr, QSize(80, 60)));
    EXPECT_EQ(picture.Image(), before);

    GstRef<GstCaps> caps = AdoptGst(gst_video_info_to_caps(&info));
    GstRef<GstSample> sample = AdoptGst(gst_sample_new(good.Get(), caps.Get(), nullptr, nullptr));
    EXPECT_TRUE(picture.Render(sample.Get(), QSize(80, 60)));
    EXPECT_EQ(picture.Image(), before);
}

}  // namespace
}  // namespace velmo::dshow::test
