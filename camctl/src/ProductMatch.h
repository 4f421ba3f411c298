// Matching the camera by the product strings of the settings store: ten
// optional text fragments, each a case-sensitive substring of the device
// display name of the camera to control.
#pragma once

#include <store/Schema.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace velmo::camctl {

using store::kProductStringCount;
using store::ProductStringValueName;
// Each product string is read into, and kept in, a buffer of this size.
constexpr std::size_t kProductStringSize = 256;
// Display names longer than this match nothing.
constexpr std::size_t kMaxDisplayNameLength = 127;

using ProductStrings = std::array<std::string, kProductStringCount>;

// The product string held by a value's raw data: the bytes up to the first
// zero, at most kProductStringSize - 1 of them.
std::string ProductStringFromData(const unsigned char* data, std::size_t size);

// The positions, lowest first, whose non-empty product string occurs in the
// display name. Empty for a display name over kMaxDisplayNameLength characters
// (counted up to its first zero byte).
std::vector<int> MatchingPositions(const std::string& displayName, const ProductStrings& strings);

// True when at least one product string is not empty.
[[nodiscard]] bool AnyProductString(const ProductStrings& strings);

}  // namespace velmo::camctl
