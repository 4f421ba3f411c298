// The picture writer: photos from the 24-bit still as JPEG (libjpeg, quality
// 90, colour, baseline) or as 24-bit BMP, and the photo date stamp
// ("yyyy-mm-dd" in red at 2,2, font size a twentieth of the picture height).
// Files are written beside their target under a temporary name and renamed
// into place, so a failed write never leaves a partial picture.
#pragma once

#include <QImage>
#include <QString>

#include <string>

namespace velmo::capture {

constexpr int kJpegQuality = 90;

enum class PictureFormat { None, Jpeg, Bmp };

// The format a file name asks for: ".jpg"/".jpeg" JPEG, ".bmp" BMP (any
// case), None for anything else.
PictureFormat PictureFormatForPath(const std::string& path);

// Writes image (any format; converted to 24-bit RGB) as a baseline colour
// JPEG. False when the image is empty or the file cannot be written (also
// when the name holds anything but a regular file: a link, FIFO, device or
// folder, which is left as it was); no file is left behind then.
[[nodiscard]] bool WriteJpeg(const QImage& image, const std::string& path,
                             int quality = kJpegQuality);

// Writes image as an uncompressed 24-bit BMP (bottom-up rows, each padded to
// four bytes). False as for WriteJpeg.
[[nodiscard]] bool WriteBmp(const QImage& image, const std::string& path);

// Writes by PictureFormatForPath; false for an unknown extension.
[[nodiscard]] bool WritePicture(const QImage& image, const std::string& path);

// Today's local date as "yyyy-mm-dd".
QString PhotoDateText();

// Draws date in red with a transparent background at 2,2 on image, in the
// default face at height / 20 points (96 dots per inch). Nothing for an
// image lower than 20 pixels, whose font size would be 0.
void DrawPhotoDateStamp(QImage* image, const QString& date);

}  // namespace velmo::capture
