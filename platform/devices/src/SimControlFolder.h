// The private folder of the control sockets where no runtime folder exists.
#pragma once

#include <sys/types.h>

#include <string>

namespace velmo::devices {

// Whether `dir` is a real folder (lstat, not followed through a link) owned
// by `uid` with mode 0700 exactly.
[[nodiscard]] bool IsPrivateFolder(const std::string& dir, uid_t uid);

// The folder of `uid`'s control sockets below `base` (normally /tmp):
// base/velmo-<uid> when it is private (made 0700 when missing). A name held
// by anything else (another user's folder, a folder others may enter, a
// link, a file) is left alone: then the first private base/velmo-<uid>.*
// in name order is used, or a new one is made with mkdtemp, so that the
// server and the simcam command settle on the same folder. "" when no
// private folder can be had.
std::string PrivateSocketFolder(const std::string& base, uid_t uid);

}  // namespace velmo::devices
