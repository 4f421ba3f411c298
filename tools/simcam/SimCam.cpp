// simcam: plugs, unplugs and breaks the simulated cameras of a running Velmo
// process, and prints their extension-unit request log, through the control
// socket that process keeps in the private runtime folder.
#include <devices/SimulatedDevices.h>
#include <velmo/StandardOptions.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: simcam [--pid PID] [--cam N] COMMAND\n"
    "commands:\n"
    "  plug                  plug the simulated camera(s) in\n"
    "  unplug                pull the simulated camera(s) out\n"
    "  fault NAME on|off     switch a fault: busy, bind, format, noxu, busstall, unplug\n"
    "  log                   print the extension-unit request log\n"
    "  clearlog              empty the request log\n"
    "  list                  show the simulated cameras and their state\n"
    "Without --pid the newest running process is addressed; without --cam every camera.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

struct Candidate {
    std::string path;
    long pid = 0;
    long long mtime = 0;
};

[[nodiscard]] bool ParseNumber(const char* s, long* out) {
    if (s == nullptr || *s == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (*end != '\0' || errno != 0 || v < 0)
        return false;
    *out = v;
    return true;
}

// Sockets of running processes, newest first.
std::vector<Candidate> FindSockets(const std::string& dir) {
    std::vector<Candidate> found;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return found;
    const std::string prefix = velmo::devices::kSimControlSocketPrefix;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        Candidate c;
        if (!ParseNumber(name.c_str() + prefix.size(), &c.pid) || c.pid == 0)
            continue;
        c.path = dir + "/" + name;
        struct stat st {};
        if (lstat(c.path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid())
            continue;
        c.mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        found.push_back(c);
    }
    closedir(d);
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.mtime != b.mtime ? a.mtime > b.mtime : a.pid > b.pid;
    });
    return found;
}

// Connects to a process's socket; -1 when it is not (or no longer) listening.
int Connect(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    // Talk only to a process of our own user.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

[[nodiscard]] bool SendAll(int fd, const std::string& text) {
    std::size_t off = 0;
    while (off < text.size()) {
        const ssize_t n = write(fd, text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

std::string ReadAll(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    long pid = -1;
    long cam = -1;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (auto request = velmo::InfoRequestOf(a); request != velmo::InfoRequest::None)
            return velmo::AnswerInfoRequest(request, "simcam", kUsage);
        if (a == "--pid" || a == "--cam") {
            long v = 0;
            if (i + 1 >= argc || !ParseNumber(argv[i + 1], &v)) {
                std::fprintf(stderr, "simcam: %s needs a number\n%s", a.c_str(), kUsage);
                return 2;
            }
            (a == "--pid" ? pid : cam) = v;
            ++i;
            continue;
        }
        if (velmo::IsOption(a))
            return velmo::RefuseOption("simcam", a, kUsage);
        words.push_back(a);
    }
    if (words.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string line;
    for (const auto& w : words) {
        if (w.find_first_of("\r\n") != std::string::npos) {
            std::fprintf(stderr, "simcam: bad argument\n");
            return 2;
        }
        line += (line.empty() ? "" : " ") + w;
    }
    if (cam >= 0)
        line += " " + std::to_string(cam);
    line += "\n";

    const std::string dir = velmo::devices::SimControlSocketDir();
    if (dir.empty()) {
        std::fprintf(stderr,
                     "simcam: no private runtime folder (XDG_RUNTIME_DIR or /tmp/velmo-%u)\n",
                     static_cast<unsigned>(geteuid()));
        return 1;
    }
    int fd = -1;
    if (pid >= 0) {
        fd = Connect(dir + "/" + velmo::devices::kSimControlSocketPrefix + std::to_string(pid));
        if (fd < 0) {
            std::fprintf(stderr, "simcam: process %ld runs no simulated cameras\n", pid);
            return 1;
        }
    } else {
        for (const Candidate& c : FindSockets(dir)) {
            fd = Connect(c.path);
            if (fd >= 0)
                break;
        }
        if (fd < 0) {
            std::fprintf(stderr, "simcam: no running process with simulated cameras (in %s)\n",
                         dir.c_str());
            return 1;
        }
    }
    if (!SendAll(fd, line)) {
        close(fd);
        std::fprintf(stderr, "simcam: the process closed the connection\n");
        return 1;
    }
    shutdown(fd, SHUT_WR);
    const std::string reply = ReadAll(fd);
    close(fd);
    const std::size_t nl = reply.find('\n');
    const std::string status = reply.substr(0, nl);
    const std::string body = nl == std::string::npos ? "" : reply.substr(nl + 1);
    if (status == "OK") {
        std::fputs(body.c_str(), stdout);
        return 0;
    }
    if (status.compare(0, 4, "ERR ") == 0) {
        std::fprintf(stderr, "simcam: %s\n", status.c_str() + 4);
    } else {
        std::fprintf(stderr, "simcam: no answer from the process\n");
    }
    return 1;
}
