// Program starts: argument vectors without a shell, errors, working folder,
// and no zombie left behind.
#include "os/Process.h"

#include "os/Clock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <testsupport/ScopedEnv.h>
#include <testsupport/TempFolder.h>
#include <testsupport/TimeScale.h>

namespace velmo::os {
namespace {

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

// A script that writes its working folder and arguments, one a line.
std::string MakeEchoScript(const TempFolder& dir) {
    const std::string script = dir / "echo-args";
    WriteFile(
        script,
        "#!/bin/sh\npwd > \"$OUT\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$OUT\"; done\n");
    // The script is started directly by its path, so it needs the execute bit.
    chmod(script.c_str(), 0755);
    return script;
}

// Polls for up to about five seconds, 500 tries 10 ms apart, until the content matches exactly.
bool WaitForFile(const std::string& path, const std::string& expected) {
    for (int i = 0; i < 500; ++i) {
        if (ReadFile(path) == expected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ProcessTest, ArgumentsReachTheProgramUntouchedByAnyShell) {
    TempFolder dir;
    const std::string script = MakeEchoScript(dir);
    // The script finds its output file through this variable, which the started process inherits.
    testsupport::ScopedEnv out("OUT", dir / "out");
    pid_t pid = -1;
    StartOptions options;
    // With background reaping on, the exit status could be collected before the waitpid below gets
    // to it.
    options.reap = false;
    options.workingDirectory = dir.Path();
    ASSERT_EQ(StartProcess({script, "a b", "$HOME", "; rm -rf /", "*"}, options, &pid),
              ERROR_SUCCESS);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The first line is the output of pwd and proves the working folder. The others show that the
    // space, the variable, the semicolon and the star each arrived as plain text in a single
    // argument.
    EXPECT_EQ(ReadFile(dir / "out"), dir.Path() + "\na b\n$HOME\n; rm -rf /\n*\n");
}

TEST(ProcessTest, StartFailuresAreWin32Codes) {
    TempFolder dir;
    WriteFile(dir / "not-executable", "#!/bin/sh\n");
    // Executable but in no format the kernel knows, so starting it fails on its content and not on
    // its permissions.
    WriteFile(dir / "garbage", "not a program");
    chmod((dir / "garbage").c_str(), 0755);
    EXPECT_EQ(StartProcess({}), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(StartProcess({""}), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(StartProcess({dir / "missing"}), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(StartProcess({"velmo-no-such-program-anywhere"}), ERROR_FILE_NOT_FOUND);
    if (geteuid() != 0) {
        EXPECT_EQ(StartProcess({dir / "not-executable"}), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(StartProcess({dir / "garbage"}), ERROR_BAD_FORMAT);
    StartOptions badFolder;
    badFolder.workingDirectory = dir / "nowhere";
    EXPECT_EQ(StartProcess({"/bin/true"}, badFolder), ERROR_DIRECTORY);
}

TEST(ProcessTest, StartedChildrenAreReapedInTheBackground) {
    pid_t pid = -1;
    ASSERT_EQ(StartProcess({"/bin/true"}, {}, &pid), ERROR_SUCCESS);
    // Once reaped the pid is gone from /proc; a zombie would stay there.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        struct stat st {};
        // stat fails once the pid's folder has disappeared; the loop allows about five seconds for
        // that.
        gone = stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0;
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

TEST(ProcessTest, HiddenChildWritesNothingToOurOutput) {
    TempFolder dir;
    const std::string script = dir / "noisy";
    WriteFile(script, "#!/bin/sh\necho to-stdout\necho to-stderr >&2\ntouch \"$1\"\n");
    chmod(script.c_str(), 0755);
    testing::internal::CaptureStdout();
    pid_t pid = -1;
    StartOptions options;
    options.reap = false;
    ASSERT_EQ(StartProcess({script, dir / "done"}, options, &pid), ERROR_SUCCESS);
    // Waiting for the child first means all its output would have been written before the captured
    // text is read.
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(WaitForFile(dir / "done", ""));
}

TEST(ProcessTest, ProcessEndIsSeenWhenTheProgramEnds) {
    TempFolder dir;
    const std::string script = dir / "waits";
    // Runs until its release file appears.
    WriteFile(script, "#!/bin/sh\nwhile [ ! -e \"$1\" ]; do sleep 0.01; done\n");
    chmod(script.c_str(), 0755);
    // Waits are measured on this substitute clock, so the expected times are exact and do not
    // depend on the machine's speed.
    FastClock clock;
    ScopedClock scoped(clock);
    ProcessEnd end;
    // With no program started the wait returns at once, and the clock does not move.
    EXPECT_FALSE(end.Wait(1000)) << "nothing started";
    EXPECT_EQ(clock.ElapsedMilliseconds(), 0u);
    ASSERT_EQ(StartProcess({script, dir / "release"}, {}, nullptr, &end), ERROR_SUCCESS);
    // Running: the wait passes whole.
    EXPECT_FALSE(end.Wait(1000));
    EXPECT_EQ(clock.ElapsedMilliseconds(), 1000u);
    // The script loops until this file exists, so creating it lets the program end.
    WriteFile(dir / "release", "");
    // The program ends in real time, not on the substitute clock, so the next wait is given a
    // real-time bound to notice it.
    clock.SetRealWaitBound(static_cast<DWORD>(testsupport::ScaledMs(60000)));
    EXPECT_TRUE(end.Wait(1000));
    EXPECT_EQ(clock.ElapsedMilliseconds(), 1000u) << "the end came within the real-time bound";
    // Even a wait of zero reports the end, because the state is kept after it was first seen.
    EXPECT_TRUE(end.Wait(0)) << "an end stays seen";

    // The end is learnt from the background waiter only.
    StartOptions own;
    // Without reaping there is no background waiter to report the end, so asking for a ProcessEnd
    // as well is refused as an invalid parameter.
    own.reap = false;
    ProcessEnd unwatched;
    EXPECT_EQ(StartProcess({script, dir / "release"}, own, nullptr, &unwatched),
              ERROR_INVALID_PARAMETER);
    // A program that cannot start has no end to wait for.
    ProcessEnd missing;
    EXPECT_EQ(StartProcess({dir / "no-such-program"}, {}, nullptr, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(missing.Wait(0));
}

// Quotes group text and need not stand at the edge of an argument: x"y z"w is the single argument
// xy zw. Within quotes a doubled quote stands for one, so "say ""hi""" gives say "hi". A quote
// left open runs to the end of the line.
TEST(ProcessTest, ParametersSplitLikeAWindowsCommandLine) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b  c", {"a", "b", "c"}},
        {"\"C:\\Program Files\\x\" /s", {"C:\\Program Files\\x", "/s"}},
        {"a\\\\b", {"a\\\\b"}},        // backslashes not before a quote stay
        {"\"a\\\"b\"", {"a\"b"}},      // \" is a quote
        {"a\\\\\"b c\"", {"a\\b c"}},  // \\" is a backslash, then a quote opens
        {"\"\"", {""}},                // an empty quoted argument
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"unterminated arg", {"unterminated arg"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

}  // namespace
}  // namespace velmo::os
