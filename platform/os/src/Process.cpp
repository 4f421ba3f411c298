// Program starts on posix_spawn, with a background waiter per child.
#include "os/Process.h"

#include "os/Clock.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace velmo::os {

namespace {

// endFd (or -1) is the write end of a ProcessEnd's pipe, closed once the
// child is reaped.
void ReapInBackground(pid_t pid, int endFd) {
    // One waiter per child, waiting for that pid only: children other parts
    // of the process start (and wait for) are never taken from them.
    std::thread([pid, endFd] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (endFd >= 0)
            close(endFd);
    }).detach();
}

}  // namespace

ProcessEnd::~ProcessEnd() {
    if (fd_ >= 0)
        close(fd_);
}

bool ProcessEnd::Wait(DWORD milliseconds) {
    if (!ended_ && fd_ >= 0 && CurrentClock().WaitReadable(fd_, milliseconds)) {
        ended_ = true;
        close(fd_);
        fd_ = -1;
    }
    return ended_;
}

DWORD StartProcess(const std::vector<std::string>& argv, const StartOptions& options, pid_t* pid,
                   ProcessEnd* end) {
    if (argv.empty() || argv[0].empty() || (end != nullptr && !options.reap))
        return ERROR_INVALID_PARAMETER;
    if (!options.workingDirectory.empty()) {
        struct stat st {};
        if (stat(options.workingDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return ERROR_DIRECTORY;
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.hidden) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    // Nothing of ours beyond the three standard streams goes to the child:
    // no lock file, camera node or database handle.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaultSignals, s);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    // Its own session: the started program outlives us and ignores our terminal.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    // The pipe is close-on-exec, and the child closes everything above its
    // standard streams anyway: only the waiter holds the write end.
    int endPipe[2] = {-1, -1};
    if (end != nullptr && pipe2(endPipe, O_CLOEXEC) != 0) {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return Win32ErrorFromSpawnErrno(errno);
    }

    pid_t child = -1;
    const int rc = options.searchPath
                       ? posix_spawnp(&child, args[0], &actions, &attributes, args.data(), environ)
                       : posix_spawn(&child, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (end != nullptr) {
            close(endPipe[0]);
            close(endPipe[1]);
        }
        return Win32ErrorFromSpawnErrno(rc);
    }

    if (pid != nullptr)
        *pid = child;
    if (end != nullptr) {
        if (end->fd_ >= 0)
            close(end->fd_);
        end->fd_ = endPipe[0];
        end->ended_ = false;
    }
    if (options.reap)
        ReapInBackground(child, endPipe[1]);
    return ERROR_SUCCESS;
}

std::vector<std::string> SplitCommandLine(const std::string& parameters) {
    std::vector<std::string> out;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    std::size_t i = 0;
    const std::size_t n = parameters.size();
    while (i < n) {
        const char c = parameters[i];
        if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (inArgument) {
                out.push_back(current);
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            std::size_t slashes = 0;
            while (i < n && parameters[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < n && parameters[i] == '"') {
                current.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    current += '"';
                    ++i;
                }
                // An even count leaves the quote to the next round.
            } else {
                current.append(slashes, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < n && parameters[i + 1] == '"') {
                current += '"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (inArgument)
        out.push_back(current);
    return out;
}

}  // namespace velmo::os
