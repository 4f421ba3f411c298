/*
 * Runs nm and collects the third field of its lines; a failed start or a non-zero exit status
 * gives nothing rather than a partial set.
 */
#include "testsupport/Symbols.h"

#include <cstdio>
#include <sstream>

namespace velmo::testsupport {

std::optional<std::set<std::string>> ExportedSymbols(const std::string& library) {
    const std::string command = "nm -D --defined-only '" + library + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        // Splits at white space, so a line with fewer than three fields leaves name empty and is
        // dropped.
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        // Version nodes of the linker script are not functions.
        if (!name.empty() && type != "A")
            names.insert(name);
    }
    if (pclose(pipe) != 0)
        return std::nullopt;
    return names;
}

}  // namespace velmo::testsupport
