// JPEG through libjpeg and 24-bit BMP, each saved through a temporary
// sibling that replaces the target (a regular file only) when complete; the
// photo date stamp drawn with Qt's painter.
#include "capture/PictureWriter.h"

#include <QDate>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "os/FileWriter.h"

namespace velmo::capture {
namespace {

// 96 dots per inch divided by 0.0254 metres per inch is 3779.5, rounded up.
constexpr int kDotsPerMeter96Dpi = 3780;

// The result includes the dot: "a/Photo.JPG" gives ".jpg". A dot before the last slash belongs to
// a folder, so "a.b/photo" gives an empty string.
std::string LowerExtension(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Writes bytes to path the one way files are written: beside the target,
// renamed into place when complete; only a regular file is replaced.
[[nodiscard]] bool SaveBytes(const std::string& path, const unsigned char* data, std::size_t size) {
    return os::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(data), size)) ==
           velmo::ERROR_SUCCESS;
}

// The error manager and the output buffer live in one object whose address
// libjpeg holds, so that neither is a register variable across the longjmp.
struct JpegError {
    // Must stay the first member: JpegErrorExit turns the jpeg_error_mgr pointer it gets from
    // libjpeg back into a JpegError pointer by a cast.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    // Null with size 0 tells jpeg_mem_dest to allocate the buffer itself; it does so with malloc,
    // hence std::free and not delete.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// libjpeg requires that error_exit does not return, and its default ends the process. The jump
// goes back to the setjmp in EncodeJpeg, which must still be running.
void JpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Receives warnings and trace messages; dropping them keeps stderr quiet and lets the encoding go
// on.
void JpegSilence(j_common_ptr, int) {}

// Encodes rows (RGB, width x 3 bytes each) into file; false on any libjpeg error.
[[nodiscard]] bool EncodeJpeg(std::vector<unsigned char>* out, const QImage& rgb, int quality) {
    jpeg_compress_struct info;
    JpegError error;
    // The handlers are installed before jpeg_create_compress, since that call can already report
    // an error through them.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegSilence;
    // Returns 0 when first called and 1 when JpegErrorExit jumps back, so this branch is the
    // common exit for an error in any libjpeg call below.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(error.buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &error.buffer, &error.size);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Derives its settings from in_color_space, so the input description above has to be set
    // first; the quality comes after, or the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are fetched one at a time because QImage pads each to a multiple of 4 bytes. The
        // cast only satisfies libjpeg's signature; the row is just read.
        JSAMPROW row =
            const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Flushes the last bytes and sets the final buffer and size, so neither may be read before
    // this call.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    out->assign(error.buffer, error.buffer + error.size);
    std::free(error.buffer);
    return true;
}

void PutLe16(std::vector<unsigned char>* out, unsigned v) {
    out->push_back(static_cast<unsigned char>(v & 0xFF));
    out->push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}
void PutLe32(std::vector<unsigned char>* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// Goes by the name alone, in any letter case; WritePicture refuses a path that yields None.
PictureFormat PictureFormatForPath(const std::string& path) {
    std::string ext = LowerExtension(path);
    if (ext == ".jpg" || ext == ".jpeg")
        return PictureFormat::Jpeg;
    if (ext == ".bmp")
        return PictureFormat::Bmp;
    return PictureFormat::None;
}

// The quality is clamped, so 0 becomes 1 and 150 becomes 100. The conversion gives the 3-byte RGB
// pixels that EncodeJpeg expects and drops any alpha.
bool WriteJpeg(const QImage& image, const std::string& path, int quality) {
    if (image.isNull() || path.empty())
        return false;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::vector<unsigned char> data;
    if (!EncodeJpeg(&data, rgb, std::clamp(quality, 1, 100)))
        return false;
    return SaveBytes(path, data.data(), data.size());
}

bool WriteBmp(const QImage& image, const std::string& path) {
    if (image.isNull() || path.empty())
        return false;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const std::uint32_t w = static_cast<std::uint32_t>(rgb.width());
    const std::uint32_t h = static_cast<std::uint32_t>(rgb.height());
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16, a
    // width of 4 stays at 12.
    const std::uint32_t stride = (w * 3 + 3) & ~3u;
    const std::uint64_t imageBytes = static_cast<std::uint64_t>(stride) * h;
    // The file size is stored in 32 bits. The product above is computed in 64 bits so that an
    // oversized image is refused here instead of wrapping round.
    if (imageBytes + 54 > 0xFFFFFFFFull)
        return false;
    std::vector<unsigned char> head;
    // The order of these writes is the file layout: a 14-byte file header, then a 40-byte info
    // header, so the pixels start at 54. A 5 by 2 image has 32 pixel bytes and a file size of 86.
    head.push_back('B');
    head.push_back('M');
    PutLe32(&head, static_cast<std::uint32_t>(54 + imageBytes));
    PutLe32(&head, 0);
    PutLe32(&head, 54);
    PutLe32(&head, 40);
    PutLe32(&head, w);
    PutLe32(&head, h);  // positive: rows bottom-up
    PutLe16(&head, 1);
    PutLe16(&head, 24);
    PutLe32(&head, 0);  // BI_RGB
    PutLe32(&head, static_cast<std::uint32_t>(imageBytes));
    PutLe32(&head, kDotsPerMeter96Dpi);
    PutLe32(&head, kDotsPerMeter96Dpi);
    PutLe32(&head, 0);
    PutLe32(&head, 0);
    std::vector<unsigned char> data(std::move(head));
    data.reserve(54 + static_cast<std::size_t>(imageBytes));
    // Reused for every row; the loop never writes past 3 * w, so the padding bytes stay zero.
    std::vector<unsigned char> row(stride, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        // Bottom-up order: the first row written is the last row of the image.
        const uchar* src = rgb.constScanLine(static_cast<int>(h - 1 - y));
        for (std::uint32_t x = 0; x < w; ++x) {
            // BMP stores blue, green, red, so the outer two bytes change places.
            row[3 * x] = src[3 * x + 2];
            row[3 * x + 1] = src[3 * x + 1];
            row[3 * x + 2] = src[3 * x];
        }
        data.insert(data.end(), row.begin(), row.end());
    }
    return SaveBytes(path, data.data(), data.size());
}

bool WritePicture(const QImage& image, const std::string& path) {
    switch (PictureFormatForPath(path)) {
        case PictureFormat::Jpeg:
            return WriteJpeg(image, path);
        case PictureFormat::Bmp:
            return WriteBmp(image, path);
        case PictureFormat::None:
            break;
    }
    return false;
}

QString PhotoDateText() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

void DrawPhotoDateStamp(QImage* image, const QString& date) {
    if (!image || image->isNull())
        return;
    // A height of 480 gives 24 points, which is 32 pixels at 96 dpi. Below 20 rows the division
    // gives 0 and the image is left unstamped.
    const int points = image->height() / 20;
    if (points <= 0)
        return;
    // Point sizes mean what they mean on a 96-dpi canvas.
    image->setDotsPerMeterX(kDotsPerMeter96Dpi);
    image->setDotsPerMeterY(kDotsPerMeter96Dpi);
    // Opened after the resolution is set, because the painter scales point sizes by the resolution
    // of its image.
    QPainter painter(image);
    QFont font = painter.font();
    font.setPointSize(points);
    painter.setFont(font);
    painter.setPen(QColor(255, 0, 0));
    painter.setBackgroundMode(Qt::TransparentMode);
    // drawText takes the baseline, so the ascent, measured for this same image, is added to put
    // the top of the text about 2 pixels below the edge.
    const QFontMetrics metrics(font, image);
    painter.drawText(QPoint(2, 2 + metrics.ascent()), date);
}

}  // namespace velmo::capture
