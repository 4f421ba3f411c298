// Entry point of the reg command.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RegTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return velmo::regtool::RunRegTool(args, stdin, stdout, stderr, isatty(STDIN_FILENO) != 0);
}
