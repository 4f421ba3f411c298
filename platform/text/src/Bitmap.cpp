// 24-bit bitmap storage and solid fills.
#include "text/Bitmap.h"

#include <algorithm>

namespace velmo::text {

Bitmap::Bitmap(int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    // Multiplies in 64 bits, since 65536 x 65536 would overflow an int. The limit also keeps the
    // storage to at most 201326592 bytes.
    if (std::int64_t{width} * height > kMaxPixels)
        return;
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
}

std::uint8_t* Bitmap::Row(int y) {
    if (y < 0 || y >= height_)
        return nullptr;
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 3;
}

const std::uint8_t* Bitmap::Row(int y) const {
    if (y < 0 || y >= height_)
        return nullptr;
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 3;
}

Color Bitmap::Pixel(int x, int y) const {
    const std::uint8_t* row = Row(y);
    // Row() has already checked y, so a null row stands for a y outside the bitmap.
    if (!row || x < 0 || x >= width_)
        return kBlack;
    const std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
    return Color{p[2], p[1], p[0]};
}

void Bitmap::FillRect(const Rect& r, Color c) {
    // Clipping first means that Row(y) cannot be null below and that the inner loop needs no
    // tests: on a bitmap 8 wide, a rectangle from -5 to 10 fills columns 0 to 7.
    const int left = std::max(r.left, 0);
    const int right = std::min(r.right, width_);
    const int top = std::max(r.top, 0);
    const int bottom = std::min(r.bottom, height_);
    if (left >= right || top >= bottom)
        return;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* p = Row(y) + static_cast<std::size_t>(left) * 3;
        for (int x = left; x < right; ++x, p += 3) {
            p[0] = c.blue;
            p[1] = c.green;
            p[2] = c.red;
        }
    }
}

}  // namespace velmo::text
