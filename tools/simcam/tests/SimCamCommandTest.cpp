// The simcam command against live processes: this test process, a second
// one started from the same binary, and none at all.
#include <devices/SimulatedDevices.h>
#include <devices/VideoDevice.h>

#include <gtest/gtest.h>
#include <testsupport/TempFolder.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velmo::devices {
namespace {

// This process's private runtime folder, set before anything starts a server.
const std::string& RuntimeDir() {
    static const std::string& dir = []() -> const std::string& {
        // The hosting copy uses the folder of the test that started it.
        if (std::getenv("SIMCAM_TEST_HOST") != nullptr) {
            static const std::string host = std::getenv("XDG_RUNTIME_DIR");
            return host;
        }
        const std::string& made = testsupport::ProcessFolder("simcamtest");
        setenv("XDG_RUNTIME_DIR", made.c_str(), 1);
        return made;
    }();
    return dir;
}
[[maybe_unused]] const std::string& kRuntimeDirAtStart = RuntimeDir();

// Started again with SIMCAM_TEST_HOST set, this binary becomes a second
// process that hosts a simulated camera until its standard input closes.
bool RunHostIfAsked() {
    if (std::getenv("SIMCAM_TEST_HOST") == nullptr)
        return false;
    // The test waits for the "ready" line; without it, it fails on its own.
    if (FAILED(SimConfigure("3f1c:c5a3")))
        std::exit(1);
    std::printf("ready %s\n", SimControlSocketPath().c_str());
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    std::exit(0);
}
[[maybe_unused]] const bool kHostMode = RunHostIfAsked();

struct Result {
    int exitCode = -1;
    std::string out, err;
};

std::string ReadFd(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<std::size_t>(n));
    return s;
}

// Runs simcam with these arguments and, when given, another runtime folder.
Result RunSimcam(std::vector<std::string> args, const std::string& runtimeDir = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (runtimeDir.empty() || std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
            env.push_back(*e);
    if (!runtimeDir.empty())
        env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
    args.insert(args.begin(), SIMCAM_PATH);
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, err[0]);
    pid_t pid = 0;
    Result r;
    const int rc = posix_spawn(&pid, SIMCAM_PATH, &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(err[1]);
    if (rc == 0) {
        // simcam answers briefly; read stderr after stdout has closed.
        r.out = ReadFd(out[0]);
        r.err = ReadFd(err[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out[0]);
    close(err[0]);
    return r;
}

std::string Self() {
    return std::to_string(getpid());
}

class SimCamCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("SIMCAM_TEST_HOST") != nullptr)
            GTEST_SKIP() << "helper process";
        ASSERT_EQ(SimConfigure("3f1c:c5a1"), S_OK);
        ASSERT_FALSE(SimControlSocketPath().empty());
    }
};

TEST_F(SimCamCommand, SocketIsOwnerOnlyAndNamedWithThePid) {
    const std::string path = SimControlSocketPath();
    EXPECT_EQ(path, RuntimeDir() + "/" + kSimControlSocketPrefix + Self());
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(SimCamCommand, PlugUnplugAndFaults) {
    Result r = RunSimcam({"--pid", Self(), "unplug"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(SimIsPlugged(0));
    r = RunSimcam({"--pid", Self(), "plug"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(SimIsPlugged(0));

    r = RunSimcam({"--pid", Self(), "fault", "busstall", "on"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(SimFault(0, kSimFaultBusStall));
    r = RunSimcam({"--pid", Self(), "--cam", "0", "fault", "busstall", "off"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(SimFault(0, kSimFaultBusStall));

    r = RunSimcam({"--pid", Self(), "list"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("0 3f1c:c5a1 plugged faults=none idle"), std::string::npos) << r.out;
}

TEST_F(SimCamCommand, LogPrintsTheExtensionUnitRequests) {
    std::shared_ptr<IVideoCapture> cap;
    ASSERT_EQ(EnumerateVideoInputDevices().back()->Bind(&cap), S_OK);
    KsPropertyNode node;
    node.Set = kExtensionUnitPropertySet;
    node.Id = 1;
    node.Flags = 0x10000002;
    node.NodeId = 1;
    BYTE data[4] = {0x34, 0x12, 0x5A, 0x00};
    ASSERT_EQ(cap->ExtensionUnit()->KsProperty(&node, sizeof node, data, 4, nullptr), S_OK);
    Result r = RunSimcam({"--pid", Self(), "log"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "set 34 12 5A 00 -> 00000000\n");
    r = RunSimcam({"--pid", Self(), "clearlog"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(SimExtensionUnitLog(0).empty());
}

TEST_F(SimCamCommand, ClientThatHangsUpBeforeTheReplyLeavesTheProcessRunning) {
    std::shared_ptr<IVideoCapture> cap;
    ASSERT_EQ(EnumerateVideoInputDevices().back()->Bind(&cap), S_OK);
    KsPropertyNode node;
    node.Set = kExtensionUnitPropertySet;
    node.Id = 1;
    node.Flags = 0x10000002;
    node.NodeId = 1;
    // A log far larger than the socket buffer, so that the reply is still
    // being written when the client has gone.
    for (int i = 0; i < 30000; ++i) {
        BYTE data[4] = {0x34, 0x12, static_cast<BYTE>(i), 0x00};
        ASSERT_EQ(cap->ExtensionUnit()->KsProperty(&node, sizeof node, data, 4, nullptr), S_OK);
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", SimControlSocketPath().c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const char command[] = "log\n";
    ASSERT_EQ(write(fd, command, sizeof command - 1), static_cast<ssize_t>(sizeof command - 1));
    close(fd);
    // The process is still there to answer the next client.
    const Result r = RunSimcam({"--pid", Self(), "list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("3f1c:c5a1 plugged"), std::string::npos) << r.out;
    SimClearExtensionUnitLog(0);
}

// A connection to this process's control socket, or -1.
int ConnectToSelf() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", SimControlSocketPath().c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until the server closes the connection, waiting at most 20 s in all
// (a bound against a hang, not a measurement).
std::string ReadUntilClosed(int fd) {
    timeval bound{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    return ReadFd(fd);
}

bool StillOpen(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

// Connections that send nothing hold up nobody: a command is answered while
// they are all still open, and each of them is closed by the server in the
// end.
TEST_F(SimCamCommand, IdleConnectionsDoNotHoldUpACommand) {
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i) {
        const int fd = ConnectToSelf();
        ASSERT_GE(fd, 0) << "connection " << i;
        idle.push_back(fd);
    }
    const Result r = RunSimcam({"--pid", Self(), "list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("3f1c:c5a1 plugged"), std::string::npos) << r.out;
    int open = 0;
    for (int fd : idle)
        open += StillOpen(fd) ? 1 : 0;
    EXPECT_EQ(open, 20) << "the answer waited for idle connections to be dropped";
    for (int fd : idle) {
        EXPECT_EQ(ReadUntilClosed(fd), "") << "an idle connection is closed without a reply";
        close(fd);
    }
}

// A command line is at most 4 KiB: a longer one is refused, not collected.
TEST_F(SimCamCommand, AnOverlongCommandLineIsRefused) {
    const int fd = ConnectToSelf();
    ASSERT_GE(fd, 0);
    const std::string flood(5000, 'a');
    ASSERT_EQ(send(fd, flood.data(), flood.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(flood.size()));
    EXPECT_EQ(ReadUntilClosed(fd), "ERR command too long\n");
    close(fd);
    EXPECT_TRUE(SimIsPlugged(0));
}

struct BadCommand {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
};

TEST_F(SimCamCommand, BadCommandsFailWithAReason) {
    const BadCommand cases[] = {
        {{"fault", "melt", "on"}, 1, "unknown fault melt"},
        {{"fault", "busy", "maybe"}, 1, "on or off"},
        {{"fault", "busy"}, 1, "usage"},
        {{"--cam", "3", "unplug"}, 1, "no camera 3"},
        {{"frobnicate"}, 1, "unknown command"},
        {{"--pid", "1", "list"}, 1, "process 1 runs no simulated cameras"},
        {{"--pid"}, 2, "needs a number"},
        {{}, 2, "usage"},
    };
    for (const BadCommand& c : cases) {
        std::vector<std::string> args = c.args;
        const bool hasPid = std::find(args.begin(), args.end(), "--pid") != args.end();
        if (!hasPid)
            args.insert(args.begin(), {"--pid", Self()});
        const Result r = RunSimcam(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(SimIsPlugged(0));
    }
}

TEST_F(SimCamCommand, NoRunningProcessIsReported) {
    const std::string empty = RuntimeDir() + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
    const Result r = RunSimcam({"plug"}, empty);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no running process"), std::string::npos) << r.err;
    // A socket left behind by a process that has gone is passed over too.
    const std::string stale = empty + "/" + kSimControlSocketPrefix + "999999";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", stale.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);  // bound, never listening: what a crashed process leaves
    EXPECT_EQ(RunSimcam({"plug"}, empty).exitCode, 1);
}

TEST(SimCamServer, StartingRemovesSocketsOfEndedProcesses) {
    if (!SimControlSocketPath().empty())
        GTEST_SKIP() << "this process's server already runs";
    // A process that has ended for sure: started and reaped here.
    pid_t gone = 0;
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    ASSERT_EQ(posix_spawn(&gone, "/bin/true", nullptr, nullptr, argv, environ), 0);
    waitpid(gone, nullptr, 0);
    const std::string stale = RuntimeDir() + "/" + kSimControlSocketPrefix + std::to_string(gone);
    const std::string alive = RuntimeDir() + "/" + kSimControlSocketPrefix + "1";
    for (const std::string& path : {stale, alive}) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(fd);
    }
    ASSERT_EQ(SimConfigure("3f1c:c5a1"), S_OK);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(alive)) << "pid 1 is running: its socket stays";
}

TEST_F(SimCamCommand, NewestProcessIsTheDefault) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back("SIMCAM_TEST_HOST=1");
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = {const_cast<char*>(self.c_str()), nullptr};
    pid_t host = 0;
    ASSERT_EQ(posix_spawn(&host, self.c_str(), &fa, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    std::string banner;
    char c;
    while (banner.find("ready") == std::string::npos && read(out[0], &c, 1) == 1)
        banner += c;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
    }
    ASSERT_NE(banner.find("ready"), std::string::npos);

    Result r = RunSimcam({"list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("3f1c:c5a3"), std::string::npos) << "the helper started last: " << r.out;
    r = RunSimcam({"unplug"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(SimIsPlugged(0)) << "this older process is left alone";
    r = RunSimcam({"list"});
    EXPECT_NE(r.out.find("3f1c:c5a3 unplugged"), std::string::npos) << r.out;
    r = RunSimcam({"--pid", Self(), "list"});
    EXPECT_NE(r.out.find("3f1c:c5a1 plugged"), std::string::npos) << r.out;

    close(in[1]);  // the helper ends
    int status = 0;
    waitpid(host, &status, 0);
    close(out[0]);
    // With the helper gone its socket is gone too, and this process is the newest.
    r = RunSimcam({"unplug"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(SimIsPlugged(0));
}

}  // namespace
}  // namespace velmo::devices
