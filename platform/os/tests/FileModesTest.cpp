// Who owns a written file and who may read it: every writer (a whole file,
// a file written piece by piece, a finished recording moved on one file
// system and across two) over a missing name, the writer's own file, and
// another user's or root's file, in an open and in a sticky shared folder.
// A replaced file's bits are kept only when it was the writer's; the result
// is always the writer's; a refused replacement leaves the other user's file
// as it was and the recording private where it was made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <testsupport/TempFolder.h>
#include "AsUser.h"
#include "WriteTargets.h"
#include "os/FileWriter.h"

namespace velmo::os {
namespace {

using test::Entries;
using test::kNobody;
using test::kOrdinaryUser;
using test::RunAs;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

constexpr char kRecorded[] = "frames as recorded";
constexpr char kTheirs[] = "the other user's bytes";
// A code no writer returns: the file being written was open to others.
constexpr std::int64_t kStagingNotPrivate = 1 << 20;

enum class Writer { kWholeFile, kPieces, kMove, kMoveAcross };
enum class Target { kMissing, kWritersOwn, kNobodys, kRoots };

const char* Name(Writer w) {
    switch (w) {
        case Writer::kWholeFile:
            return "whole file";
        case Writer::kPieces:
            return "piece by piece";
        case Writer::kMove:
            return "move";
        case Writer::kMoveAcross:
            return "move across file systems";
    }
    return "?";
}

struct OwnerCase {
    const char* what;
    uid_t writer;
    Target target;
    bool sticky;  // the shared folder is 1777, else 0777
    DWORD rc;     // ERROR_SUCCESS: the target is replaced
    mode_t mode;  // the result's bits when replaced
};

const OwnerCase kOwnerCases[] = {
    // Root writes: a file of its own keeps its bits; anybody else's is
    // replaced by root's own file with a new file's bits, also where the
    // sticky bit would stop anybody but root.
    {"root, new name", 0, Target::kMissing, false, ERROR_SUCCESS, 0644},
    {"root over its own 0604 file", 0, Target::kWritersOwn, false, ERROR_SUCCESS, 0604},
    {"root over nobody's 0666 file", 0, Target::kNobodys, false, ERROR_SUCCESS, 0644},
    {"root over nobody's 0666 file, sticky", 0, Target::kNobodys, true, ERROR_SUCCESS, 0644},
    // An ordinary user.
    {"user, new name, sticky", kOrdinaryUser, Target::kMissing, true, ERROR_SUCCESS, 0644},
    {"user over own 0604 file, sticky", kOrdinaryUser, Target::kWritersOwn, true, ERROR_SUCCESS,
     0604},
    {"user over nobody's 0666 file", kOrdinaryUser, Target::kNobodys, false, ERROR_SUCCESS, 0644},
    {"user over nobody's 0666 file, sticky", kOrdinaryUser, Target::kNobodys, true,
     ERROR_ACCESS_DENIED, 0},
    {"user over root's 0666 file", kOrdinaryUser, Target::kRoots, false, ERROR_SUCCESS, 0644},
    {"user over root's 0666 file, sticky", kOrdinaryUser, Target::kRoots, true,
     ERROR_ACCESS_DENIED, 0},
};

struct Stat {
    bool exists = false;
    uid_t uid = 0;
    mode_t mode = 0;
};

Stat StatOf(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_uid, static_cast<mode_t>(st.st_mode & 07777)};
}


// Runs the writer as the case's user; the recording to move lies in that
// user's private folder `source`.
std::int64_t RunWriter(Writer w, const OwnerCase& c, const std::string& source,
                       const std::string& target) {
    return RunAs(c.writer, [&]() -> std::int64_t {
        switch (w) {
            case Writer::kWholeFile:
                return WriteFileAtomic(target, kRecorded);
            case Writer::kPieces: {
                AtomicFileWriter writer;
                DWORD rc = writer.Open(target);
                if (rc != ERROR_SUCCESS)
                    return rc;
                struct stat st {};
                if (fstat(writer.Descriptor(), &st) != 0 || (st.st_mode & 07777) != 0600)
                    return kStagingNotPrivate;
                rc = writer.Write("frames ");
                if (rc == ERROR_SUCCESS)
                    rc = writer.Write("as recorded");
                return rc == ERROR_SUCCESS ? writer.Commit() : rc;
            }
            case Writer::kMove:
            case Writer::kMoveAcross:
                return MoveFileIntoPlace(source, target);
        }
        return -1;
    });
}

TEST(FileModesTest, EveryWriterOverEveryOwnersFile) {
    if (!test::CanChangeUser())
        GTEST_SKIP() << "the owners of this table can only be arranged by root";
    for (const Writer w : {Writer::kWholeFile, Writer::kPieces, Writer::kMove, Writer::kMoveAcross}) {
        for (const OwnerCase& c : kOwnerCases) {
            SCOPED_TRACE(std::string(Name(w)) + ": " + c.what);
            // Folders every user may pass through: under /tmp, and /dev/shm
            // for the recording that crosses to another file system.
            TempFolder base("os-modes", "/tmp");
            TempFolder memory("os-modes", "/dev/shm");
            ASSERT_FALSE(base.Path().empty());
            if (w == Writer::kMoveAcross && memory.Path().empty())
                GTEST_SKIP() << "no /dev/shm";
            ASSERT_EQ(chmod(base.Path().c_str(), 0755), 0);
            if (!memory.Path().empty()) {
                ASSERT_EQ(chmod(memory.Path().c_str(), 0755), 0);
            }

            const std::string shared = base / "shared";
            ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
            ASSERT_EQ(chmod(shared.c_str(), c.sticky ? 01777 : 0777), 0);
            const std::string privateFolder =
                (w == Writer::kMoveAcross ? memory : base) / "private";
            ASSERT_EQ(mkdir(privateFolder.c_str(), 0700), 0);
            ASSERT_EQ(chown(privateFolder.c_str(), c.writer, c.writer), 0);
            // A recording left readable, to see the move keep it private.
            const std::string source = privateFolder + "/videotmp0001.avi";
            WriteFile(source, kRecorded);
            ASSERT_EQ(chown(source.c_str(), c.writer, c.writer), 0);
            ASSERT_EQ(chmod(source.c_str(), 0644), 0);

            const std::string target = shared + "/v.avi";
            uid_t targetOwner = c.writer;
            if (c.target != Target::kMissing) {
                WriteFile(target, kTheirs);
                targetOwner = c.target == Target::kNobodys ? kNobody
                              : c.target == Target::kRoots ? 0
                                                           : c.writer;
                ASSERT_EQ(chown(target.c_str(), targetOwner, targetOwner), 0);
                ASSERT_EQ(chmod(target.c_str(), c.target == Target::kWritersOwn ? 0604 : 0666),
                          0);
            }
            const Stat before = StatOf(target);

            const std::int64_t rc = RunWriter(w, c, source, target);
            ASSERT_EQ(rc, static_cast<std::int64_t>(c.rc));

            const Stat after = StatOf(target);
            ASSERT_TRUE(after.exists);
            EXPECT_EQ(Entries(shared), std::vector<std::string>{"v.avi"}) << "nothing beside";
            const bool moved = w == Writer::kMove || w == Writer::kMoveAcross;
            if (c.rc == ERROR_SUCCESS) {
                EXPECT_EQ(ReadFile(target), kRecorded);
                EXPECT_EQ(after.uid, c.writer) << "never given to another owner";
                EXPECT_EQ(after.mode, c.mode);
                if (moved) {
                    EXPECT_FALSE(StatOf(source).exists);
                }
            } else {
                EXPECT_EQ(ReadFile(target), kTheirs);
                EXPECT_EQ(after.uid, before.uid);
                EXPECT_EQ(after.mode, before.mode);
                if (moved) {
                    // The recording is back where it was made, private, as recorded.
                    const Stat kept = StatOf(source);
                    ASSERT_TRUE(kept.exists);
                    EXPECT_EQ(kept.uid, c.writer);
                    EXPECT_EQ(kept.mode, 0600u);
                    EXPECT_EQ(ReadFile(source), kRecorded);
                    EXPECT_EQ(Entries(privateFolder),
                              std::vector<std::string>{"videotmp0001.avi"});
                }
            }
        }
    }
}

}  // namespace
}  // namespace velmo::os
