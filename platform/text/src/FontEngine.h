// The process-wide FreeType and fontconfig state behind every Canvas: faces
// resolved by name and charset, fallback faces per code point, and the one
// lock that FreeType's objects need (texts are rendered from the streaming
// thread as well as the user interface thread).
#pragma once

#include <string>
#include <string_view>

#include "text/Bitmap.h"
#include "text/Canvas.h"
#include "text/Font.h"

namespace velmo::text {

class FontEngine {
  public:
    static FontEngine& Instance();

    // Extent of utf8 in font; 0 x 0 when no face can be loaded.
    TextSize Measure(const Font& font, std::string_view utf8);

    // Draws the glyphs of utf8 in font.color with the cell's top-left corner
    // at (x, y), clipped to target.
    void Draw(Bitmap& target, int x, int y, const Font& font, std::string_view utf8);

    // Family name of the face font resolves to; empty when none loads.
    std::string Family(const Font& font);

  private:
    FontEngine();
    ~FontEngine();
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    struct Impl;
    Impl* impl_;
};

}  // namespace velmo::text
