// Entry point of the reg command.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <velmo/StandardOptions.h>

#include "RegTool.h"

int main(int argc, char** argv) {
    // The tool's own switches are written /x; a leading dash word is one of
    // the two options every command answers, or a mistake. Only the first word
    // is looked at: later words may be data ("/d --help").
    if (argc > 1 && velmo::IsOption(argv[1]) && std::string(argv[1]) != "-?") {
        const char* program = velmo::ProgramName(argc, argv, "reg");
        if (auto request = velmo::InfoRequestOf(argv[1]); request != velmo::InfoRequest::None)
            return velmo::AnswerInfoRequest(request, program, velmo::regtool::UsageText());
        return velmo::RefuseOption(program, argv[1], velmo::regtool::UsageText());
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    return velmo::regtool::RunRegTool(args, stdin, stdout, stderr, isatty(STDIN_FILENO) != 0);
}
