// A 24-bit off-screen bitmap: rows top-down, 3 bytes per pixel in the order
// blue, green, red, no row padding. The frame filter renders its texts into
// these and reads the rows back as raw pixel arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmo::text {

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    [[nodiscard]] friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kRed{255, 0, 0};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

class Bitmap {
  public:
    // Largest pixel count a bitmap accepts; larger requests give an empty bitmap.
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

    Bitmap() = default;
    // A black bitmap of the given size. A negative or oversized request gives
    // an empty (0 x 0) bitmap.
    Bitmap(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    [[nodiscard]] bool Empty() const { return width_ == 0 || height_ == 0; }

    // Row y counted from the top; null when y is outside the bitmap.
    std::uint8_t* Row(int y);
    const std::uint8_t* Row(int y) const;

    // Pixel (x, y); black when outside the bitmap.
    Color Pixel(int x, int y) const;

    // Fills the part of r that lies inside the bitmap.
    void FillRect(const Rect& r, Color c);

    const std::vector<std::uint8_t>& Bytes() const { return pixels_; }

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace velmo::text
