// The font a canvas draws with: face name, size in points at 96 dpi, colour
// and the Windows charset number (used as a language hint when a glyph has to
// come from another face).
#pragma once

#include <string>

#include "text/Bitmap.h"

namespace velmo::text {

// Charset numbers as the owner's font reports them.
inline constexpr int kAnsiCharset = 0;
inline constexpr int kDefaultCharset = 1;
inline constexpr int kShiftJisCharset = 128;
inline constexpr int kHangulCharset = 129;
inline constexpr int kGb2312Charset = 134;
inline constexpr int kChineseBig5Charset = 136;

// The face a canvas uses when none is set. fontconfig resolves it to
// DejaVu Sans on the supported systems.
inline constexpr const char* kDefaultFaceName = "MS Sans Serif";

struct Font {
    std::string name =
        kDefaultFaceName;  // resolved through fontconfig ("Arial" -> Liberation Sans)
    int size = 8;          // points at 96 dpi; 0 or less draws nothing
    Color color = kBlack;
    int charset = kDefaultCharset;
};

// Family name of the face font resolves to ("Liberation Sans" for "Arial"),
// or an empty string when no face can be loaded.
std::string ResolvedFamily(const Font& font);

}  // namespace velmo::text
