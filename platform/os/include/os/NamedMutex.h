// The named lock that keeps Kamview to one running instance. It is an flock
// on a file in the user's runtime folder, so the system releases it when the
// holder dies, however it dies: a crashed first instance never blocks the
// next start.
#pragma once

#include <string>
#include <string_view>

#include "os/Win32Error.h"

namespace velmo::os {

class NamedMutex {
  public:
    // Opens the lock called `name` and takes it when no other process holds
    // it. Never blocks.
    explicit NamedMutex(std::string_view name);
    ~NamedMutex();  // releases the lock when held
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // True when this object holds the lock.
    [[nodiscard]] bool Owned() const { return fd_ >= 0; }
    // True when another process already holds the lock (the
    // ERROR_ALREADY_EXISTS case of a named mutex).
    [[nodiscard]] bool AlreadyExisted() const { return alreadyExisted_; }
    // ERROR_SUCCESS when owned, ERROR_ALREADY_EXISTS when held elsewhere,
    // otherwise the Win32 code of why the lock file could not be opened.
    [[nodiscard]] DWORD Error() const { return error_; }
    // Gives the lock up early; later calls do nothing.
    void Release();

  private:
    int fd_ = -1;
    bool alreadyExisted_ = false;
    DWORD error_ = ERROR_SUCCESS;
};

// The per-user runtime folder: $XDG_RUNTIME_DIR when it names an existing
// folder, else /run/user/<uid> when it is ours and private, else
// /tmp/velmo-<uid>, created 0700 (and refused when another user owns it or
// others may enter it). Empty when none can be had.
std::string RuntimeDirectory();

// The file that carries the lock called `name`: RuntimeDirectory() plus the
// name with every character outside [A-Za-z0-9._-] replaced by '_', plus
// ".lock". Empty when there is no runtime folder.
std::string NamedMutexPath(std::string_view name);

}  // namespace velmo::os
