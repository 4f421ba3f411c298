// The factory values the settings window's Default button puts into its
// controls. Folders come from the shell folder lookup (FolderFallback.h), the
// compressors and the audio device from the first entry of the window's lists,
// the profiles from the model's PropertiesDefault key (ProfileBlock.h);
// "ProfileIndex" keeps its value.
#pragma once

#include "store/KeyValueStore.h"
#include "store/Schema.h"
#include "store/StoreValues.h"

#include <array>

namespace velmo::store {

inline constexpr DWORD kFactoryMirror = 0;
inline constexpr DWORD kFactoryFlip = 0;
inline constexpr DWORD kFactoryBacklight = 0;
inline constexpr DWORD kFactoryFlicker = FlickerToStored(MainsFrequency::Hz60);
inline constexpr DWORD kFactoryFocus = 0;  // Normal, on models with focus choices
inline constexpr DWORD kFactoryZoom = 100;
inline constexpr DWORD kFactorySizeIndex = 4;       // "640x480"
inline constexpr DWORD kFactoryPicFormatIndex = 0;  // JPEG
inline constexpr DWORD kFactoryFRate = 0;
inline constexpr bool kFactoryPicShowDate = false;
inline constexpr bool kFactoryShowDate = false;
inline constexpr bool kFactoryCapAudio = true;

// The first entries of the compressor lists when "COMPRESSORMODE" offers
// neither "WMV" nor "WMA": the factory compressors of the shipped tree.
inline constexpr char kNoCompressAvi[] = "No Compress AVI";
inline constexpr char kNoCompressWav[] = "No Compress WAV";

// Night mode is on by factory, but stays off while 1600x1200 holds it locked.
[[nodiscard]] constexpr DWORD FactoryNightMode(bool nightModeLocked) {
    return nightModeLocked ? 0 : 1;
}

// The factory numbers and flags as a table (night mode as when unlocked).
struct FactoryValue {
    const char* KeyPath;
    const char* Name;
    ValueKind Kind;  // Dword or FlagString
    DWORD Value;     // the number, or 1 for "Y" and 0 for "N"
};

inline constexpr std::array<FactoryValue, 13> kFactoryValues{{
    {kPropertyValueKeyPath, kMirror, ValueKind::Dword, kFactoryMirror},
    {kPropertyValueKeyPath, kFlip, ValueKind::Dword, kFactoryFlip},
    {kPropertyValueKeyPath, kFlicker, ValueKind::Dword, kFactoryFlicker},
    {kPropertyValueKeyPath, kNightMode, ValueKind::Dword, FactoryNightMode(false)},
    {kPropertyValueKeyPath, kBacklight, ValueKind::Dword, kFactoryBacklight},
    {kPropertyValueKeyPath, kZoom, ValueKind::Dword, kFactoryZoom},
    {kPropertyValueKeyPath, kFocus, ValueKind::Dword, kFactoryFocus},
    {kSettingValueKeyPath, kSizeIndex, ValueKind::Dword, kFactorySizeIndex},
    {kSettingValueKeyPath, kFRate, ValueKind::Dword, kFactoryFRate},
    {kSettingValueKeyPath, kPicFormatIndex, ValueKind::Dword, kFactoryPicFormatIndex},
    {kSettingValueKeyPath, kPicShowDate, ValueKind::FlagString, kFactoryPicShowDate},
    {kSettingValueKeyPath, kShowDate, ValueKind::FlagString, kFactoryShowDate},
    {kSettingValueKeyPath, kCapAudio, ValueKind::FlagString, kFactoryCapAudio},
}};

}  // namespace velmo::store
