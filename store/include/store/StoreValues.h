// Typed reads and writes of the settings tree's values over a KeyValueStore:
// numbers, texts, FlagStrings, the stored capture format, the flicker choice.
// A read that fails leaves its destination as it was, so callers can preset it.
#pragma once

#include "store/KeyValueStore.h"

#include <velmo/WinTypes.h>

#include <string>

namespace velmo::store {

// Reads a REG_DWORD (4 bytes, little-endian) into *value. Returns the store's
// code; *value is unchanged on failure.
[[nodiscard]] LONG ReadDword(KeyValueStore& store, StoreKey key, const std::string& name,
                             DWORD* value);

// Writes a REG_DWORD. Returns the store's code.
[[nodiscard]] LONG WriteDword(KeyValueStore& store, StoreKey key, const std::string& name,
                              DWORD value);

// Reads a REG_SZ with a buffer of bufferBytes: the text is the data up to its
// first zero byte. A value larger than the buffer fails (ERROR_MORE_DATA).
// *bytes (optional) receives the number of bytes read. *text and *bytes are
// unchanged on failure.
[[nodiscard]] LONG ReadText(KeyValueStore& store, StoreKey key, const std::string& name,
                            DWORD bufferBytes, std::string* text, DWORD* bytes = nullptr);

// Writes text as REG_SZ with its terminating zero (length + 1 bytes). Returns
// the store's code.
[[nodiscard]] LONG WriteText(KeyValueStore& store, StoreKey key, const std::string& name,
                             const std::string& text);

// A FlagString: REG_SZ of exactly one byte, "Y" or "N", without a terminator.
// Read as with a two-byte buffer and only the first byte tested: true when it
// is 'Y'; false for anything else, an empty value and a missing one. A longer
// value ("Yes") is judged by its first byte too.
[[nodiscard]] bool ReadFlagString(KeyValueStore& store, StoreKey key, const std::string& name);

// Writes "Y" or "N" as one byte of REG_SZ. Returns the store's code.
[[nodiscard]] LONG WriteFlagString(KeyValueStore& store, StoreKey key, const std::string& name,
                                   bool on);

// Reads a binary value of exactly size bytes into data. A value of another
// size is not taken (ERROR_INVALID_DATA, 13) and leaves data as it was.
[[nodiscard]] LONG ReadExactBinary(KeyValueStore& store, StoreKey key, const std::string& name,
                                   BYTE* data, DWORD size);

// Writes size bytes as REG_BINARY. Returns the store's code.
[[nodiscard]] LONG WriteBinary(KeyValueStore& store, StoreKey key, const std::string& name,
                               const BYTE* data, DWORD size);

// Reads "Pin_Data" from the root key: biCompression of *format is first set to
// the no-format marker 0xFFFFFFFF, so that a missing or malformed value leaves
// the marker for the capture component. Returns the store's code.
[[nodiscard]] LONG ReadPinData(KeyValueStore& store, StoreKey rootKey, VIDEOINFOHEADER* format);

// The mains frequency the flicker suppression is set to.
enum class MainsFrequency { Hz50 = 1, Hz60 = 2 };

// "Flicker" as stored: 1 selects 50 Hz, every other value 60 Hz.
constexpr MainsFrequency FlickerFromStored(DWORD stored) {
    return stored == 1 ? MainsFrequency::Hz50 : MainsFrequency::Hz60;
}
[[nodiscard]] constexpr DWORD FlickerToStored(MainsFrequency frequency) {
    return static_cast<DWORD>(frequency);
}

// Reads "Flicker" from the PropertyValue key; a missing value reads as the
// factory choice, 60 Hz.
MainsFrequency ReadFlicker(KeyValueStore& store, StoreKey propertyValueKey);

}  // namespace velmo::store
