// The reg command: the registry tool's command line (query, add, delete,
// copy, import, export) over the hives, with the system tool's syntax and
// output layout.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace velmo::regtool {

// The usage text ("REG /?").
const char* UsageText();

// Runs one command line (without the program name). Questions are asked on
// out and answered from in; when interactive is false every question is
// answered No. Returns the exit code: 0 on success, 1 on failure, with a
// one-line "ERROR: ..." on err.
int RunRegTool(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err,
               bool interactive);

}  // namespace velmo::regtool
