// File services with Win32 results: the temporary folder, moving and
// deleting files, clearing attributes, the open-for-append test and the
// existence tests.
#pragma once

#include <string>

#include "os/Win32Error.h"

namespace velmo::os {

// The temporary folder with its trailing separator: $TMPDIR when it names a
// folder, else "/tmp/".
std::string GetTempPath();

// Moves a file or folder to a new name; an existing destination is never
// replaced (ERROR_ALREADY_EXISTS). Within one file system this is a rename.
// Across file systems a file is copied to a hidden temporary name beside the
// destination, flushed to disk, renamed into place, and only then is the
// source deleted: a failed move leaves no partial destination and keeps the
// source (a source that cannot be removed afterwards stays beside the
// complete destination, and the move counts as done). Folders are not moved
// across file systems (ERROR_NOT_SAME_DEVICE).
// Returns ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no source),
// ERROR_PATH_NOT_FOUND (destination folder missing), ERROR_ACCESS_DENIED,
// ERROR_ALREADY_EXISTS, ERROR_DISK_FULL (also for a file too large for the
// destination's file system) or another mapped code.
[[nodiscard]] DWORD MoveFile(const std::string& from, const std::string& to);

// Deletes a file (not a folder: ERROR_ACCESS_DENIED, as on Windows).
// Returns ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED or another mapped code.
[[nodiscard]] DWORD DeleteFile(const std::string& path);

// Clears the read-only attribute: makes the file writable by its owner.
// Returns ERROR_SUCCESS or the mapped code.
[[nodiscard]] DWORD ClearFileAttributes(const std::string& path);

// Whether the file can be opened for binary appending: it exists or can be
// created, may be written, and no other open handle holds it (a write lease
// can be taken; on file systems without leases the open alone decides). A
// file that did not exist before the test is removed again.
[[nodiscard]] bool CanOpenForBinaryAppend(const std::string& path);

// Whether `path` names an existing folder (symbolic links followed).
[[nodiscard]] bool DirectoryExists(const std::string& path);

// Whether `path` names an existing file of any kind but a folder.
[[nodiscard]] bool FileExists(const std::string& path);

}  // namespace velmo::os
