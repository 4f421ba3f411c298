// Strict conversions between UTF-8 and UTF-16LE for the .reg text format: a
// conversion either reproduces every character or fails, never guesses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmo::reg::internal {

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
[[nodiscard]] bool IsValidUtf8(const std::string& bytes);

// UTF-8 to UTF-16 code units. Returns false on malformed input.
[[nodiscard]] bool Utf8ToUtf16(const std::string& in, std::u16string* out);

// UTF-16 code units to UTF-8. Returns false on an unpaired surrogate.
[[nodiscard]] bool Utf16ToUtf8(const std::u16string& in, std::string* out);

}  // namespace velmo::reg::internal
