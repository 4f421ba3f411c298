// Program-notation paths with this platform's separator.
#include "os/Paths.h"

namespace velmo::os {

std::string NativePath(std::string_view programPath) {
    std::string path(programPath);
    for (char& c : path)
        if (c == '\\')
            c = kPathSeparator;
    return path;
}

std::string FormatPath(std::string_view pattern, const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            out += kPathSeparator;
        } else if (c == '%' && i + 1 < pattern.size() &&
                   (pattern[i + 1] == 's' || pattern[i + 1] == 'd')) {
            if (next < arguments.size())
                out += arguments[next];
            ++next;
            ++i;
        } else if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace velmo::os
