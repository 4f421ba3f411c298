// Verb handling on top of the shell service: the desktop has one "open" for a
// document (its default application, an editor for text) and one for a folder
// (the file manager), so "edit" and "explore" are mapped onto it for the kinds
// of file they mean and refused for the others.
#include "ShellVerb.h"

#include <os/Shell.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace velmo::setuphelp {
namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A program is an ELF image or a "#!" script that may be run; a document that
// merely carries an executable bit (as on a FAT stick) is still a document.
[[nodiscard]] bool IsProgram(const std::string& path) {
    if (access(path.c_str(), X_OK) != 0)
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char head[4] = {};
    ssize_t n = read(fd, head, sizeof head);
    close(fd);
    if (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
        return true;
    return n >= 2 && head[0] == '#' && head[1] == '!';
}

enum class Kind { kMissing, kFolder, kProgram, kDocument };

Kind KindOf(const std::string& file, const std::string& directory) {
    std::string path = file;
    struct stat st {};
    if (!path.empty() && path[0] != '/' && !directory.empty()) {
        std::string inDirectory = directory + "/" + path;
        if (stat(inDirectory.c_str(), &st) == 0)
            path = inDirectory;
    }
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return Kind::kMissing;
    if (S_ISDIR(st.st_mode))
        return Kind::kFolder;
    if (S_ISREG(st.st_mode) && IsProgram(path))
        return Kind::kProgram;
    return Kind::kDocument;
}

}  // namespace

int ShellExec(const std::string& verb, const std::string& file, const std::string& parameters,
              const std::string& directory, int showCommand) {
    std::string v = Lower(verb);
    if (v == "edit" || v == "explore") {
        Kind kind = KindOf(file, directory);
        // A missing file gets the shell's own not-found answers.
        if (kind != Kind::kMissing) {
            bool offered = v == "edit" ? kind == Kind::kDocument : kind == Kind::kFolder;
            if (!offered)
                return os::SE_ERR_NOASSOC;
        }
        v = "open";
    } else if (!v.empty() && v != "open") {
        return os::SE_ERR_NOASSOC;
    }
    return os::ShellExecute(v, file, parameters, directory, showCommand);
}

}  // namespace velmo::setuphelp
