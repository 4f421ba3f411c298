// Drawing on a Bitmap: solid fills, text measured and drawn with FreeType
// (monochrome glyphs, so a lit pixel is exactly the font colour), and
// nearest-neighbour stretch drawing. Texts are UTF-8; glyphs the chosen face
// lacks are taken from a fontconfig fallback face when one has them.
#pragma once

#include <string_view>

#include "text/Bitmap.h"
#include "text/Font.h"

namespace velmo::text {

struct Brush {
    Color color = kWhite;
    bool clear = false;  // clear: texts are drawn with a transparent background
};

struct TextSize {
    int width = 0;
    int height = 0;
};

class Canvas {
  public:
    explicit Canvas(Bitmap& target) : target_(target) {}

    Font& GetFont() { return font_; }
    Brush& GetBrush() { return brush_; }

    // Fills r (clipped to the bitmap) with the brush colour.
    void FillRect(const Rect& r);

    // Pixel width (sum of advances) and height (ascent plus descent) of text
    // in the current font; 0 x 0 when the font has no usable face or size.
    TextSize TextExtent(std::string_view utf8) const;
    int TextWidth(std::string_view utf8) const { return TextExtent(utf8).width; }
    int TextHeight(std::string_view utf8) const { return TextExtent(utf8).height; }

    // Draws text with its cell's top-left corner at (x, y), clipped to the
    // bitmap. With a clear brush only the glyph pixels change; otherwise the
    // text cell is first filled with the brush colour. Draws nothing when the
    // font cannot be loaded.
    void TextOut(int x, int y, std::string_view utf8);

    // Stretches src onto dst (clipped to the bitmap), nearest neighbour.
    void StretchDraw(const Rect& dst, const Bitmap& src);

  private:
    Bitmap& target_;
    Font font_;
    Brush brush_;
};

}  // namespace velmo::text
