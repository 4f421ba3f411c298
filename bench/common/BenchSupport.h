// What every benchmark program shares: --help and --version answered as the
// suite's commands answer them, without running anything, and a scratch
// folder under TMPDIR for the files a benchmark writes, removed when the
// program ends and also when a signal (Ctrl+C, a closed terminal, a kill)
// ends it.
#pragma once

#include <velmo/StandardOptions.h>

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace velmo::bench {

// The options Google Benchmark's programs take, for their usage texts.
inline constexpr char kBenchmarkOptions[] =
    "Google Benchmark's options, among them:\n"
    "  --benchmark_filter=REGEX        run the cases whose names match\n"
    "  --benchmark_repetitions=N       repeat each case N times\n"
    "  --benchmark_format=console|json|csv\n"
    "  --benchmark_out=FILE            also write the results to FILE\n"
    "  --benchmark_list_tests          list the cases and exit\n";

// The two options every benchmark program answers.
inline constexpr char kInfoOptions[] =
    "  --help                          show this help and exit\n"
    "  --version                       show the version and exit\n";

// True when the command line asks for --help or --version, which is then
// answered on standard output; *exitCode is the program's exit code.
bool AnswerInfoRequest(int argc, char** argv, const char* usage, int* exitCode);

// $TMPDIR/<prefix>-<pid>, made at once (private to the user). It is
// removed when the object goes, and when SIGINT, SIGTERM or SIGHUP ends the
// program: the running child (see SetRunningChild) is ended first, then the
// folder removed, then the program ends by the same signal. One at a time.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // The child process now writing into the folder (0: none). A signal
    // ends it (SIGTERM, after a bound SIGKILL) before the folder goes.
    static void SetRunningChild(pid_t pid);

  private:
    std::filesystem::path path_;
};

// Ends the program with "what failed" on stderr unless ok: a step that the
// measurement rests on failed, and timing a path that did not run would
// measure nothing. For programs without a ScratchFolder (it is not removed).
void Require(bool ok, const char* what);

// The usage of a Google Benchmark program: its name, what it measures, the
// library's options and the two info options.
std::string GoogleBenchmarkUsage(const char* program, const char* description);

}  // namespace velmo::bench

// A Google Benchmark program's main: the info options (with the usage built
// from `description`, what the program measures), then the library.
#define VELMO_BENCHMARK_MAIN(description)                                                      \
    int main(int argc, char** argv) {                                                          \
        int velmoExitCode = 0;                                                                 \
        const std::string velmoUsage = ::velmo::bench::GoogleBenchmarkUsage(                   \
            ::velmo::ProgramName(argc, argv, "benchmark"), description);                       \
        if (::velmo::bench::AnswerInfoRequest(argc, argv, velmoUsage.c_str(), &velmoExitCode)) \
            return velmoExitCode;                                                              \
        ::benchmark::Initialize(&argc, argv);                                                  \
        if (::benchmark::ReportUnrecognizedArguments(argc, argv))                              \
            return 1;                                                                          \
        ::benchmark::RunSpecifiedBenchmarks();                                                 \
        ::benchmark::Shutdown();                                                               \
        return 0;                                                                              \
    }
