// The factory values the settings window's Default button puts into its
// controls. Folders come from the shell folder lookup (FolderFallback.h), the
// compressors and the audio device from the first entry of the window's lists,
// the profiles from the model's PropertiesDefault key (ProfileBlock.h);
// "ProfileIndex" keeps its value.
#pragma once

#include "store/KeyValueStore.h"
#include "store/StoreValues.h"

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

// Night mode is on by factory, but stays off while 1600x1200 holds it locked.
constexpr DWORD FactoryNightMode(bool nightModeLocked) {
    return nightModeLocked ? 0 : 1;
}

}  // namespace velmo::store
