// The file writer and the recording files: what each kind of target turns
// into, that nothing is left beside a failed write, the private folder of
// recordings and its counter, and another user who tries to get a
// recording.
#include "os/FileWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include <testsupport/ScopedEnv.h>
#include <testsupport/TempFolder.h>
#include "WriteTargets.h"
#include "os/Files.h"
#include "os/RecordingFiles.h"

namespace velmo::os {
namespace {

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::WriteFile;

using test::Entries;

using test::MakeWriteTarget;
using test::WriteTarget;
using test::WriteTargetName;
using test::WriteTargetType;

// One row of the targets' table: what is at the name, and for a link
// whether it points at an existing file of the victim's or at nothing.
struct TargetCase {
    WriteTarget kind;
    bool danglingLink = false;
};

std::string Describe(const TargetCase& c) {
    return c.danglingLink ? "dangling symbolic link" : WriteTargetName(c.kind);
}

// Builds the target in `dir` and returns its path; false where this
// machine cannot make it.
bool MakeTarget(const TempFolder& dir, const TargetCase& c, std::string* path) {
    *path = c.kind == WriteTarget::kNoFolder ? dir / "no-such-folder/target" : dir / "target";
    WriteFile(dir / "victim", "victim");
    return MakeWriteTarget(c.kind, *path,
                           c.danglingLink ? dir / "created-through-link" : dir / "victim");
}

// What is at the target after a writer ran, and that nothing but the
// test's own files is left in the folder.
void ExpectOutcome(const TempFolder& dir, const TargetCase& c, DWORD rc, DWORD expected) {
    const std::string path = dir / "target";
    EXPECT_EQ(rc, expected) << FileWriteErrorText(rc);
    EXPECT_EQ(ReadFile(dir / "victim"), "victim");
    EXPECT_FALSE(FileExists(dir / "created-through-link"));
    struct stat st {};
    if (c.kind == WriteTarget::kNoFolder) {
        EXPECT_FALSE(DirectoryExists(dir / "no-such-folder"));
    } else {
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, WriteTargetType(c.kind));
    }
    if (c.kind == WriteTarget::kRegular) {
        EXPECT_EQ(st.st_mode & 07777, 0640u) << "kept, or untouched";
    }
    if (expected == ERROR_SUCCESS) {
        EXPECT_EQ(ReadFile(path), "new");
    } else if (c.kind == WriteTarget::kRegular) {
        EXPECT_EQ(ReadFile(path), "old");
    }
    // No temporary file is left beside the target, whatever happened.
    for (const std::string& name : Entries(dir.Path()))
        EXPECT_TRUE(name == "target" || name == "victim" || name == "source")
            << "left behind: " << name;
}

struct Writer {
    const char* name;
    // Writes "new" to `target`, the way the writer does; `dir` holds a
    // source file where the writer moves one.
    std::function<DWORD(const TempFolder& dir, const std::string& target)> run;
    WriteMode mode;
};

const Writer kWriters[] = {
    {"WriteFileAtomic",
     [](const TempFolder&, const std::string& target) { return WriteFileAtomic(target, "new"); },
     WriteMode::kReplaceRegularFile},
    {"AtomicFileWriter (streamed)",
     [](const TempFolder&, const std::string& target) {
         AtomicFileWriter writer;
         DWORD rc = writer.Open(target);
         if (rc == ERROR_SUCCESS)
             rc = writer.Write("ne");
         if (rc == ERROR_SUCCESS)
             rc = writer.Write("w", 1);
         return rc == ERROR_SUCCESS ? writer.Commit() : rc;
     },
     WriteMode::kReplaceRegularFile},
    {"WriteFileAtomic, create new",
     [](const TempFolder&, const std::string& target) {
         return WriteFileAtomic(target, "new", WriteMode::kCreateNew);
     },
     WriteMode::kCreateNew},
    {"MoveFileIntoPlace",
     [](const TempFolder& dir, const std::string& target) {
         WriteFile(dir / "source", "new");
         return MoveFileIntoPlace(dir / "source", target);
     },
     WriteMode::kReplaceRegularFile},
    {"MoveFileIntoPlace, create new",
     [](const TempFolder& dir, const std::string& target) {
         WriteFile(dir / "source", "new");
         return MoveFileIntoPlace(dir / "source", target, WriteMode::kCreateNew);
     },
     WriteMode::kCreateNew},
};

DWORD ExpectedFor(WriteTarget kind, WriteMode mode) {
    switch (kind) {
        case WriteTarget::kMissing:
            return ERROR_SUCCESS;
        case WriteTarget::kRegular:
            return mode == WriteMode::kCreateNew ? ERROR_FILE_EXISTS : ERROR_SUCCESS;
        case WriteTarget::kNoFolder:
            return ERROR_PATH_NOT_FOUND;
        default:
            return ERROR_BAD_FILE_TYPE;
    }
}

// Every writer against every kind of target: only a missing name or a
// regular file is written; everything else is refused and left as it was.
TEST(FileWriterTest, EveryWriterAgainstEveryKindOfTarget) {
    const TargetCase cases[] = {
        {WriteTarget::kMissing},       {WriteTarget::kRegular},  {WriteTarget::kSymlink},
        {WriteTarget::kSymlink, true}, {WriteTarget::kFifo},     {WriteTarget::kDevice},
        {WriteTarget::kFolder},        {WriteTarget::kNoFolder},
    };
    for (const Writer& writer : kWriters) {
        for (const TargetCase& c : cases) {
            SCOPED_TRACE(std::string(writer.name) + " over a " + Describe(c));
            TempFolder dir;
            std::string target;
            if (!MakeTarget(dir, c, &target)) {
                ASSERT_EQ(c.kind, WriteTarget::kDevice) << "only a device node needs a privilege";
                continue;
            }
            const DWORD rc = writer.run(dir, target);
            ASSERT_NO_FATAL_FAILURE(ExpectOutcome(dir, c, rc, ExpectedFor(c.kind, writer.mode)));
            if (rc != ERROR_SUCCESS &&
                std::string(writer.name).rfind("MoveFileIntoPlace", 0) == 0) {
                EXPECT_EQ(ReadFile(dir / "source"), "new") << "a refused move keeps its source";
            }
        }
    }
}

TEST(FileWriterTest, RefusalReadsNotARegularFile) {
    EXPECT_EQ(FileWriteErrorText(ERROR_BAD_FILE_TYPE), "not a regular file");
    EXPECT_EQ(CheckWriteTarget("/dev/null"), ERROR_BAD_FILE_TYPE);
    EXPECT_EQ(CheckWriteTarget(""), ERROR_INVALID_NAME);
    EXPECT_EQ(CheckWriteTarget("/tmp/"), ERROR_INVALID_NAME);
}

TEST(FileWriterTest, ReplacingKeepsModeAndANewFileFollowsTheUmask) {
    TempFolder dir;
    WriteFile(dir / "kept", "old");
    ASSERT_EQ(chmod((dir / "kept").c_str(), 0604), 0);
    ASSERT_EQ(WriteFileAtomic(dir / "kept", "new"), ERROR_SUCCESS);
    struct stat st {};
    ASSERT_EQ(stat((dir / "kept").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    // New content does not inherit the right to run as the file's owner.
    WriteFile(dir / "program", "old");
    ASSERT_EQ(chmod((dir / "program").c_str(), 06755), 0);
    ASSERT_EQ(WriteFileAtomic(dir / "program", "new"), ERROR_SUCCESS);
    ASSERT_EQ(stat((dir / "program").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    const mode_t old = umask(027);
    const DWORD rc = WriteFileAtomic(dir / "fresh", "new");
    umask(old);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    ASSERT_EQ(stat((dir / "fresh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(FileWriterTest, AnAbandonedOrFailedWriteLeavesTheTargetAndNothingBeside) {
    TempFolder dir;
    WriteFile(dir / "target", "old");
    {
        AtomicFileWriter writer;
        ASSERT_EQ(writer.Open(dir / "target"), ERROR_SUCCESS);
        ASSERT_EQ(writer.Write("half"), ERROR_SUCCESS);
        EXPECT_EQ(Entries(dir.Path()).size(), 2u);  // the target and the temporary file
    }
    EXPECT_EQ(ReadFile(dir / "target"), "old");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"target"});

    // The target turned into something else while the file was written.
    AtomicFileWriter writer;
    ASSERT_EQ(writer.Open(dir / "target"), ERROR_SUCCESS);
    ASSERT_EQ(writer.Write("new"), ERROR_SUCCESS);
    ASSERT_EQ(unlink((dir / "target").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "target").c_str(), 0600), 0);
    EXPECT_EQ(writer.Commit(), ERROR_BAD_FILE_TYPE);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"target"});

    EXPECT_EQ(AtomicFileWriter().Write("x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(AtomicFileWriter().Commit(), ERROR_INVALID_HANDLE);
}

TEST(FileWriterTest, AFullDiskIsReportedAndTheTargetKept) {
    // /dev/full refuses every write with ENOSPC; the writer's descriptor is
    // pointed at it to stand for a disk that fills up.
    TempFolder dir;
    WriteFile(dir / "target", "old");
    AtomicFileWriter writer;
    ASSERT_EQ(writer.Open(dir / "target"), ERROR_SUCCESS);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full";
    ASSERT_GE(dup2(full, writer.Descriptor()), 0);
    close(full);
    EXPECT_EQ(writer.Write("new"), ERROR_DISK_FULL);
    EXPECT_EQ(writer.Commit(), ERROR_DISK_FULL);
    EXPECT_EQ(ReadFile(dir / "target"), "old");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"target"});
    EXPECT_EQ(FileWriteErrorText(ERROR_DISK_FULL), "there is not enough space on the disk");
}

TEST(FileWriterTest, MoveAcrossFileSystemsIntoPlace) {
    // /dev/shm is a memory file system on every Linux machine; the test
    // folder is on the disk's.
    TempFolder shm("os-test", "/dev/shm");
    TempFolder dir;
    if (shm.Path().empty())
        GTEST_SKIP() << "no /dev/shm";
    WriteFile(shm / "videotmp0001.avi", std::string(100000, 'f'));
    WriteFile(dir / "clip.avi", "old");
    ASSERT_EQ(chmod((dir / "clip.avi").c_str(), 0600), 0);
    ASSERT_EQ(MoveFileIntoPlace(shm / "videotmp0001.avi", dir / "clip.avi"), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(dir / "clip.avi"), std::string(100000, 'f'));
    EXPECT_FALSE(FileExists(shm / "videotmp0001.avi"));
    struct stat st {};
    ASSERT_EQ(stat((dir / "clip.avi").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"clip.avi"});
    EXPECT_EQ(MoveFileIntoPlace(shm / "videotmp0001.avi", dir / "clip.avi"), ERROR_FILE_NOT_FOUND);
}

// ---- the recording files ------------------------------------------------------

struct CounterCase {
    unsigned previous;
    unsigned next;
};

TEST(RecordingFilesTest, CounterRule) {
    const CounterCase cases[] = {{0, 1},    {1, 2},     {41, 42},        {9998, 9999},
                                 {9999, 1}, {12345, 1}, {0xFFFFFFFFu, 1}};
    for (const CounterCase& c : cases)
        EXPECT_EQ(NextRecordingCounter(c.previous), c.next) << c.previous;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(RecordingFilesTest, FolderIsPrivateUnderTmpdirElseInTheCache) {
    TempFolder tmp;
    {
        ScopedEnv env("TMPDIR", tmp.Path() + "/");
        std::string folder;
        ASSERT_EQ(GetRecordingTempFolder(&folder), ERROR_SUCCESS);
        EXPECT_EQ(folder, tmp / ("velmo-recordings-" + std::to_string(geteuid()) + "/"));
        EXPECT_EQ(ModeOf(folder), S_IFDIR | 0700u);
    }
    {
        ScopedEnv noTmp("TMPDIR", std::nullopt);
        ScopedEnv cache("XDG_CACHE_HOME", tmp / "cache");
        std::string folder;
        ASSERT_EQ(GetRecordingTempFolder(&folder), ERROR_SUCCESS);
        EXPECT_EQ(folder, tmp / "cache/velmo/recordings/");
        EXPECT_EQ(ModeOf(folder), S_IFDIR | 0700u);
        EXPECT_EQ(ModeOf(tmp / "cache"), S_IFDIR | 0700u);
    }
    {
        ScopedEnv noTmp("TMPDIR", std::nullopt);
        ScopedEnv noCache("XDG_CACHE_HOME", std::nullopt);
        ScopedEnv home("HOME", tmp / "home");
        ASSERT_EQ(mkdir((tmp / "home").c_str(), 0755), 0);
        std::string folder;
        ASSERT_EQ(GetRecordingTempFolder(&folder), ERROR_SUCCESS);
        EXPECT_EQ(folder, tmp / "home/.cache/velmo/recordings/");
    }
    {
        // A $TMPDIR that names no folder is passed over for the cache.
        ScopedEnv badTmp("TMPDIR", tmp / "missing");
        ScopedEnv cache("XDG_CACHE_HOME", tmp / "cache2");
        std::string folder;
        ASSERT_EQ(GetRecordingTempFolder(&folder), ERROR_SUCCESS);
        EXPECT_EQ(folder, tmp / "cache2/velmo/recordings/");
    }
    {
        // A home folder that does not exist is not made.
        ScopedEnv noTmp("TMPDIR", std::nullopt);
        ScopedEnv noCache("XDG_CACHE_HOME", std::nullopt);
        ScopedEnv home("HOME", tmp / "nobody");
        std::string folder = "x";
        EXPECT_EQ(GetRecordingTempFolder(&folder), ERROR_PATH_NOT_FOUND);
        EXPECT_EQ(folder, "");
        EXPECT_FALSE(DirectoryExists(tmp / "nobody"));
    }
}

TEST(RecordingFilesTest, NamesCountOnPastTakenNumbersAndWrap) {
    TempFolder tmp;
    ScopedEnv env("TMPDIR", tmp.Path());
    std::string folder;
    ASSERT_EQ(GetRecordingTempFolder(&folder), ERROR_SUCCESS);

    RecordingTempFile file;
    ASSERT_EQ(CreateRecordingTempFile("videotmp", ".avi", 0, &file), ERROR_SUCCESS);
    EXPECT_EQ(file.path, folder + "videotmp0001.avi");
    EXPECT_EQ(file.counter, 1u);
    EXPECT_EQ(ModeOf(file.path) & S_IFMT, static_cast<mode_t>(S_IFREG));

    // Names already there (a file, a link, a folder) are stepped over.
    WriteFile(folder + "videotmp0002.avi", "someone's");
    ASSERT_EQ(symlink("/etc/passwd", (folder + "videotmp0003.avi").c_str()), 0);
    ASSERT_EQ(mkdir((folder + "videotmp0004.avi").c_str(), 0700), 0);
    ASSERT_EQ(CreateRecordingTempFile("videotmp", ".avi", 1, &file), ERROR_SUCCESS);
    EXPECT_EQ(file.counter, 5u);
    EXPECT_EQ(ReadFile(folder + "videotmp0002.avi"), "someone's");

    // 9999 is followed by 1; the kinds do not share numbers' names.
    ASSERT_EQ(CreateRecordingTempFile("videotmp", ".avi", 9998, &file), ERROR_SUCCESS);
    EXPECT_EQ(file.counter, 9999u);
    ASSERT_EQ(CreateRecordingTempFile("videotmp", ".avi", 9999, &file), ERROR_SUCCESS);
    EXPECT_EQ(file.path, folder + "videotmp0006.avi") << "1 to 5 are taken";
    ASSERT_EQ(CreateRecordingTempFile("audiotmp", ".wav", 9999, &file), ERROR_SUCCESS);
    EXPECT_EQ(file.path, folder + "audiotmp0001.wav");

    EXPECT_EQ(CreateRecordingTempFile("../videotmp", ".avi", 0, &file), ERROR_INVALID_NAME);
    EXPECT_EQ(CreateRecordingTempFile("videotmp", std::string(".a\0vi", 5), 0, &file),
              ERROR_INVALID_NAME);
}

// The usual folder name held by something that is not a private folder of
// ours: it is left alone and a fresh private folder used.
TEST(RecordingFilesTest, AnUnsafeFolderIsNeverUsed) {
    struct Squat {
        const char* what;
        std::function<bool(const std::string& path, const TempFolder& tmp)> make;
    };
    const Squat squats[] = {
        {"open folder",
         [](const std::string& p, const TempFolder&) {
             return mkdir(p.c_str(), 0777) == 0 && chmod(p.c_str(), 0777) == 0;
         }},
        {"group-readable folder",
         [](const std::string& p, const TempFolder&) { return mkdir(p.c_str(), 0750) == 0; }},
        {"link to a private folder",
         [](const std::string& p, const TempFolder& tmp) {
             return mkdir((tmp / "elsewhere").c_str(), 0700) == 0 &&
                    symlink((tmp / "elsewhere").c_str(), p.c_str()) == 0;
         }},
        {"file",
         [](const std::string& p, const TempFolder&) {
             WriteFile(p, "");
             return true;
         }},
        {"folder of another user",
         [](const std::string& p, const TempFolder&) {
             return geteuid() == 0 && mkdir(p.c_str(), 0700) == 0 &&
                    chown(p.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const Squat& squat : squats) {
        SCOPED_TRACE(squat.what);
        TempFolder tmp;
        ScopedEnv env("TMPDIR", tmp.Path());
        const std::string usual = tmp / ("velmo-recordings-" + std::to_string(geteuid()));
        if (!squat.make(usual, tmp))
            continue;  // another user's folder needs root to make
        const mode_t before = ModeOf(usual);
        std::string folder;
        ASSERT_EQ(GetRecordingTempFolder(&folder), ERROR_SUCCESS);
        EXPECT_NE(folder, usual + "/");
        EXPECT_EQ(folder.rfind(usual + ".", 0), 0u) << folder;
        EXPECT_EQ(ModeOf(folder), S_IFDIR | 0700u);
        EXPECT_EQ(ModeOf(usual), before);
        // The same process keeps to its fresh folder.
        std::string again;
        ASSERT_EQ(GetRecordingTempFolder(&again), ERROR_SUCCESS);
        EXPECT_EQ(again, folder);
    }
}

// Runs `argv` as the unprivileged user 65534 (setpriv); the exit status,
// or -1 where this machine cannot change the user.
int RunAsOtherUser(const std::vector<std::string>& command) {
    std::vector<std::string> args = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp("setpriv", argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

// Another local user prepares the shared temporary folder before the
// victim records: the recording folder's name as an open folder of theirs,
// holding a 0666 file and a link to a file of the victim's under the first
// recording names. The victim's recording must reach neither, and the
// other user must not be able to read it.
TEST(RecordingFilesTest, AnotherUserCannotReceiveOrRedirectARecording) {
    if (geteuid() == 65534 || RunAsOtherUser({"true"}) != 0)
        GTEST_SKIP() << "cannot run a command as another user here";
    TempFolder shared;
    ASSERT_EQ(chmod(shared.Path().c_str(), 01777), 0);
    const std::string squat = shared / ("velmo-recordings-" + std::to_string(geteuid()));
    TempFolder victimHome;
    WriteFile(victimHome / "thesis.txt", "precious");
    ASSERT_EQ(chmod(victimHome.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod((victimHome / "thesis.txt").c_str(), 0666), 0);
    const std::string script = "umask 0; mkdir -m 0777 '" + squat + "' && : > '" + squat +
                               "/videotmp0001.avi' && ln -s '" + victimHome.Path() +
                               "/thesis.txt' '" + squat + "/videotmp0002.avi'";
    ASSERT_EQ(RunAsOtherUser({"sh", "-c", script}), 0);

    ScopedEnv env("TMPDIR", shared.Path());
    RecordingTempFile file;
    ASSERT_EQ(CreateRecordingTempFile("videotmp", ".avi", 0, &file), ERROR_SUCCESS);
    EXPECT_EQ(file.path.rfind(squat + "/", 0), std::string::npos) << file.path;
    // The recorder opens the file by name and writes its frames.
    const int fd = open(file.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "frames", 6), 6);
    close(fd);
    EXPECT_EQ(ReadFile(victimHome / "thesis.txt"), "precious");
    EXPECT_EQ(ReadFile(squat + "/videotmp0001.avi"), "");
    EXPECT_NE(RunAsOtherUser({"cat", file.path}), 0) << "the other user read the recording";
    EXPECT_NE(
        RunAsOtherUser({"sh", "-c", "ls '" + file.path.substr(0, file.path.rfind('/')) + "'"}), 0);
}

}  // namespace
}  // namespace velmo::os
