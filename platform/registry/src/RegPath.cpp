// Parsing and printing of full key names.
#include "registry/RegPath.h"

#include <vector>

#include "Hive.h"

namespace velmo::reg {

namespace {

// Translates between printed key names and a root handle plus subkey path, and finds the spelling
// under which a path is stored. Parsing accepts a short or a long root name, while printing gives
// the long one. StoredKeyPath also reads the registry, going down one component at a time through
// the enumeration and open calls.
struct RootAlias {
    const char* shortName;
    const char* longName;
    HKEY (*root)();
};

// Names stand here in lower case because ParseKeyName folds its input before comparing; an entry
// in another case would not match.
const RootAlias kRoots[] = {
    {"hkcu", "hkey_current_user", &RootCurrentUser},
    {"hku", "hkey_users", &RootUsers},
    {"hklm", "hkey_local_machine", &RootLocalMachine},
};

std::string Trim(const std::string& path) {
    size_t start = path.find_first_not_of('\\');
    if (start == std::string::npos)
        return std::string();
    size_t end = path.find_last_not_of('\\');
    return path.substr(start, end - start + 1);
}

}  // namespace

bool ParseKeyName(const std::string& fullName, HKEY* root, std::string* subKey) {
    size_t sep = fullName.find('\\');
    std::string head = internal::FoldName(fullName.substr(0, sep));
    for (const auto& alias : kRoots) {
        if (head == alias.shortName || head == alias.longName) {
            *root = alias.root();
            *subKey = sep == std::string::npos ? std::string() : Trim(fullName.substr(sep + 1));
            return true;
        }
    }
    return false;
}

std::string RootName(HKEY root) {
    if (root == RootCurrentUser())
        return "HKEY_CURRENT_USER";
    if (root == RootUsers())
        return "HKEY_USERS";
    if (root == RootLocalMachine())
        return "HKEY_LOCAL_MACHINE";
    return std::string();
}

std::string FullKeyName(HKEY root, const std::string& subKey) {
    std::string name = RootName(root);
    if (!subKey.empty())
        name += "\\" + subKey;
    return name;
}

// Matches each component case-insensitively against the enumerated names and keeps the stored
// spelling. *stored is written on success only, and an empty subKey gives an empty path.
LONG StoredKeyPath(HKEY root, const std::string& subKey, std::string* stored) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= subKey.size()) {
        size_t end = subKey.find('\\', start);
        if (end == std::string::npos)
            end = subKey.size();
        if (end > start)
            parts.push_back(subKey.substr(start, end - start));
        start = end + 1;
    }
    std::string path;
    HKEY parent = root;
    HKEY opened = nullptr;
    LONG rc = ERROR_SUCCESS;
    for (const auto& part : parts) {
        std::string match;
        std::string name;
        LONG listed = ERROR_SUCCESS;
        for (DWORD i = 0; (listed = RegEnumKeyEx(parent, i, &name)) == ERROR_SUCCESS; ++i) {
            if (internal::FoldName(name) == internal::FoldName(part)) {
                match = name;
                break;
            }
        }
        // A hive that cannot be read (busy, damaged) is not a missing key.
        if (match.empty()) {
            rc = listed == ERROR_NO_MORE_ITEMS ? ERROR_FILE_NOT_FOUND : listed;
            break;
        }
        HKEY next = nullptr;
        rc = RegOpenKeyEx(parent, match, 0, KEY_READ, &next);
        // The parent is closed only once its child has been opened through it. The caller's root
        // never gets into opened, so it stays open.
        if (opened)
            RegCloseKey(opened);
        opened = next;
        if (rc != ERROR_SUCCESS)
            break;
        parent = next;
        if (!path.empty())
            path += '\\';
        path += match;
    }
    if (opened)
        RegCloseKey(opened);
    if (rc == ERROR_SUCCESS)
        *stored = path;
    return rc;
}

}  // namespace velmo::reg
