// The three save folders of the settings tree and their fallbacks: a folder
// value that cannot be read or holds no text is replaced by the user's shell
// folder for its kind and written back at once. The shell folder lookup is
// passed in, so the settings window can hand over the desktop's user folders
// and tests a fake.
#pragma once

#include "store/KeyValueStore.h"

#include <functional>
#include <string>

namespace velmo::store {

enum class FolderKind { Pictures, Videos, Music };

// The user's My Pictures, My Videos or My Music folder; "" when there is none.
using ShellFolderLookup = std::function<std::string(FolderKind)>;

// "PicFilePath", "VideoFilePath" or "AudioFilePath".
const char* FolderValueName(FolderKind kind);

// The replacement for an empty folder value: My Pictures for photos; My Videos
// for video, My Pictures when that is empty; My Music for audio, My Pictures
// when that is empty.
std::string FallbackFolder(FolderKind kind, const ShellFolderLookup& lookup);

// The factory folder that the Default button puts into the controls: My
// Pictures; My Videos, or My Pictures when that is empty; My Music.
std::string FactoryFolder(FolderKind kind, const ShellFolderLookup& lookup);

// Reads the folder value of its kind from the open SettingValue key with a
// 512-byte buffer. When the read fails, gives zero bytes or an empty text, the
// fallback folder is taken and written back at once (text and terminating
// zero); *replaced (optional) tells which happened. Returns the folder; a
// failed write-back still returns the replacement.
std::string ReadFolderWithFallback(KeyValueStore& store, StoreKey settingValueKey, FolderKind kind,
                                   const ShellFolderLookup& lookup, bool* replaced = nullptr);

}  // namespace velmo::store
