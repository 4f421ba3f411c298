// The single-instance lock: held against a second process, released by the
// system when its holder is killed.
#include "os/NamedMutex.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <testsupport/ScopedEnv.h>
#include <testsupport/TempFolder.h>

namespace velmo::os {
namespace {

using testsupport::ScopedEnv;
using testsupport::TempFolder;

// Exercises the lock between processes: children made with fork try for a name the parent holds,
// or hold it themselves until they are killed. The fixture points XDG_RUNTIME_DIR at a temporary
// folder, so the lock files stay apart from those of a running program. Children report through
// their exit code or a pipe, and the parent does the asserting.
constexpr const char* kName = "Velmo Webcam";

class NamedMutexTest : public ::testing::Test {
  protected:
    // Must be declared before env_, whose initializer reads its path; the variable is also
    // restored before the folder goes.
    TempFolder runtime_;
    ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.Path()};
};

// Runs `body` in a child process and returns its exit code.
template <typename Body>
int InChild(Body body) {
    // The child leaves with _exit, so it does not return into the test runner or flush output
    // buffers copied from the parent.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which no exit code can be mistaken for.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Slashes and spaces become underscores while dots stay. A name of only dots or an empty one gets
// a leading underscore, so ".." gives "_.." and then "_...lock".
TEST_F(NamedMutexTest, LockFileLivesInTheRuntimeFolderUnderASafeName) {
    EXPECT_EQ(NamedMutexPath(kName), runtime_.Path() + "/Velmo_Webcam.lock");
    EXPECT_EQ(NamedMutexPath("../../etc/x"), runtime_.Path() + "/.._.._etc_x.lock");
    EXPECT_EQ(NamedMutexPath(".."), runtime_.Path() + "/_...lock");
    EXPECT_EQ(NamedMutexPath(""), runtime_.Path() + "/_.lock");
}

TEST_F(NamedMutexTest, SecondProcessFindsTheLockTaken) {
    NamedMutex first(kName);
    ASSERT_TRUE(first.Owned());
    EXPECT_FALSE(first.AlreadyExisted());
    const int code = InChild([] {
        NamedMutex second(kName);
        return !second.Owned() && second.AlreadyExisted() && second.Error() == ERROR_ALREADY_EXISTS
                   ? 0
                   : 1;
    });
    EXPECT_EQ(code, 0);
    // Another name is independent.
    EXPECT_EQ(InChild([] { return NamedMutex("Other Program").Owned() ? 0 : 1; }), 0);
}

TEST_F(NamedMutexTest, ReleasedWhenTheHolderEndsOrIsKilled) {
    {
        NamedMutex first(kName);
        ASSERT_TRUE(first.Owned());
    }
    // The temporary gives the lock up at the end of this statement, so the child forked below can
    // take it.
    EXPECT_TRUE(NamedMutex(kName).Owned());

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // The lock is taken after the fork, so the child alone holds it. It reports one byte and
        // then sleeps until it is killed.
        NamedMutex lock(kName);
        const char ok = lock.Owned() ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    // Blocks until the child has tried for the lock; without this the check below could run too
    // early.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_TRUE(NamedMutex(kName).AlreadyExisted());
    // SIGKILL lets no destructor run, so only the system can free the lock. Waiting for the child
    // makes sure it is gone before the next attempt.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    NamedMutex after(kName);
    EXPECT_TRUE(after.Owned());
}

TEST_F(NamedMutexTest, ProgramsWeStartDoNotInheritTheLock) {
    NamedMutex first(kName);
    ASSERT_TRUE(first.Owned());
    // A forked child has a copy of the descriptor table, so it can look for the lock file among
    // its own descriptors without an exec.
    const int fdFlags = InChild([] {
        // What a child would see after exec: the descriptor must be close-on-exec.
        for (int fd = 3; fd < 256; ++fd) {
            char link[64];
            char target[512];
            snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            const ssize_t n = readlink(link, target, sizeof target - 1);
            if (n <= 0)
                continue;
            // readlink does not terminate the string; one byte of the buffer was kept back for
            // this.
            target[n] = '\0';
            if (std::string(target).find("Velmo_Webcam.lock") != std::string::npos) {
                return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0 ? 0 : 1;
            }
        }
        // Separates "no such descriptor found" from 1, which means found but not close-on-exec.
        return 2;
    });
    EXPECT_EQ(fdFlags, 0);
    first.Release();
    EXPECT_FALSE(first.Owned());
    EXPECT_TRUE(NamedMutex(kName).Owned());
}

TEST(NamedMutexFallbackTest, WithoutRuntimeFolderAPrivateTmpFolderIsUsed) {
    ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
    const std::string dir = RuntimeDirectory();
    const std::string uid = std::to_string(getuid());
    EXPECT_TRUE(dir == "/run/user/" + uid || dir == "/tmp/velmo-" + uid) << dir;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in place of the folder would fail the
    // directory check.
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace velmo::os
