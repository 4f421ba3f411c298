// File moves, deletes, attributes and the open-for-append test.
#include "os/Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <testsupport/ScopedEnv.h>
#include <testsupport/TempFolder.h>

namespace velmo::os {
namespace {

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::WriteFile;

// Counts the direct entries of a folder without descending into subfolders; directory_iterator
// leaves out "." and "..". The cross-device tests count instead of looking for one name, so a
// leftover file shows up whatever it is called. An unreadable or missing folder throws.
std::size_t EntryCount(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

// Each block ends its ScopedEnv before the next block sets TMPDIR again. The first two cases
// differ just in the trailing slash and must give the same path, so a separator is added when
// absent and never doubled.
TEST(FilesTest, TempPathEndsWithSeparator) {
    TempFolder tmp;
    {
        ScopedEnv env("TMPDIR", tmp.Path());
        EXPECT_EQ(GetTempPath(), tmp.Path() + "/");
    }
    {
        ScopedEnv env("TMPDIR", tmp.Path() + "/");
        EXPECT_EQ(GetTempPath(), tmp.Path() + "/");
    }
    {
        // A TMPDIR that names no existing folder is passed over and gives the same fallback as an
        // unset one.
        ScopedEnv env("TMPDIR", tmp.Path() + "/missing");
        EXPECT_EQ(GetTempPath(), "/tmp/");
    }
    {
        ScopedEnv env("TMPDIR", std::nullopt);
        EXPECT_EQ(GetTempPath(), "/tmp/");
    }
}

TEST(FilesTest, MoveWithinOneFileSystem) {
    TempFolder dir;
    WriteFile(dir / "videotmp0001.avi", "frames");
    ASSERT_EQ(MoveFile(dir / "videotmp0001.avi", dir / "clip.avi"), ERROR_SUCCESS);
    EXPECT_FALSE(FileExists(dir / "videotmp0001.avi"));
    EXPECT_EQ(ReadFile(dir / "clip.avi"), "frames");
}

// Every row must fail without touching "a" or "b", so the rows can stand in any order and the two
// reads after the loop cover them all. The row with an existing target matters because a plain
// POSIX rename() would silently replace "b".
TEST(FilesTest, MoveFailuresCarryWin32CodesAndKeepBothFiles) {
    TempFolder dir;
    WriteFile(dir / "a", "source");
    WriteFile(dir / "b", "existing");
    struct Case {
        std::string from, to;
        DWORD code;
    };
    const Case cases[] = {
        {dir / "missing", dir / "c", ERROR_FILE_NOT_FOUND},
        {dir / "nofolder/x", dir / "c", ERROR_PATH_NOT_FOUND},
        {dir / "a", dir / "nofolder/c", ERROR_PATH_NOT_FOUND},
        {dir / "a", dir / "b", ERROR_ALREADY_EXISTS},  // never replaced, as MoveFile does
        {"", dir / "c", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoveFile(c.from, c.to), c.code) << c.from << " -> " << c.to;
    EXPECT_EQ(ReadFile(dir / "a"), "source");
    EXPECT_EQ(ReadFile(dir / "b"), "existing");
}

class CrossDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        struct stat a {
        }, b{};
        // Equal device numbers mean one file system, where a move can be a plain rename and the
        // copying these tests are after would not be exercised. Skipping in SetUp keeps the test
        // body from running. The device numbers are compared last because they are filled in just
        // when both stat calls succeed.
        if (stat("/dev/shm", &a) != 0 || stat("/tmp", &b) != 0 || a.st_dev == b.st_dev) {
            GTEST_SKIP() << "/dev/shm and /tmp are one file system here";
        }
    }
};

TEST_F(CrossDeviceTest, MoveCopiesFlushesAndRemovesTheSource) {
    TempFolder from("os-test", "/dev/shm");
    TempFolder to("os-test", "/tmp");
    // The size is 3145745 bytes, 17 more than 3 MiB, so a copy in power-of-two blocks larger than
    // one byte has to handle a short last block.
    std::string payload(3 * 1024 * 1024 + 17, '\0');
    // The bytes start 7, 38, 69 and repeat after 256 steps, so a zero-filled stretch or a shift of
    // less than 256 bytes fails the comparison.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 31 + 7);
    WriteFile(from / "audiotmp0002.wav", payload);
    // chmod sets the mode exactly, whatever the umask was when the file was created, so the 0640
    // expected on the target below is a fixed value.
    chmod((from / "audiotmp0002.wav").c_str(), 0640);

    ASSERT_EQ(MoveFile(from / "audiotmp0002.wav", to / "take.wav"), ERROR_SUCCESS);
    EXPECT_FALSE(FileExists(from / "audiotmp0002.wav"));
    EXPECT_EQ(ReadFile(to / "take.wav"), payload);
    struct stat st {};
    ASSERT_EQ(stat((to / "take.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntryCount(to.Path()), 1u);  // no temporary name left behind
}

TEST_F(CrossDeviceTest, FailedMoveKeepsTheSourceAndLeavesNoPartialFile) {
    TempFolder from("os-test", "/dev/shm");
    TempFolder to("os-test", "/tmp");
    WriteFile(from / "v.avi", "recording");
    WriteFile(to / "taken.avi", "someone else's");
    // The rule that an existing target is not replaced has to hold when source and target are on
    // different devices too.
    EXPECT_EQ(MoveFile(from / "v.avi", to / "taken.avi"), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadFile(from / "v.avi"), "recording");
    EXPECT_EQ(ReadFile(to / "taken.avi"), "someone else's");
    EXPECT_EQ(EntryCount(to.Path()), 1u);

    // Folders do not move across file systems, as on Windows.
    std::filesystem::create_directory(from / "folder");
    EXPECT_EQ(MoveFile(from / "folder", to / "folder"), ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(DirectoryExists(from / "folder"));
}

TEST_F(CrossDeviceTest, ACopyThatCannotBeWrittenWholeLeavesNothingBehind) {
    TempFolder from("os-test", "/dev/shm");
    TempFolder to("os-test", "/tmp");
    // 1 << 20 is 1048576 bytes, sixteen times the 64 KiB the child may write. The parent writes
    // the source before the fork, because the child could not create it whole under its limit.
    const std::string payload(1 << 20, 'r');
    WriteFile(from / "videotmp0004.avi", payload);
    // The child may write no more than 64 KiB per file: the copy runs out
    // of room half-way, as a large recording does on a file system with a
    // file-size limit. That is reported as a full disk, the code the save
    // step turns into the message about space and the size limit.
    const pid_t child = fork();
    if (child == 0) {
        // SIGXFSZ ends a process by default. Ignored, it lets the write past the limit fail with
        // an error that MoveFile can report.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit both drop, and an unprivileged process cannot raise the hard one
        // again. That is why this happens in a child: the test process keeps its own limits for
        // the tests that follow.
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const DWORD rc = MoveFile(from / "videotmp0004.avi", to / "clip.avi");
        // _exit skips the destructors of the child's copies of the two folder objects and the exit
        // handlers inherited from the test program. The parent still needs the folders for its
        // checks.
        _exit(rc == ERROR_DISK_FULL ? 0 : static_cast<int>(rc & 0xFF));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit status has a meaning just when the child ended normally, so a child killed by a
    // signal stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the move returned another code than ERROR_DISK_FULL";
    EXPECT_EQ(ReadFile(from / "videotmp0004.avi"), payload);
    EXPECT_EQ(EntryCount(to.Path()), 0u);
}

TEST(FilesTest, DeleteReportsWhatWindowsReports) {
    TempFolder dir;
    WriteFile(dir / "f", "x");
    std::filesystem::create_directory(dir / "sub");
    EXPECT_EQ(DeleteFile(dir / "f"), ERROR_SUCCESS);
    EXPECT_FALSE(FileExists(dir / "f"));
    // unlink() gives ENOENT both for a missing file and for a missing folder on the way to it, yet
    // the two cases must come back as different codes here and in the next line.
    EXPECT_EQ(DeleteFile(dir / "f"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteFile(dir / "none/f"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DeleteFile(dir / "sub"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DirectoryExists(dir / "sub"));
}

TEST(FilesTest, ClearingAttributesMakesTheFileWritable) {
    TempFolder dir;
    WriteFile(dir / "ro", "x");
    chmod((dir / "ro").c_str(), 0444);
    ASSERT_EQ(ClearFileAttributes(dir / "ro"), ERROR_SUCCESS);
    struct stat st {};
    stat((dir / "ro").c_str(), &st);
    // Clearing adds the owner's write bit alone: 0444 | 0200 is 0644, so group and others stay
    // read-only.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(ClearFileAttributes(dir / "none"), ERROR_FILE_NOT_FOUND);
}

TEST(FilesTest, AppendTestRefusesAFileSomeoneHoldsOpen) {
    TempFolder dir;
    const std::string file = dir / "videotmp0003.avi";
    WriteFile(file, "data");
    EXPECT_TRUE(CanOpenForBinaryAppend(file));
    EXPECT_EQ(ReadFile(file), "data");  // appending nothing changes nothing

    const int reader = open(file.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    // Where the file system grants no leases the open decides alone.
    const int probe = open(file.c_str(), O_WRONLY);
    // A write lease is refused with EAGAIN while another descriptor has the file open, as the
    // reader does now. Another error means leases do not work here. errno is read just after a
    // failed fcntl, before another call can change it.
    const bool leases = fcntl(probe, F_SETLEASE, F_WRLCK) != 0 && errno == EAGAIN;
    // The probe has to be closed before the next check, or it would itself count as someone
    // holding the file open.
    close(probe);
    if (leases) {
        EXPECT_FALSE(CanOpenForBinaryAppend(file));
    }
    close(reader);
    // With the reader closed the same file is accepted again, so the refusal came from the open
    // descriptor and not from the file.
    EXPECT_TRUE(CanOpenForBinaryAppend(file));

    EXPECT_TRUE(CanOpenForBinaryAppend(dir / "new"));
    EXPECT_FALSE(FileExists(dir / "new"));  // the test leaves nothing behind
    EXPECT_FALSE(CanOpenForBinaryAppend(dir.Path()));
    EXPECT_FALSE(CanOpenForBinaryAppend(dir / "none/x"));
}

// An empty file counts as existing. The two functions exclude each other: a folder is no file and
// a file is no folder.
TEST(FilesTest, ExistenceTests) {
    TempFolder dir;
    WriteFile(dir / "f", "");
    EXPECT_TRUE(DirectoryExists(dir.Path()));
    EXPECT_FALSE(DirectoryExists(dir / "f"));
    EXPECT_FALSE(DirectoryExists(dir / "gone"));
    EXPECT_FALSE(DirectoryExists(""));
    EXPECT_TRUE(FileExists(dir / "f"));
    EXPECT_FALSE(FileExists(dir.Path()));
}

}  // namespace
}  // namespace velmo::os
