// The compressor block list: the "Compressors" key's values read into the
// 100-entry table the capture component consults before it offers a
// compressor. A value of 0 hides every compressor whose friendly name contains
// the value's name (compared in upper case); any other value hides nothing.
#pragma once

#include "store/KeyValueStore.h"

#include <array>
#include <string>

namespace velmo::store {

inline constexpr std::size_t kCompressorTableSize = 100;
// Names of 512 characters or more do not fit an entry and are not taken.
inline constexpr std::size_t kCompressorNameMax = 511;

struct CompressorRule {
    std::string Name;  // empty: the entry hides nothing
    bool Enabled = false;
};

using CompressorTable = std::array<CompressorRule, kCompressorTableSize>;

// The compressor key for a RegsPath: "Software\VelmoWebcam\Compressors" when
// regsPath is empty, otherwise regsPath followed by "\Compressors".
std::string CompressorsKeyPath(const std::string& regsPath);

// Loads the values of the key at keyPath into *table: entry b gets value b's
// name and Enabled = its data read into a 32-bit number is non-zero (a value
// shorter than 4 bytes fills the low bytes; one that cannot be read, longer
// than 4 bytes included, counts as 0). At most the first 100 values are taken; a name of 512
// or more characters leaves its entry empty. Entries beyond the number of
// values keep what they held. Returns ERROR_SUCCESS, or the code of the failed
// open with *table unchanged.
[[nodiscard]] LONG LoadCompressorTable(KeyValueStore& store, const std::string& keyPath,
                                       CompressorTable* table);

// True when some entry with Enabled false and a non-empty name occurs, upper
// case against upper case, in friendlyName.
[[nodiscard]] bool IsCompressorHidden(const CompressorTable& table,
                                      const std::string& friendlyName);

// Upper case of the ASCII letters; other bytes, UTF-8 sequences included, stay.
std::string UpperCaseText(const std::string& text);

}  // namespace velmo::store
