/*
 * Starts and stops the sound server by running a bash script whose output comes back through a
 * pipe. The constructor makes the folder, runs the script with this process's id and the
 * frequency, and sets the two environment variables only once the address is known. When a step
 * fails, address_ stays empty, which is what Ok() tests. The destructor puts the variables back
 * first, then stops the server and removes its folder.
 */
#include "testsupport/SoundServer.h"

#include "testsupport/TempFolder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace velmo::testsupport {

namespace {

struct ScriptResult {
    int exitCode = -1;
    std::string output;  // its standard output and error, in order
};

// Runs the fixture's script to its end (its own waits are bounded).
ScriptResult RunScript(std::vector<std::string> args) {
    ScriptResult r;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        r.output = "no pipe for the sound server's script";
        return r;
    }
    args.insert(args.begin(), VELMO_SOUND_SERVER_SCRIPT);
    args.insert(args.begin(), "bash");
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "bash", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        r.output = "bash could not be started for the sound server's script";
        return r;
    }
    char chunk[4096];
    // Reads to the end of the output before waiting for the child, which could otherwise block on
    // a full pipe. The end comes only when no process holds the write end, hence the parent's own
    // close above.
    for (;;) {
        const ssize_t n = ::read(out[0], chunk, sizeof chunk);
        if (n > 0)
            r.output.append(chunk, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

SoundServer::SoundServer(int frequencyHz) : frequencyHz_(frequencyHz) {
    // The socket's path must stay short, whatever TMPDIR a test chose.
    folder_ = MakeTempFolder("velmo-sound", "/tmp");
    if (folder_.empty()) {
        why_ = "no folder for the sound server";
        return;
    }
    ScriptResult r = RunScript(
        {"start", folder_, std::to_string(::getpid()), std::to_string(frequencyHz)});
    if (r.exitCode != 0) {
        missing_ = r.exitCode == 77;
        why_ = r.output;
        RemoveFolder(folder_);
        folder_.clear();
        return;
    }
    std::string address = r.output;
    // Keeps only the last line of the output: "note\nunix:/tmp/x/native\n" becomes
    // "unix:/tmp/x/native".
    while (!address.empty() && (address.back() == '\n' || address.back() == '\r'))
        address.pop_back();
    if (const auto line = address.rfind('\n'); line != std::string::npos)
        address.erase(0, line + 1);
    address_ = address;
    clientConfig_ = folder_ + "/client.conf";
    server_ = std::make_unique<ScopedEnv>("PULSE_SERVER", address_);
    config_ = std::make_unique<ScopedEnv>("PULSE_CLIENTCONFIG", clientConfig_);
}

SoundServer::~SoundServer() {
    config_.reset();
    server_.reset();
    if (!folder_.empty()) {
        RunScript({"stop", folder_});
        RemoveFolder(folder_);
    }
}

}  // namespace velmo::testsupport
