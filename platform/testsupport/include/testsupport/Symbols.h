// The functions a shared library exports, as the dynamic linker sees them.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace velmo::testsupport {

// The names of the defined dynamic symbols of `library` (nm -D), without the
// linker script's version nodes; nothing when nm could not read it.
std::optional<std::set<std::string>> ExportedSymbols(const std::string& library);

}  // namespace velmo::testsupport
