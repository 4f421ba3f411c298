// The temporary files of recordings: a private folder of the user's and the
// exclusive creation of "videotmpNNNN.avi" / "audiotmpNNNN.wav" in it.
//
// The folder is never shared with another user: it is a subfolder of
// $TMPDIR when that names a folder, else of the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache), which lies on the user's own disk so
// that saving a recording into the home folder is a rename, not a copy. It
// is created 0700; an existing one must be a real folder (lstat, not
// followed), owned by the user and of mode 0700, else it is left alone and
// a fresh private folder beside it is used instead.
#pragma once

#include <string>
#include <vector>

#include "os/Win32Error.h"

namespace velmo::os {

// The private folder of recordings with its trailing separator, created
// when missing: "$TMPDIR/velmo-recordings-<uid>/" or
// "$XDG_CACHE_HOME/velmo/recordings/" (the cache folder made 0700 where
// this creates it). A squatted or unsafe folder gives way to
// "<same name>.XXXXXX" made with mkdtemp (remembered for the process).
// Returns ERROR_SUCCESS, ERROR_PATH_NOT_FOUND (no home and no $TMPDIR),
// ERROR_ACCESS_DENIED or another mapped code; `folder` is left empty on
// failure.
[[nodiscard]] DWORD GetRecordingTempFolder(std::string* folder);

// The counter rule of the recording names: the next value after `counter`
// is counter + 1, and a result above 9999 (or below 1) becomes 1.
unsigned NextRecordingCounter(unsigned counter);

// A recording file created exclusively.
struct RecordingTempFile {
    std::string path;      // full path in the private folder
    unsigned counter = 0;  // the number in its name, 1 to 9999
};

// Creates `base` + the counter as four digits + `extension` (for example
// "videotmp0007.avi") in the private folder with O_CREAT | O_EXCL |
// O_NOFOLLOW, mode 0666 less the umask (the folder keeps others out), empty,
// and held by this process (HoldRecordingFile) so that no recovery takes it.
// The counter starts at
// NextRecordingCounter(previousCounter); a name that exists moves it on by
// the same rule to the next free number. The file is closed again; the
// recorder opens it by `path`. The caller writes `counter` back as the
// stored counter.
// Returns ERROR_SUCCESS, ERROR_INVALID_NAME (a base or extension with a
// "/" or NUL), ERROR_FILE_EXISTS (all 9999 names are taken), the codes of
// GetRecordingTempFolder or another mapped code.
[[nodiscard]] DWORD CreateRecordingTempFile(const std::string& base, const std::string& extension,
                                            unsigned previousCounter, RecordingTempFile* file);

// Recordings in the hands of a running program are held: an exclusive
// flock on the file, kept by the process until the file is saved elsewhere
// (MoveFileIntoPlace), deleted or the process ends, whichever comes first.
// A recovery takes only files nobody holds, so it never touches a recording
// that a running Kamview or kamview-capture still has, and a killed
// program's hold ends with it.

// Holds the file at `path` (a regular file of this user, not followed
// through a link). Waits while another process briefly has it (a recovery
// looking at a new, empty file). Returns false when the file is missing,
// is not a regular file or was replaced or removed while waiting.
[[nodiscard]] bool HoldRecordingFile(const std::string& path);

// Ends this process's hold on the file at `path` (nothing when it holds
// none).
void ReleaseRecordingFile(const std::string& path);

// A recording taken over by a recovery: the file open and locked by the
// taker, which no running program holds. Move-only; the lock ends with it.
class TakenRecording {
  public:
    TakenRecording() = default;
    ~TakenRecording();
    TakenRecording(TakenRecording&& other) noexcept;
    TakenRecording& operator=(TakenRecording&& other) noexcept;
    TakenRecording(const TakenRecording&) = delete;
    TakenRecording& operator=(const TakenRecording&) = delete;

    // Takes the regular file of this user at `path` when no one holds it.
    // Returns ERROR_SUCCESS, ERROR_SHARING_VIOLATION (a running program
    // holds it), ERROR_BAD_FILE_TYPE (a link, folder or other kind),
    // ERROR_ACCESS_DENIED (another user's file) or another mapped code.
    [[nodiscard]] DWORD Take(const std::string& path);
    // The open descriptor (read and write), -1 when nothing was taken.
    int Descriptor() const { return fd_; }
    const std::string& Path() const { return path_; }
    void Release();

  private:
    int fd_ = -1;
    std::string path_;
};

// The private folders recordings of this user may lie in: the usual one and
// the fallback folders made beside it ("<usual>.XXXXXX", owned by the user,
// 0700), each with its trailing separator; only those that exist.
std::vector<std::string> RecordingFolders();

// Removes the fallback folder this process made, when it holds no file any
// more (run as the program ends).
void RemoveEmptyFallbackFolder();

}  // namespace velmo::os
