// The built-in 8 x 16 monochrome font of the stream-timing overlay: glyph g
// is bytes 16g to 16g + 15, one byte per row from the top, most significant
// bit leftmost. Printable ASCII has shapes (capitals on rows 2 to 8,
// descenders down to row 10, all inside the 12 rows the overlay draws);
// every other code is blank.
#pragma once

#include <array>
#include <cstdint>

namespace velmo {

inline constexpr int kOverlayGlyphBytes = 16;

// The font, 256 glyphs.
const std::array<std::uint8_t, 256 * kOverlayGlyphBytes>& OverlayFont();

}  // namespace velmo
