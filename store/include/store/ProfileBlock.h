// The stored image profiles: the 296-byte ProfileBlock of 37 PropertyEntry
// records, its value names, and the profile algorithms of the settings window
// (load one profile, restore the factory profiles, store the current one).
// Blocks are carried byte for byte, so entries nobody interprets survive every
// read and write unchanged.
#pragma once

#include "store/KeyValueStore.h"

#include <array>
#include <cstdint>
#include <string>

namespace velmo::store {

// A camera property value with its flags word (1 automatic, 2 manual).
struct PropertyEntry {
    std::int32_t Value = 0;
    std::int32_t Flags = 0;
    [[nodiscard]] friend bool operator==(const PropertyEntry&, const PropertyEntry&) = default;
};

inline constexpr std::int32_t kFlagsAutomatic = 1;
inline constexpr std::int32_t kFlagsManual = 2;

// Entry meanings; the other entries are kept as they are.
inline constexpr int kEntryBrightness = 0;
inline constexpr int kEntryContrast = 1;
inline constexpr int kEntryGamma = 2;
inline constexpr int kEntryHue = 3;
inline constexpr int kEntrySaturation = 4;
inline constexpr int kEntrySharpness = 5;
inline constexpr int kEntryBacklight = 10;
inline constexpr int kSliderCount = 6;  // entries 0 to 5 follow the six sliders

// The seven presets, by profile number.
enum class ProfilePreset {
    Fluorescent = 0,
    Incandescent = 1,
    Halogen = 2,
    Sunny = 3,
    Cloudy = 4,
    Night = 5,
    Custom = 6,
};
inline constexpr int kProfileCount = 7;

class ProfileBlock {
  public:
    static constexpr int kEntryCount = 37;
    static constexpr DWORD kBytes = 296;

    // The entry at index 0 to 36; {0, 0} outside that range.
    PropertyEntry Entry(int index) const;
    // Replaces an entry; false (and nothing changed) outside 0 to 36.
    [[nodiscard]] bool SetEntry(int index, PropertyEntry entry);
    // Replaces only the Value of an entry; false outside 0 to 36.
    [[nodiscard]] bool SetValue(int index, std::int32_t value);

    const BYTE* Data() const { return bytes_.data(); }
    BYTE* Data() { return bytes_.data(); }

    [[nodiscard]] friend bool operator==(const ProfileBlock&, const ProfileBlock&) = default;

  private:
    std::array<BYTE, kBytes> bytes_{};
};
static_assert(ProfileBlock::kEntryCount * 8 == ProfileBlock::kBytes);

// "PropertySetting%02d" for the profile number.
std::string ProfileValueName(int profile);

// Reads profile n from an open per-model key. Only a value of exactly 296
// bytes is taken; otherwise (missing, another size) *block is unchanged and
// the failure code is returned.
[[nodiscard]] LONG ReadProfile(KeyValueStore& store, StoreKey key, int profile,
                               ProfileBlock* block);

// Writes the block as profile n (REG_BINARY, 296 bytes). Returns the store's code.
[[nodiscard]] LONG WriteProfile(KeyValueStore& store, StoreKey key, int profile,
                                const ProfileBlock& block);

// Opens the per-model key at keyPath, creating it when it does not exist, and
// reads profile n into *block. Returns ERROR_SUCCESS when the profile was read;
// otherwise the code of the failed open or read, with *block unchanged.
[[nodiscard]] LONG LoadProfileValue(KeyValueStore& store, const std::string& keyPath, int profile,
                                    ProfileBlock* block);

// Restores the factory profiles: for n = 0 to 6, reads profile n from
// defaultsPath into *block and writes *block as profile n into propertiesPath.
// A defaults key that cannot be opened skips that n; a missing default value
// leaves *block as the previous step left it, and that block is written. A
// properties key that cannot be opened skips the write. Returns the number of
// profiles written.
int RestoreFactoryProfiles(KeyValueStore& store, const std::string& defaultsPath,
                           const std::string& propertiesPath, ProfileBlock* block);

// Stores the current profile: the six slider positions go into entries 0 to 5
// of *block (the other entries, backlight included, stay), and the whole block
// is written as profile n into propertiesPath. Returns the store's code of the
// failed open or write, or ERROR_SUCCESS.
[[nodiscard]] LONG StoreCurrentProfile(KeyValueStore& store, const std::string& propertiesPath,
                                       int profile,
                                       const std::array<std::int32_t, kSliderCount>& sliders,
                                       ProfileBlock* block);

}  // namespace velmo::store
