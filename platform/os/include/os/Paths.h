// Paths that the program writes in its own notation, with "\" between the
// parts ("BmpImage\About.bmp", "%s\MUI\%d\help.chm"), built with this
// platform's separator. Only the program's own separators are converted: a
// folder name given as an argument (a stored program folder, say) is taken
// as it stands, so a backslash that really is part of a Linux file name
// survives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmo::os {

inline constexpr char kPathSeparator = '/';

// The path with every "\" replaced by the platform separator.
std::string NativePath(std::string_view programPath);

// Fills a path pattern: its "\" become the platform separator, then each
// "%s" and "%d" takes the next argument as it stands, in order ("%%" is a
// plain "%"). A placeholder without an argument is left empty; arguments
// left over are ignored.
std::string FormatPath(std::string_view pattern, const std::vector<std::string>& arguments);

}  // namespace velmo::os
