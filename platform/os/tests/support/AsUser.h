// Runs a piece of a test as another user: in a forked child that changes its
// user and group ids (root only), so that files can be written by one user
// over another's. The tests of every writer share it.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

namespace velmo::os::test {

// The users of the owner tables: an ordinary user and the "nobody" account.
constexpr uid_t kOrdinaryUser = 1234;
constexpr uid_t kNobody = 65534;

// Whether this process can run work as another user (it is root).
inline bool CanChangeUser() {
    return geteuid() == 0;
}

// Runs `work` in a child process as `uid` (its group the same number, no
// supplementary groups; uid 0 stays root) with umask 022, and returns what
// `work` returned, or -1 when the child could not change its user or died.
inline std::int64_t RunAs(uid_t uid, const std::function<std::int64_t()>& work) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        umask(022);
        std::int64_t result = -1;
        if (uid == 0 ||
            (setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 &&
             setresuid(uid, uid, uid) == 0))
            result = work();
        const ssize_t n = write(fds[1], &result, sizeof result);
        _exit(n == static_cast<ssize_t>(sizeof result) ? 0 : 1);
    }
    close(fds[1]);
    std::int64_t result = -1;
    if (pid < 0 || read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result))
        result = -1;
    close(fds[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return result;
}

}  // namespace velmo::os::test
