// The two options every command of the suite answers the same way: --help
// prints the usage on standard output, --version the suite's version; both
// end the program with 0 before it touches a camera or the settings. An
// unknown option prints the usage on standard error and ends it with 2.
#pragma once

#include <velmo/SuiteVersion.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace velmo {

inline constexpr int kExitUsageError = 2;

enum class InfoRequest { None, Help, Version };

// What one argument asks for; "-h" is the short form of --help.
inline InfoRequest InfoRequestOf(std::string_view arg) {
    if (arg == "--help" || arg == "-h")
        return InfoRequest::Help;
    if (arg == "--version")
        return InfoRequest::Version;
    return InfoRequest::None;
}

// The first --help or --version among argv[1..argc-1], up to a "--" that ends
// the options.
inline InfoRequest FindInfoRequest(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (InfoRequest r = InfoRequestOf(argv[i]); r != InfoRequest::None)
            return r;
    }
    return InfoRequest::None;
}

// The name the program was started under ("velmo-reg" for the reg tool's
// link), for its usage and version lines.
inline const char* ProgramName(int argc, char** argv, const char* fallback) {
    if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0')
        return fallback;
    const char* slash = std::strrchr(argv[0], '/');
    return slash ? slash + 1 : argv[0];
}

inline void PrintVersion(const char* program) {
    std::printf("%s (%s) %s\n", program, kSuiteName, kSuiteVersion);
}

// Answers request; the program's exit code.
inline int AnswerInfoRequest(InfoRequest request, const char* program, const char* usage) {
    if (request == InfoRequest::Version)
        PrintVersion(program);
    else
        std::fputs(usage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// A bad command line: the problem and the usage on standard error; exit code 2.
inline int UsageError(const char* program, std::string_view problem, const char* usage) {
    std::fprintf(stderr, "%s: %.*s\n", program, static_cast<int>(problem.size()), problem.data());
    std::fputs(usage, stderr);
    return kExitUsageError;
}

inline int RefuseOption(const char* program, std::string_view option, const char* usage) {
    std::string problem = "unknown option ";
    problem += option;
    return UsageError(program, problem, usage);
}

// True for a word that looks like an option ("-x", "--xyz"), not a lone "-".
[[nodiscard]] inline bool IsOption(std::string_view arg) {
    return arg.size() > 1 && arg[0] == '-';
}

}  // namespace velmo
