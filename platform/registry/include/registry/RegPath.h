// Full key names as users write them: a root ("HKCU", "HKEY_CURRENT_USER",
// "HKU", "HKEY_USERS", "HKLM", "HKEY_LOCAL_MACHINE", any case) followed by
// '\' and the path below it.
#pragma once

#include <string>

#include "registry/Registry.h"

namespace velmo::reg {

// Splits a full key name into its predefined root and the path below it
// (without leading or trailing separators). Returns false, leaving the
// outputs alone, when the name does not start with a known root.
[[nodiscard]] bool ParseKeyName(const std::string& fullName, HKEY* root, std::string* subKey);

// The long name of a predefined root ("HKEY_CURRENT_USER"); "" for any other handle.
std::string RootName(HKEY root);

// RootName(root), then '\' and subKey when subKey is not empty.
std::string FullKeyName(HKEY root, const std::string& subKey);

// The path of subKey below root with every key name as stored (the case it was
// created with). Returns ERROR_FILE_NOT_FOUND when a key of it does not exist.
[[nodiscard]] LONG StoredKeyPath(HKEY root, const std::string& subKey, std::string* stored);

}  // namespace velmo::reg
