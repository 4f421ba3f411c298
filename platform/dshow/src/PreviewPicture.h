// The picture of the video window: a camera frame turned into 32-bit RGB at
// the window's own size in one pass, each target pixel taken from the nearest
// source pixel, as an unsmoothed scaled draw picks it. Only the source rows
// and columns the target shows are converted, so a large frame in a small
// window costs the window's size, not the frame's.
#pragma once

#include <QImage>
#include <QSize>

#include <gst/video/video.h>

#include <cstdint>
#include <vector>

namespace velmo::dshow {

// Fixed-point YUV to RGB coefficients with 6 fraction bits, each product
// fitting a signed 16-bit lane: Y' = (Y * 256 * yGain >> 16) - yBias, then
// B = Y' + U * ub, G = Y' - U * ug - V * vg, R = Y' + V * vr, shifted by 6 and
// clamped (U and V less 128).
struct YuvMatrix {
    int yGain = 0;
    int yBias = 0;
    int ub = 0;
    int ug = 0;
    int vg = 0;
    int vr = 0;
};

// The coefficients for the frame's colour matrix and range; false for a
// matrix that is not a YUV one (RGB, unknown).
[[nodiscard]] bool YuvMatrixFor(const GstVideoInfo& info, YuvMatrix& matrix);

// One row of YUY2 (width pixels, pairs sharing U and V) to BGRx with alpha
// 255. The plain form is the reference; the fast form uses the widest vector
// unit the processor has and gives the same bytes.
void Yuy2RowToBgrxPlain(const std::uint8_t* src, std::uint8_t* dst, int width, const YuvMatrix& m);
void Yuy2RowToBgrx(const std::uint8_t* src, std::uint8_t* dst, int width, const YuvMatrix& m);

// The pixels columns[0..count) of one YUY2 row to count BGRx pixels, as the
// row form gives them: a scaled row converted without the columns it skips.
// The plain form is the reference; the fast form (AVX2) gives the same bytes
// and answers false, writing nothing, where the processor lacks it.
void Yuy2PickToBgrxPlain(const std::uint8_t* src, std::uint8_t* dst, const int* columns, int count,
                         const YuvMatrix& m);
[[nodiscard]] bool Yuy2PickToBgrx(const std::uint8_t* src, std::uint8_t* dst, const int* columns,
                                  int count, const YuvMatrix& m);

class PreviewPicture {
  public:
    PreviewPicture() = default;
    ~PreviewPicture();
    PreviewPicture(const PreviewPicture&) = delete;
    PreviewPicture& operator=(const PreviewPicture&) = delete;

    // Draws the frame into Image() at size. False when the frame cannot be
    // read (caps without a size, a buffer shorter than its caps, an empty
    // size); the image then keeps its last picture.
    [[nodiscard]] bool Render(GstSample* sample, QSize size);
    [[nodiscard]] bool Render(const GstVideoInfo& info, GstBuffer* buffer, QSize size);

    const QImage& Image() const { return image_; }

  private:
    enum class Rows { Yuy2, Bgr, Converted };

    [[nodiscard]] bool ConvertWhole(const GstVideoInfo& info, GstVideoFrame& src);
    void FillColumns(int srcWidth, int dstWidth);

    QImage image_;
    std::vector<std::uint8_t> row_;
    std::vector<int> columns_;
    int columnsFrom_ = 0;
    // Formats without a one-pass form go through GStreamer's converter at
    // the frame's size first.
    GstVideoConverter* converter_ = nullptr;
    GstVideoInfo converterInfo_{};
    QImage whole_;
};

}  // namespace velmo::dshow
