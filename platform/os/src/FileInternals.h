// Path and placement helpers shared by the file services and the writer.
#pragma once

#include <string>

namespace velmo::os::detail {

// The folder part of a path ("." for a bare name, "/" at the root).
std::string ParentOf(const std::string& path);
// The last component of a path, trailing separators ignored.
std::string BaseOf(const std::string& path);
// Flushes a folder's entries to disk (best effort).
void SyncFolder(const std::string& folder);
// Puts `temp` in place as `to` without replacing an existing `to`; 0 or the
// errno (EEXIST when `to` exists). `temp` is gone afterwards on success.
int PlaceNoReplace(const std::string& temp, const std::string& to);

}  // namespace velmo::os::detail
