// UTF-8 decoding for the rasteriser. Malformed sequences decode to U+FFFD so
// that a bad text still draws something and never reads past its end.
#pragma once

#include <string>
#include <string_view>

namespace velmo::text {

// The code points of utf8; each malformed byte becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);

}  // namespace velmo::text
