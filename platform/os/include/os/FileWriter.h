// The one way this system writes a file: into a new temporary file beside
// the target, flushed to disk and renamed over the target only when
// complete. Only a regular file is ever replaced; a symbolic link, FIFO,
// device node, socket or folder at the target is refused before anything is
// written, so that a save can never turn /dev/null into a file or write
// through a link into somebody else's file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "os/Win32Error.h"

namespace velmo::os {

// What a writer may do with an existing target.
enum class WriteMode {
    kReplaceRegularFile,  // an existing regular file is replaced (its mode kept when it is ours)
    kCreateNew,           // any existing target is refused (ERROR_FILE_EXISTS)
};

// Whether `target` may be written in `mode`: it is missing in an existing
// folder, or (kReplaceRegularFile) a regular file. The target is examined
// with lstat, never followed through a link.
// Returns ERROR_SUCCESS, ERROR_BAD_FILE_TYPE ("not a regular file": a link,
// FIFO, device, socket or folder), ERROR_FILE_EXISTS (kCreateNew and the
// name exists), ERROR_PATH_NOT_FOUND (the folder is missing),
// ERROR_INVALID_NAME (empty, or a name ending in "/") or another mapped code.
[[nodiscard]] DWORD CheckWriteTarget(const std::string& target,
                                     WriteMode mode = WriteMode::kReplaceRegularFile);

// A file being written beside its target. Open() checks the target
// (CheckWriteTarget) and creates ".<name>.<random>.tmp" in the target's
// folder with O_CREAT | O_EXCL | O_NOFOLLOW and mode 0600; Write() appends;
// Commit() fsyncs it, checks the target once more, renames it into place and
// only then gives it its final permission bits: a replaced file's own
// (without set-user-ID, set-group-ID and sticky) when that file belonged to
// this user, else those of a new file (0666 less the umask). The file is
// never given to another owner. Destroying a writer that was not committed
// removes the temporary file: a failed write leaves the target as it was and
// nothing beside it.
class AtomicFileWriter {
  public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Returns the codes of CheckWriteTarget, or the mapped code of the
    // creation (ERROR_ACCESS_DENIED for a folder the user may not write,
    // ERROR_DISK_FULL, ...).
    [[nodiscard]] DWORD Open(const std::string& target,
                             WriteMode mode = WriteMode::kReplaceRegularFile);

    // Appends bytes. Returns ERROR_SUCCESS, ERROR_INVALID_HANDLE (not open),
    // ERROR_DISK_FULL (also for a file too large for the file system) or
    // another mapped code; after a failure the writer can only be abandoned.
    [[nodiscard]] DWORD Write(const void* data, std::size_t size);
    [[nodiscard]] DWORD Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }

    // The open descriptor of the temporary file (-1 when not open), for
    // writers that hand it to a library; the writer keeps owning it.
    int Descriptor() const { return fd_; }

    // Puts the written file in place. Returns ERROR_SUCCESS, the codes of
    // CheckWriteTarget (the target changed meanwhile), ERROR_DISK_FULL or
    // another mapped code; on failure the temporary file is removed.
    [[nodiscard]] DWORD Commit();

    // Removes the temporary file; the target stays as it was.
    void Abandon();

  private:
    int fd_ = -1;
    std::string target_;
    std::string temp_;
    WriteMode mode_ = WriteMode::kReplaceRegularFile;
    DWORD failed_ = ERROR_SUCCESS;
};

// The name of the target whose staging file is called `fileName`
// (".<name>.<random>.tmp", as AtomicFileWriter makes them), or "" when
// `fileName` is not such a name. For finding what a killed writer left.
std::string StagedTargetName(const std::string& fileName);

// Writes `bytes` as the whole content of `target` with an AtomicFileWriter.
// Returns the codes of AtomicFileWriter's Open, Write and Commit.
[[nodiscard]] DWORD WriteFileAtomic(const std::string& target, std::string_view bytes,
                                    WriteMode mode = WriteMode::kReplaceRegularFile);

// Moves a finished file (a recording) to `to`: first to a new name beside
// the target (a rename on one file system, else a copy flushed to disk), then
// renamed over the target under the same rule as the writer. The source is
// removed only once the target is complete; on failure it stays where it
// was, with mode 0600 (narrowed before the move so that nothing beside the
// target is ever open to others). The final bits follow the writer's rule.
// Returns ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no source), the codes of
// CheckWriteTarget, ERROR_DISK_FULL or another mapped code.
[[nodiscard]] DWORD MoveFileIntoPlace(const std::string& from, const std::string& to,
                                      WriteMode mode = WriteMode::kReplaceRegularFile);

// A short English text for a code of the writers: "not a regular file" for
// ERROR_BAD_FILE_TYPE, "the file already exists", "the folder does not
// exist", "access is denied", "there is not enough space on the disk", ...
std::string FileWriteErrorText(DWORD code);

}  // namespace velmo::os
