#include "testsupport/TempFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace velmo::testsupport {

namespace fs = std::filesystem;

std::string TempBase() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

std::string MakeTempFolder(const std::string& tag, const std::string& base) {
    std::string pattern = (base.empty() ? TempBase() : base) + "/velmo-" + tag + "-XXXXXX";
    // mkdtemp makes the folder with mode 0700.
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

void RemoveFolder(const std::string& path) {
    if (path.empty())
        return;
    std::error_code ec;
    fs::remove_all(path, ec);
    if (!ec)
        return;
    // A test may have taken the write permission from a folder inside: give
    // it back everywhere, then remove again.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(
             path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ec);
}

TempFolder::TempFolder(const std::string& tag, const std::string& base)
    : path_(MakeTempFolder(tag, base)) {}

TempFolder::~TempFolder() {
    RemoveFolder(path_);
}

const std::string& ProcessFolder(const std::string& tag) {
    // Kept for the whole run: the exit handler still needs it.
    static const std::string& folder = *new std::string([&tag] {
        std::string made = MakeTempFolder(tag);
        static const pid_t owner = getpid();
        // A child that forks from a test and exits must not take the
        // parent's folder with it.
        std::atexit([] {
            if (getpid() == owner)
                RemoveFolder(ProcessFolder());
        });
        return made;
    }());
    return folder;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace velmo::testsupport
