// The shell execute operation as setuphelp offers it: the desktop's verbs on
// the kind of thing the file is.
#pragma once

#include <string>

namespace velmo::setuphelp {

// The shell's result for a verb on a file (above 32 success; 2, 3, 5 or 31 on
// failure, as the Windows shell answers). "edit" is offered for documents and
// "explore" for folders; other verbs than "open", "explore" and "edit" (and
// those on the wrong kind of file) give 31, no association.
int ShellExec(const std::string& verb, const std::string& file, const std::string& parameters,
              const std::string& directory, int showCommand);

}  // namespace velmo::setuphelp
