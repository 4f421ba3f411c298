// Canvas operations over a Bitmap; text goes through the shared FontEngine.
#include "text/Canvas.h"

#include <algorithm>
#include <cstdint>

#include "FontEngine.h"

namespace velmo::text {

void Canvas::FillRect(const Rect& r) {
    target_.FillRect(r, brush_.color);
}

TextSize Canvas::TextExtent(std::string_view utf8) const {
    return FontEngine::Instance().Measure(font_, utf8);
}

void Canvas::TextOut(int x, int y, std::string_view utf8) {
    // The fill has to come before the glyphs, or it would cover them. With an unusable font the
    // extent is 0 x 0, so nothing is filled either.
    if (!brush_.clear) {
        const TextSize size = TextExtent(utf8);
        target_.FillRect(Rect{x, y, x + size.width, y + size.height}, brush_.color);
    }
    FontEngine::Instance().Draw(target_, x, y, font_, utf8);
}

void Canvas::StretchDraw(const Rect& dst, const Bitmap& src) {
    const int dw = dst.right - dst.left;
    const int dh = dst.bottom - dst.top;
    if (dw <= 0 || dh <= 0 || src.Empty())
        return;
    // Only the loops are clipped; the source position is still counted from the unclipped dst, so
    // a partly visible picture is cut off and not squeezed.
    const int left = std::max(dst.left, 0);
    const int right = std::min(dst.right, target_.Width());
    const int top = std::max(dst.top, 0);
    const int bottom = std::min(dst.bottom, target_.Height());
    for (int y = top; y < bottom; ++y) {
        // As y - dst.top is below dh, sy stays below the source height: 2 source rows on a dh of 5
        // give rows 0, 0, 0, 1, 1. The 64-bit product cannot overflow.
        const int sy = static_cast<int>(std::int64_t{y - dst.top} * src.Height() / dh);
        const std::uint8_t* in = src.Row(sy);
        std::uint8_t* out = target_.Row(y);
        for (int x = left; x < right; ++x) {
            const int sx = static_cast<int>(std::int64_t{x - dst.left} * src.Width() / dw);
            const std::uint8_t* p = in + static_cast<std::size_t>(sx) * 3;
            std::uint8_t* q = out + static_cast<std::size_t>(x) * 3;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        }
    }
}

}  // namespace velmo::text
