// The desktop shell: performing a verb on a file or folder with its default
// program, the program associated with an extension, and the user's picture,
// video and music folders.
#pragma once

#include <string>
#include <vector>

#include "os/Win32Error.h"

namespace velmo::os {

// ShellExecute results: above 32 is success.
constexpr int kShellExecuteOk = 42;
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_NOASSOC = 31;

// Show commands (accepted and ignored: the desktop decides how a program shows).
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

// Performs `verb` ("open", "Open", "explore", or empty for the default) on
// `file`: a program file is started with `parameters` split into arguments;
// anything else (document, folder, URL) is handed to xdg-open. `directory`,
// when it names a folder, is the started program's working folder. Does not
// wait. Returns kShellExecuteOk, or SE_ERR_FNF for a missing file,
// SE_ERR_PNF for a missing folder on its path, SE_ERR_ACCESSDENIED,
// SE_ERR_NOASSOC for a verb this desktop has no meaning for or no opener.
int ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                 const std::string& directory, int showCommand);

// The command of the program associated with a file extension (".wmv") and
// a verb ("open"): the MIME type of the extension, its default application
// (xdg-mime query default), that desktop file's Exec line split into
// arguments with the field codes for files and URLs removed, %i, %c and %k
// expanded and %% unescaped. Empty when nothing is associated or the verb
// is not "open".
std::vector<std::string> AssocQueryCommand(const std::string& extension, const std::string& verb);

// The MIME type of a file extension from the shared MIME database
// (globs2 under the XDG data folders), with a small built-in table for the
// types this suite writes. Empty when unknown.
std::string MimeTypeForExtension(const std::string& extension);

// Splits a desktop file's Exec value and expands its field codes. `name`
// replaces %c, `icon` gives "--icon <icon>" for %i, `desktopFile` replaces
// %k; file and URL codes (%f %F %u %U) and the deprecated ones vanish.
// Returns no arguments for a malformed value (an unterminated quote).
std::vector<std::string> ExpandDesktopExec(const std::string& exec, const std::string& name,
                                           const std::string& icon, const std::string& desktopFile);

enum class UserFolder { kPictures, kVideos, kMusic };

// The XDG user folder: XDG_PICTURES_DIR, XDG_VIDEOS_DIR or XDG_MUSIC_DIR
// from $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset), else from the
// environment, with $HOME expanded (set to $HOME itself it is the home
// folder, as the desktop reads it); where neither configures it, ~/Pictures,
// ~/Videos or ~/Music. The folder is created when missing (only the folder
// itself, never its parents). Empty only without a home folder.
std::string GetUserFolder(UserFolder folder);

}  // namespace velmo::os
