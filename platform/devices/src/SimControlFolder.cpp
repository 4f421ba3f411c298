// The private folder of the control sockets: the usual name, or the first
// private folder beside it when somebody else holds that name.
#include "SimControlFolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace velmo::devices {

// Settles on one folder by testing the usual name first, then existing suffixed folders, and makes
// a new one only when all of those fail. The same ownership and mode test decides at each step,
// the new folder included.
bool IsPrivateFolder(const std::string& dir, uid_t uid) {
    struct stat st {};
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
           (st.st_mode & 07777) == 0700;
}

std::string PrivateSocketFolder(const std::string& base, uid_t uid) {
    const std::string name = "velmo-" + std::to_string(uid);
    const std::string usual = base + "/" + name;
    // An existing name is no failure yet, because the test below decides whether it can be used.
    if (mkdir(usual.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    if (IsPrivateFolder(usual, uid))
        return usual;

    std::vector<std::string> candidates;
    if (DIR* d = opendir(base.c_str())) {
        const std::string prefix = name + ".";
        while (dirent* e = readdir(d)) {
            const std::string entry = e->d_name;
            if (entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0)
                candidates.push_back(entry);
        }
        closedir(d);
    }
    // readdir gives no fixed order, so sorting makes separate processes pick the same entry.
    std::sort(candidates.begin(), candidates.end());
    for (const std::string& entry : candidates) {
        if (IsPrivateFolder(base + "/" + entry, uid))
            return base + "/" + entry;
    }
    std::string pattern = usual + ".XXXXXX";
    // mkdtemp writes the chosen name over the six X characters, so pattern then holds the real
    // path.
    if (mkdtemp(pattern.data()) == nullptr || !IsPrivateFolder(pattern, uid))
        return {};
    std::fprintf(stderr, "velmo: %s is not a private folder; the camera control uses %s\n",
                 usual.c_str(), pattern.c_str());
    return pattern;
}

}  // namespace velmo::devices
