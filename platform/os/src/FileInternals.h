// Path and placement helpers shared by the file services and the writer.
#pragma once

#include <string>

#include <sys/types.h>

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

// Holds the open regular file `fd` for this process (see
// HoldRecordingFile): waits for its exclusive lock and keeps a duplicate of
// the descriptor. Returns false when it cannot be locked.
[[nodiscard]] bool HoldDescriptor(int fd);
// The descriptor of this process's hold on the file, or -1. It stays the
// table's: used only while the caller knows the hold lasts.
int HeldDescriptor(dev_t dev, ino_t ino);
// Ends this process's hold on the file with this device and inode.
void ReleaseHold(dev_t dev, ino_t ino);

}  // namespace velmo::os::detail
