// The control socket through which `simcam` drives this process's simulated
// cameras: one Unix stream socket per process, owner-only, one command line
// per connection, answered by SimRunControlCommand. Clients are served side
// by side, each with a deadline for its command, so that idle connections
// cannot hold the others up.
#include <devices/SimulatedDevices.h>

#include "SimControlFolder.h"
#include "SimRegistry.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace velmo::devices {

namespace {

constexpr std::size_t kMaxCommand = 4096;
// How long a client has to send its whole command line, and to take its reply.
constexpr int kClientTimeoutMs = 2000;
// Connections served at once; one more is told the server is busy.
constexpr int kMaxClients = 32;

std::atomic<int> gClients{0};
// Commands run one at a time; only the waiting for clients runs side by side.
std::mutex gCommandMutex;

struct ServerState {
    std::mutex mutex;
    bool started = false;
    std::string path;
    pid_t owner = 0;  // a forked child must not remove its parent's socket
};

ServerState& State() {
    static ServerState* state = new ServerState;
    return *state;
}

// A runtime folder is usable when it is a real directory (not a link) of
// ours that nobody else may enter.
[[nodiscard]] bool PrivateRuntimeDirectory(const std::string& dir) {
    struct stat st {};
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

// Removes this process's socket when the library goes away with the process.
struct SocketCleanup {
    ~SocketCleanup() {
        ServerState& s = State();
        std::lock_guard lock(s.mutex);
        if (!s.path.empty() && s.owner == getpid())
            unlink(s.path.c_str());
    }
};
SocketCleanup socketCleanup;

// Sockets of processes that ended without removing theirs (a crash, a kill).
void RemoveStaleSockets(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    const std::string prefix = kSimControlSocketPrefix;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (end == name.c_str() + prefix.size() || *end != '\0' || pid <= 0)
            continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = dir + "/" + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid())
            unlink(path.c_str());
    }
    closedir(d);
}

void ServeClient(int fd) {
    // Only the same user may drive the cameras.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
        const char reply[] = "ERR permission denied\n";
        (void)!send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
        return;
    }
    std::string line;
    char buf[512];
    // One deadline for the whole line: a client that trickles bytes cannot
    // keep its connection for longer than one that sends nothing.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kClientTimeoutMs);
    while (line.size() < kMaxCommand && line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            return;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    if (line.size() >= kMaxCommand) {
        const char reply[] = "ERR command too long\n";
        (void)!send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
        return;
    }
    const std::size_t nl = line.find('\n');
    if (nl != std::string::npos)
        line.resize(nl);
    std::string reply;
    {
        std::lock_guard lock(gCommandMutex);
        reply = SimRunControlCommand(line);
    }
    std::size_t off = 0;
    // A client that hangs up before it has read the reply must not take the
    // whole process down with SIGPIPE.
    while (off < reply.size()) {
        const ssize_t n = send(fd, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        off += static_cast<std::size_t>(n);
    }
}

void Reply(int fd, const char* text) {
    (void)!send(fd, text, std::strlen(text), MSG_NOSIGNAL);
}

void ServeLoop(int listenFd) {
    for (;;) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
                continue;
            // Out of descriptors and the like: back off instead of spinning.
            usleep(100000);
            continue;
        }
        // A client that stops reading must not hold its thread for long.
        timeval timeout{kClientTimeoutMs / 1000, (kClientTimeoutMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (gClients.fetch_add(1) >= kMaxClients) {
            gClients.fetch_sub(1);
            Reply(fd, "ERR busy, try again\n");
            close(fd);
            continue;
        }
        try {
            std::thread([fd] {
                ServeClient(fd);
                close(fd);
                gClients.fetch_sub(1);
            }).detach();
        } catch (...) {
            gClients.fetch_sub(1);
            Reply(fd, "ERR busy, try again\n");
            close(fd);
        }
    }
}

}  // namespace

std::string SimControlSocketDir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/' && PrivateRuntimeDirectory(xdg))
        return xdg;
    // The same folder the platform's runtime-folder rule picks without the
    // variable, so that every program of the suite finds the sockets.
    const std::string userRuntime = "/run/user/" + std::to_string(geteuid());
    if (PrivateRuntimeDirectory(userRuntime))
        return userRuntime;
    return PrivateSocketFolder("/tmp", geteuid());
}

std::string SimControlSocketPath() {
    ServerState& s = State();
    std::lock_guard lock(s.mutex);
    return s.path;
}

std::string StartSimControlServer() {
    ServerState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.started)
        return s.path;
    s.started = true;
    const std::string dir = SimControlSocketDir();
    if (dir.empty()) {
        std::fprintf(stderr, "velmo: no private runtime folder for the simulated camera control\n");
        return {};
    }
    const std::string path = dir + "/" + kSimControlSocketPrefix + std::to_string(getpid());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        std::fprintf(stderr, "velmo: control socket path too long: %s\n", path.c_str());
        return {};
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    RemoveStaleSockets(dir);
    unlink(path.c_str());  // left over by an earlier process that had our pid
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(fd, 64) != 0) {
        std::fprintf(stderr, "velmo: cannot open control socket %s: %s\n", path.c_str(),
                     std::strerror(errno));
        close(fd);
        unlink(path.c_str());
        return {};
    }
    try {
        std::thread(ServeLoop, fd).detach();
    } catch (...) {
        close(fd);
        unlink(path.c_str());
        return {};
    }
    s.path = path;
    s.owner = getpid();
    return path;
}

}  // namespace velmo::devices
