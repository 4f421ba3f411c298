// The holds on recordings in a program's hands and their taking by a
// recovery: a held file is never taken, a hold ends with the file's save,
// deletion or the holder's death, and the program's own hold is no "other
// handle" to its check for a file a player has open. The fallback
// recording folder of the process goes when it is empty.
#include "os/Files.h"
#include "os/FileWriter.h"
#include "os/RecordingFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <testsupport/ScopedEnv.h>
#include <testsupport/TempFolder.h>

namespace velmo::os {
namespace {

using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::WriteFile;

DWORD TakeResult(const std::string& path) {
    TakenRecording taken;
    return taken.Take(path);
}

// Descriptors of this process that refer to a deleted file.
int DeletedFilesOpen() {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        count += !ec && target.find(" (deleted)") != std::string::npos;
    }
    return count;
}

TEST(FileHoldsTest, AHeldRecordingIsNotTakenUntilItsHoldEnds) {
    TempFolder tmp;
    ScopedEnv env("TMPDIR", tmp.Path());
    RecordingTempFile file;
    ASSERT_EQ(CreateRecordingTempFile("videotmp", ".avi", 0, &file), ERROR_SUCCESS);
    WriteFile(file.path, "RIFF");
    EXPECT_EQ(TakeResult(file.path), ERROR_SHARING_VIOLATION);
    // The hold is no other program's handle: the file may be deleted or
    // replaced; a player's open handle still counts.
    EXPECT_TRUE(CanOpenForBinaryAppend(file.path));
    {
        const int player = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(player, 0);
        EXPECT_FALSE(CanOpenForBinaryAppend(file.path));
        close(player);
    }
    EXPECT_EQ(TakeResult(file.path), ERROR_SHARING_VIOLATION);

    // Saved: the hold ends with the move, at the new name too.
    const std::string saved = tmp / "saved.avi";
    ASSERT_EQ(MoveFileIntoPlace(file.path, saved), ERROR_SUCCESS);
    EXPECT_EQ(TakeResult(saved), ERROR_SUCCESS);

    // Deleted: the hold goes with it and gives the space back at once.
    RecordingTempFile second;
    ASSERT_EQ(CreateRecordingTempFile("audiotmp", ".wav", 0, &second), ERROR_SUCCESS);
    const int before = DeletedFilesOpen();
    ASSERT_EQ(DeleteFile(second.path), ERROR_SUCCESS);
    EXPECT_EQ(DeletedFilesOpen(), before);

    // Released by hand, and held again.
    RecordingTempFile third;
    ASSERT_EQ(CreateRecordingTempFile("audiotmp", ".wav", 0, &third), ERROR_SUCCESS);
    ReleaseRecordingFile(third.path);
    EXPECT_EQ(TakeResult(third.path), ERROR_SUCCESS);
    EXPECT_TRUE(HoldRecordingFile(third.path));
    EXPECT_EQ(TakeResult(third.path), ERROR_SHARING_VIOLATION);
    ReleaseRecordingFile(third.path);
}

TEST(FileHoldsTest, AKilledHolderLetsGo) {
    TempFolder tmp;
    const std::string path = tmp / "videotmp0001.avi";
    WriteFile(path, "RIFF");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const char held = HoldRecordingFile(path) ? 'y' : 'n';
        (void)!write(ready[1], &held, 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    EXPECT_EQ(held, 'y');
    EXPECT_EQ(TakeResult(path), ERROR_SHARING_VIOLATION);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(TakeResult(path), ERROR_SUCCESS);
}

// What a recovery may take: regular files of this user only.
TEST(FileHoldsTest, OnlyRegularFilesAreTaken) {
    TempFolder tmp;
    WriteFile(tmp / "plain", "x");
    ASSERT_EQ(symlink((tmp / "plain").c_str(), (tmp / "link").c_str()), 0);
    ASSERT_EQ(mkdir((tmp / "folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        DWORD expected;
    } cases[] = {
        {"plain", ERROR_SUCCESS},          {"link", ERROR_BAD_FILE_TYPE},
        {"folder", ERROR_BAD_FILE_TYPE},   {"fifo", ERROR_BAD_FILE_TYPE},
        {"missing", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TakeResult(tmp / c.name), c.expected) << c.name;
}

TEST(FileHoldsTest, TheProcessFallbackFolderGoesWhenEmpty) {
    TempFolder tmp;
    ScopedEnv env("TMPDIR", tmp.Path());
    // Something else at the usual name sends the recordings to a fallback.
    const std::string usual = tmp / ("velmo-recordings-" + std::to_string(geteuid()));
    WriteFile(usual, "squat");
    std::string folder;
    ASSERT_EQ(GetRecordingTempFolder(&folder), ERROR_SUCCESS);
    ASSERT_EQ(folder.rfind(usual + ".", 0), 0u) << folder;
    const std::vector<std::string> listed = RecordingFolders();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], folder);

    // Holding a recording it stays; empty it goes.
    WriteFile(folder + "videotmp0001.avi", "RIFF");
    RemoveEmptyFallbackFolder();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    std::filesystem::remove(folder + "videotmp0001.avi");
    RemoveEmptyFallbackFolder();
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(RecordingFolders().empty());
}

}  // namespace
}  // namespace velmo::os
