// The benchmarks' command-line answers and their scratch folder.
#include "BenchSupport.h"

#include <velmo/StandardOptions.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmo::bench {

namespace fs = std::filesystem;

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::mutex gMutex;
fs::path gFolder;  // guarded by gMutex
std::atomic<pid_t> gChild{0};
// The handler only writes the signal's number here; the watcher thread does
// the work, outside the handler.
int gPipe[2] = {-1, -1};
std::thread gWatcher;
struct sigaction gPrevious[3];

void OnEndingSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = write(gPipe[1], &number, 1);
    errno = saved;
}

// Ends a child that writes into the folder: asked first, then, if it has
// not ended within ten seconds, killed. Its own waiter reaps it.
void EndChild(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 1000; ++i) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
}

void Watch(int readFd) {
    unsigned char number = 0;
    ssize_t n;
    while ((n = read(readFd, &number, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1)
        return;  // the folder's owner closed the pipe: it is done
    EndChild(gChild.load());
    {
        std::lock_guard<std::mutex> lock(gMutex);
        std::error_code ec;
        if (!gFolder.empty())
            fs::remove_all(gFolder, ec);
    }
    // The program ends as the signal would have ended it.
    signal(number, SIG_DFL);
    raise(number);
}

}  // namespace

bool AnswerInfoRequest(int argc, char** argv, const char* usage, int* exitCode) {
    const InfoRequest request = FindInfoRequest(argc, argv);
    if (request == InfoRequest::None)
        return false;
    *exitCode = velmo::AnswerInfoRequest(request, ProgramName(argc, argv, "benchmark"), usage);
    return true;
}

std::string GoogleBenchmarkUsage(const char* program, const char* description) {
    return std::string("Usage: ") + program + " [OPTION...]\n" + description + "\n\n" +
           kBenchmarkOptions + kInfoOptions;
}

ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::error_code ec;
    path_ = fs::temp_directory_path(ec) / (prefix + "-" + std::to_string(getpid()));
    fs::create_directories(path_, ec);
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace, ec);
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gFolder = path_;
    }
    if (pipe2(gPipe, O_CLOEXEC) != 0)
        return;
    gWatcher = std::thread(Watch, gPipe[0]);
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        sigaction(kEndingSignals[i], &action, &gPrevious[i]);
}

ScratchFolder::~ScratchFolder() {
    if (gWatcher.joinable()) {
        for (int i = 0; i < 3; ++i)
            sigaction(kEndingSignals[i], &gPrevious[i], nullptr);
        close(gPipe[1]);
        gWatcher.join();
        close(gPipe[0]);
        gPipe[0] = gPipe[1] = -1;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    std::error_code ec;
    fs::remove_all(path_, ec);
    gFolder.clear();
}

void ScratchFolder::SetRunningChild(pid_t pid) {
    gChild.store(pid);
}

void Require(bool ok, const char* what) {
    if (ok)
        return;
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
}

}  // namespace velmo::bench
