// The hive files themselves: where they are made and with which permissions,
// damaged files moved aside, writes that survive a killed writer, and
// writers in several processes and threads at once.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>
#include <random>
#include <set>
#include <thread>

#include "TempRegistry.h"
#include "registry/RegFile.h"
#include "registry/RegPath.h"

extern char** environ;

namespace velmo::reg::test {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

std::string WriterPath() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "registry_test_writer").string();
}

// Starts the writer helper with stdout on a pipe; returns its pid.
pid_t StartWriter(const std::vector<std::string>& args, int* readFd) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string path = WriterPath();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    *readFd = fds[0];
    return pid;
}

std::string IntegrityCheck(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open";
    }
    sqlite3_busy_timeout(db, 5000);
    std::string result = "no result";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

std::vector<std::string> AsideFiles(const std::string& dir, const std::string& base) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(base + ".corrupt-", 0) == 0)
            out.push_back(entry.path().string());
    }
    return out;
}

using HiveFileTest = TempRegistry;

struct PlaceCase {
    const char* what;
    bool useXdg;  // else HOME/.config
};

TEST_F(HiveFileTest, UserHiveIsPrivateAndMachineHivesAreReadableByAll) {
    const PlaceCase cases[] = {{"XDG_CONFIG_HOME", true}, {"HOME/.config", false}};
    // Put the environment back for the tests that run after this one.
    testsupport::ScopedEnv home("HOME", std::getenv("HOME")
                                            ? std::optional<std::string>(std::getenv("HOME"))
                                            : std::nullopt);
    testsupport::ScopedEnv xdg("XDG_CONFIG_HOME",
                               std::getenv("XDG_CONFIG_HOME")
                                   ? std::optional<std::string>(std::getenv("XDG_CONFIG_HOME"))
                                   : std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string home = dir_ + "/" + (c.useXdg ? "xdg" : "home");
        unsetenv("VELMO_REGISTRY_DIR");
        if (c.useXdg) {
            setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
            setenv("HOME", home.c_str(), 1);
        }
        RegResetHiveLocations();
        mode_t old = umask(0);  // the modes must not depend on the umask
        LONG rc = Set(HKEY_CURRENT_USER, "Software\\VelmoWebcam", "v", REG_DWORD, {1, 0, 0, 0});
        umask(old);
        ASSERT_EQ(rc, ERROR_SUCCESS);
        std::string folder = c.useXdg ? home + "/velmo-webcam" : home + "/.config/velmo-webcam";
        EXPECT_EQ(HiveFile(HKEY_CURRENT_USER), folder + "/HKCU.db");
        EXPECT_EQ(ModeOf(folder), 0700u);
        EXPECT_EQ(ModeOf(folder + "/HKCU.db"), 0600u);
    }
    setenv("VELMO_REGISTRY_DIR", dir_.c_str(), 1);
    RegResetHiveLocations();
    mode_t old = umask(077);
    LONG rc1 = Set(HKEY_LOCAL_MACHINE, "SYSTEM", "v", REG_DWORD, {1, 0, 0, 0});
    LONG rc2 = Set(HKEY_USERS, ".DEFAULT\\Software", "v", REG_DWORD, {1, 0, 0, 0});
    umask(old);
    ASSERT_EQ(rc1, ERROR_SUCCESS);
    ASSERT_EQ(rc2, ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(dir_ + "/HKLM.db"), 0644u);
    EXPECT_EQ(ModeOf(dir_ + "/HKU_DEFAULT.db"), 0644u);
}

// A changed VELMO_REGISTRY_DIR takes effect without a reset too, so that a
// second copy of this layer in the process (inside a shared library) that
// nobody resets follows it.
TEST_F(HiveFileTest, ChangedFolderIsFollowedWithoutAReset) {
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\VelmoWebcam", "v", REG_DWORD, {1, 0, 0, 0}),
              ERROR_SUCCESS);
    const std::string other = dir_ + "/other";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    setenv("VELMO_REGISTRY_DIR", other.c_str(), 1);
    EXPECT_EQ(HiveFile(HKEY_CURRENT_USER), other + "/HKCU.db");
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\VelmoWebcam", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\VelmoWebcam", "w", REG_DWORD, {2, 0, 0, 0}),
              ERROR_SUCCESS);
    setenv("VELMO_REGISTRY_DIR", dir_.c_str(), 1);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\VelmoWebcam", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0, size = 4;
    BYTE data[4] = {};
    EXPECT_EQ(RegQueryValueEx(key, "v", &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueEx(key, "w", &type, data, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(HiveFileTest, FileThatIsNoDatabaseIsMovedAsideAndReplaced) {
    std::string file = dir_ + "/HKCU.db";
    std::string junk;
    for (int i = 0; i < 500; ++i)
        junk += "this is not a registry hive ";
    std::ofstream(file, std::ios::binary) << junk;
    testing::internal::CaptureStderr();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(file), std::string::npos) << err;
    EXPECT_NE(err.find("moved it aside"), std::string::npos) << err;
    auto aside = AsideFiles(dir_, "HKCU.db");
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream kept(aside[0], std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), junk);
    // The fresh hive works and is private like the first.
    EXPECT_EQ(Set(HKEY_CURRENT_USER, "Software", "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(IntegrityCheck(file), "ok");
}

TEST_F(HiveFileTest, DamagedHiveInAFolderWeMayNotChangeReadsEmptyAndStays) {
    std::string file = dir_ + "/HKLM.db";
    std::string junk(20000, 'x');
    std::ofstream(file, std::ios::binary) << junk;
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    testing::internal::CaptureStderr();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("could not be moved aside"), std::string::npos) << err;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM", KEY_ALL_ACCESS, &key),
              ERROR_ACCESS_DENIED);
    chmod(dir_.c_str(), 0755);
    EXPECT_TRUE(AsideFiles(dir_, "HKLM.db").empty());
    std::ifstream kept(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), junk);
}

TEST_F(HiveFileTest, DamagedPagesFoundLaterMoveTheFileAside) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Many", KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    std::vector<BYTE> block(296, 0x11);
    LONG rc = RegTransaction(HKEY_CURRENT_USER, [&]() -> LONG {
        for (int i = 0; i < 200; ++i) {
            LONG r = RegSetValueEx(key, "P" + std::to_string(i), REG_BINARY, block.data(),
                                   static_cast<DWORD>(block.size()));
            if (r != ERROR_SUCCESS)
                return r;
        }
        return ERROR_SUCCESS;
    });
    ASSERT_EQ(rc, ERROR_SUCCESS);
    RegCloseKey(key);
    RegResetHiveLocations();
    std::string file = dir_ + "/HKCU.db";
    {
        // Keep the header page, wreck every page after it.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(0, std::ios::end);
        std::streamoff size = f.tellg();
        ASSERT_GT(size, 8192);
        f.seekp(4096);
        std::string wreck(static_cast<size_t>(size - 4096), '\xff');
        f.write(wreck.data(), static_cast<std::streamsize>(wreck.size()));
    }
    testing::internal::CaptureStderr();
    rc = RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Many", 0, KEY_READ, &key);
    std::string err = testing::internal::GetCapturedStderr();
    // The check at the open finds the damage: the key is looked for in the
    // fresh hive put in the damaged one's place.
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    EXPECT_NE(err.find("moved it aside"), std::string::npos) << err;
    EXPECT_EQ(AsideFiles(dir_, "HKCU.db").size(), 1u);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Many", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Set(HKEY_CURRENT_USER, "Software", "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
}

// A hive cut short inside its last page, where the lost bytes held only
// index entries: the quick check, which does not compare indexes with their
// tables, passes; the open still finds the damage and moves the file aside.
TEST_F(HiveFileTest, AHiveCutWhereOnlyIndexEntriesWereIsFoundAtTheOpen) {
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\T", "Keep" + std::to_string(i), REG_SZ,
                      Bytes("value number " + std::to_string(i) + " and some text")),
                  ERROR_SUCCESS);
    RegResetHiveLocations();
    const std::string file = dir_ + "/HKCU.db";
    // The value index rebuilt last, so that its entries end the file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "REINDEX vals_order", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    fs::resize_file(file, fs::file_size(file) - 6);
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    ASSERT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok")
        << "the cut was to pass the quick check";
    sqlite3_finalize(st);
    sqlite3_close(db);
    ASSERT_NE(IntegrityCheck(file), "ok");

    testing::internal::CaptureStderr();
    std::vector<BYTE> data;
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\T", "Keep1", nullptr, &data), ERROR_FILE_NOT_FOUND);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the settings file " + file + " is damaged; moved it aside"),
              std::string::npos)
        << err;
    EXPECT_EQ(AsideFiles(dir_, "HKCU.db").size(), 1u);
    EXPECT_EQ(IntegrityCheck(file), "ok");
}

// Super-journals that a killed multi-hive commit left beside the hive it is
// named after: the next open removes each one that no journal needs any
// more, and one that a hot journal still needs is kept, as private as the
// hive; none is touched while another program writes the hive.
TEST_F(HiveFileTest, LeftoverSuperJournalsGoOnceNoJournalNeedsThem) {
    const std::string hive = dir_ + "/HKCU.db";
    const std::string superJournal = hive + "-mj0A1B2C3D9E";
    const std::string journal = dir_ + "/HKU_DEFAULT.db-journal";
    // A journal as SQLite leaves it: its header (zero until it was synced),
    // its pages, and the super-journal's name at its end.
    auto writeJournal = [&](bool synced) {
        std::string bytes(512, '\0');
        if (synced)
            bytes.replace(0, 8, "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7");
        bytes += std::string("\0\0\0\x02", 4) + superJournal + std::string(12, '\x01') +
                 "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";
        std::ofstream(journal, std::ios::binary) << bytes;
    };
    const struct {
        const char* what;
        std::function<void()> arrange;
        bool otherWriter;
        bool kept;
    } cases[] = {
        {"the journals it lists are gone", [] {}, false, false},
        {"a journal names it but was never synced", [&] { writeJournal(false); }, false, false},
        {"a hot journal still names it", [&] { writeJournal(true); }, false, true},
        {"another program writes the hive", [] {}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software", "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
        RegResetHiveLocations();
        fs::remove(journal);
        {
            std::ofstream out(superJournal, std::ios::binary);
            out << hive << "-journal" << '\0' << journal << '\0';
        }
        ASSERT_EQ(chmod(superJournal.c_str(), 0644), 0);
        c.arrange();
        sqlite3* other = nullptr;
        if (c.otherWriter) {
            ASSERT_EQ(sqlite3_open_v2(hive.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        std::vector<BYTE> data;
        EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software", "v", nullptr, &data), ERROR_SUCCESS);
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        EXPECT_EQ(fs::exists(superJournal), c.kept);
        if (c.kept && !c.otherWriter) {
            EXPECT_EQ(ModeOf(superJournal), 0600u);
        }
        RegResetHiveLocations();
        fs::remove(superJournal);
        fs::remove(journal);
    }
}

TEST_F(HiveFileTest, WritesFollowAHiveFileReplacedBehindTheConnection) {
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software", "first", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    std::string file = dir_ + "/HKCU.db";
    ASSERT_EQ(unlink(file.c_str()), 0);  // e.g. the user cleared the settings folder
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software", "second", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
    RegResetHiveLocations();
    DWORD type = 0;
    std::vector<BYTE> data;
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software", "second", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software", "first", &type, &data), ERROR_FILE_NOT_FOUND);
}

TEST_F(HiveFileTest, HandleOpenedBeforeTheFileWasReplacedFindsItsKeyGone) {
    HKEY old = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "A\\B", KEY_ALL_ACCESS, &old), ERROR_SUCCESS);
    std::string file = dir_ + "/HKCU.db";
    ASSERT_EQ(unlink(file.c_str()), 0);
    // The fresh hive gets as many keys as the old one had, in the same order.
    HKEY fresh = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "X\\Y", KEY_ALL_ACCESS, &fresh), ERROR_SUCCESS);
    BYTE one = 1;
    EXPECT_EQ(RegSetValueEx(old, "v", REG_BINARY, &one, 1), ERROR_KEY_DELETED);
    DWORD type = 0;
    std::vector<BYTE> data;
    EXPECT_EQ(RegGetValue(fresh, "v", &type, &data), ERROR_FILE_NOT_FOUND)
        << "the write landed in another key";
    DWORD subKeys = 0;
    EXPECT_EQ(RegQueryInfoKey(old, &subKeys, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(old);
    RegCloseKey(fresh);
}

// A file-system layer beside SQLite's own that notes every removal of a
// rollback journal and whether the folder was to be synced after it.
struct JournalRemovals {
    static sqlite3_vfs* base;
    static sqlite3_vfs shim;
    static std::vector<bool> folderSynced;
    static int Delete(sqlite3_vfs*, const char* path, int syncDir) {
        std::string p(path);
        if (p.size() > 8 && p.compare(p.size() - 8, 8, "-journal") == 0)
            folderSynced.push_back(syncDir != 0);
        return base->xDelete(base, path, syncDir);
    }
};
sqlite3_vfs* JournalRemovals::base = nullptr;
sqlite3_vfs JournalRemovals::shim{};
std::vector<bool> JournalRemovals::folderSynced;

TEST_F(HiveFileTest, ACommitIsOnDiskWhenTheWriteReturns) {
    // The commit of a rollback journal is the journal's removal; until the
    // folder is synced a power cut can bring the journal back and undo a
    // write that was reported done.
    JournalRemovals::base = sqlite3_vfs_find(nullptr);
    ASSERT_NE(JournalRemovals::base, nullptr);
    JournalRemovals::shim = *JournalRemovals::base;
    JournalRemovals::shim.zName = "velmo-journal-removals";
    JournalRemovals::shim.xDelete = &JournalRemovals::Delete;
    JournalRemovals::folderSynced.clear();
    ASSERT_EQ(sqlite3_vfs_register(&JournalRemovals::shim, 1), SQLITE_OK);
    RegResetHiveLocations();
    LONG first = Set(HKEY_CURRENT_USER, "Software", "a", REG_DWORD, {1, 0, 0, 0});
    LONG second = Set(HKEY_CURRENT_USER, "Software", "a", REG_DWORD, {2, 0, 0, 0});
    std::vector<bool> synced = JournalRemovals::folderSynced;
    RegResetHiveLocations();
    sqlite3_vfs_unregister(&JournalRemovals::shim);
    ASSERT_EQ(first, ERROR_SUCCESS);
    ASSERT_EQ(second, ERROR_SUCCESS);
    ASSERT_FALSE(synced.empty());
    for (size_t i = 0; i < synced.size(); ++i)
        EXPECT_TRUE(synced[i]) << "journal removal " << i;
}

TEST_F(HiveFileTest, WritesReportedDoneSurviveAKilledWriter) {
    std::random_device device;
    unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 25000);
    std::string file = dir_ + "/HKCU.db";
    std::set<DWORD> done;
    DWORD next = 0;
    for (int round = 0; round < 40; ++round) {
        int fd = -1;
        pid_t pid = StartWriter({"loop", "Software\\Crash", std::to_string(next)}, &fd);
        ASSERT_GT(pid, 0);
        // Every other round waits for the first reported write, so that the
        // kill lands among writes however slowly the writer starts; the other
        // rounds may also kill it while it opens or creates the hive.
        if (round % 2 == 0) {
            struct pollfd ready {
                fd, POLLIN, 0
            };
            ASSERT_EQ(poll(&ready, 1, 10000), 1) << "the writer never wrote";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        DWORD n = 0;
        while (read(fd, &n, sizeof n) == sizeof n) {
            done.insert(n);
            next = n + 1;
        }
        close(fd);
        if (access(file.c_str(), F_OK) != 0)
            continue;  // killed before its first write
        ASSERT_EQ(IntegrityCheck(file), "ok") << "after round " << round;
    }
    ASSERT_FALSE(done.empty());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Crash", 0, KEY_READ, &key), ERROR_SUCCESS);
    for (DWORD n : done) {
        DWORD value = 0xFFFFFFFF, size = 4, type = 0;
        ASSERT_EQ(RegQueryValueEx(key, "v" + std::to_string(n), &type,
                                  reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS)
            << "write " << n << " was reported done and is lost";
        EXPECT_EQ(value, n);
    }
    RegCloseKey(key);
}

// An import into several hives is killed at random points, 200 times: every
// hive shows the same import afterwards (all of it or none of it), and an
// import reported done is there.
TEST_F(HiveFileTest, AnImportIntoThreeHivesIsWholeInEveryHiveAfterAKill) {
    // A kill is no power cut: what reached the kernel stays. On a memory file
    // system the syncs cost nothing, so 200 kills take seconds, not minutes.
    testsupport::TempFolder memory("registry", "/dev/shm");
    std::optional<testsupport::ScopedEnv> memoryHives;
    if (!memory.Path().empty()) {
        memoryHives.emplace("VELMO_REGISTRY_DIR", memory.Path());
        RegResetHiveLocations();
    }
    const std::string hiveDir = memory.Path().empty() ? dir_ : memory.Path();
    // The hives in memory are let go before their folder goes.
    struct ResetAtEnd {
        ~ResetAtEnd() { RegResetHiveLocations(); }
    } resetAtEnd;
    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    DWORD next = 1;
    DWORD lastDone = 0;
    int halfImports = 0;
    int killedInside = 0;
    auto markOf = [](HKEY root, const std::string& path) {
        std::vector<BYTE> data;
        DWORD type = 0;
        if (Get(root, path, "Mark", &type, &data) != ERROR_SUCCESS || data.size() != 4)
            return DWORD{0};
        return static_cast<DWORD>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24);
    };
    int superJournalsLeft = 0;
    auto superJournals = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(hiveDir)) {
            if (entry.path().filename().string().find("-mj") != std::string::npos)
                found.push_back(entry.path().string());
        }
        return found;
    };
    // The first round measures how long one import takes, so that the
    // kills are spread over whole imports on this machine.
    int spreadUs = 40000;
    for (int round = 0; round < 200; ++round) {
        int fd = -1;
        const pid_t pid = StartWriter({"import", "Software\\Atomic", std::to_string(next)}, &fd);
        ASSERT_GT(pid, 0);
        struct pollfd ready {
            fd, POLLIN, 0
        };
        ASSERT_EQ(poll(&ready, 1, 10000), 1) << "the writer never finished an import";
        const auto first = std::chrono::steady_clock::now();
        DWORD n = 0;
        ASSERT_EQ(read(fd, &n, sizeof n), static_cast<ssize_t>(sizeof n));
        if (round == 0) {
            ASSERT_EQ(poll(&ready, 1, 10000), 1);
            ASSERT_EQ(read(fd, &n, sizeof n), static_cast<ssize_t>(sizeof n));
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - first)
                                .count();
            spreadUs = static_cast<int>(std::clamp<long long>(us, 500, 200000));
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, spreadUs)(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        lastDone = n;
        while (read(fd, &n, sizeof n) == sizeof n)
            lastDone = n;
        close(fd);
        // A super-journal the kill left lists the hives' journals: it has
        // the mode of the hive it is named after.
        for (const std::string& superJournal : superJournals()) {
            ++superJournalsLeft;
            const std::string hive = superJournal.substr(0, superJournal.rfind("-mj"));
            EXPECT_EQ(ModeOf(superJournal), ModeOf(hive)) << superJournal;
        }
        // Each process opens the hives afresh, as the next program would.
        RegResetHiveLocations();
        const DWORD user = markOf(HKEY_CURRENT_USER, "Software\\Atomic");
        const DWORD defaultUser = markOf(HKEY_USERS, ".DEFAULT\\Software\\Atomic");
        const DWORD machine = markOf(HKEY_LOCAL_MACHINE, "Software\\Atomic");
        // Once every hive has played its journal back, none is needed any
        // more: the next open of the hive it is named after removes it.
        RegResetHiveLocations();
        EXPECT_EQ(markOf(HKEY_CURRENT_USER, "Software\\Atomic"), user);
        EXPECT_EQ(superJournals(), std::vector<std::string>{}) << "round " << round;
        if (user != defaultUser || user != machine) {
            ++halfImports;
            ADD_FAILURE() << "round " << round << ": HKCU " << user << ", HKU " << defaultUser
                          << ", HKLM " << machine;
        }
        EXPECT_GE(user, lastDone) << "an import reported done is lost";
        killedInside += user == lastDone ? 1 : 0;
        next = std::max(user, lastDone) + 1;
    }
    EXPECT_EQ(halfImports, 0);
    for (const char* file : {"HKCU.db", "HKU_DEFAULT.db", "HKLM.db"})
        EXPECT_EQ(IntegrityCheck(hiveDir + "/" + file), "ok") << file;
    RecordProperty("kills_between_imports_or_rolled_back", killedInside);
    RecordProperty("super_journals_left_by_a_kill", superJournalsLeft);
}

// Another program holds a hive locked: every call waits its bound and then
// says the settings are busy, never that a key is missing.
TEST_F(HiveFileTest, AHiveLockedByAnotherProgramIsReportedBusy) {
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\Busy", "v", REG_DWORD, {1, 0, 0, 0}),
              ERROR_SUCCESS);
    testsupport::ScopedEnv lockWait("VELMO_REGISTRY_LOCK_WAIT_MS", "100");
    RegResetHiveLocations();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir_ + "/HKCU.db").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Busy", 0, KEY_READ, &key), ERROR_BUSY);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(Set(HKEY_CURRENT_USER, "Software\\Busy", "w", REG_DWORD, {2, 0, 0, 0}), ERROR_BUSY);
    std::string error;
    RegFileDocument doc;
    doc.keys.push_back({"HKEY_CURRENT_USER\\Software\\Busy", false, {}, 3});
    EXPECT_EQ(ApplyRegFile(doc, &error), ERROR_BUSY);
    EXPECT_NE(error.find("the settings are in use by another program"), std::string::npos) << error;
    std::string stored;
    EXPECT_EQ(StoredKeyPath(HKEY_CURRENT_USER, "Software\\Busy", &stored), ERROR_BUSY);

    // Once the other program lets go, everything works again.
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(Set(HKEY_CURRENT_USER, "Software\\Busy", "w", REG_DWORD, {2, 0, 0, 0}),
              ERROR_SUCCESS);
}

// Something else in a hive's place (a link to another file, a FIFO) is left
// alone: nothing is written through it and nothing waits on it.
TEST_F(HiveFileTest, AHiveFileThatIsNotARegularFileIsLeftAlone) {
    const std::string victim = dir_ + "/victim.db";
    std::ofstream(victim) << "not yours";
    const struct {
        const char* what;
        std::function<int(const std::string&)> make;
    } cases[] = {
        {"link to another file",
         [&](const std::string& p) { return symlink(victim.c_str(), p.c_str()); }},
        {"dangling link",
         [&](const std::string& p) {
             return symlink((dir_ + "/elsewhere.db").c_str(), p.c_str());
         }},
        {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegResetHiveLocations();
        const std::string hive = dir_ + "/HKCU.db";
        fs::remove(hive);
        ASSERT_EQ(c.make(hive), 0);
        // Making the key looks first, and the look is refused.
        EXPECT_EQ(Set(HKEY_CURRENT_USER, "Software\\X", "v", REG_DWORD, {1, 0, 0, 0}),
                  ERROR_CANTREAD);
        std::vector<BYTE> data;
        EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\X", "v", nullptr, &data), ERROR_CANTREAD);
        struct stat st {};
        ASSERT_EQ(lstat(hive.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
        std::ifstream in(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not yours");
        EXPECT_FALSE(fs::exists(dir_ + "/elsewhere.db"));
    }
    fs::remove(dir_ + "/HKCU.db");

    // A link among the folders on the way (a home folder that is a link) is
    // the user's own arrangement and is followed.
    const std::string link = dir_ + "/via-link";
    ASSERT_EQ(mkdir((dir_ + "/real").c_str(), 0700), 0);
    ASSERT_EQ(symlink((dir_ + "/real").c_str(), link.c_str()), 0);
    setenv("VELMO_REGISTRY_DIR", link.c_str(), 1);
    RegResetHiveLocations();
    EXPECT_EQ(Set(HKEY_CURRENT_USER, "Software\\X", "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    std::vector<BYTE> data;
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\X", "v", nullptr, &data), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(dir_ + "/real/HKCU.db"));
}

TEST_F(HiveFileTest, TwoProcessesWritingOneHiveLoseNothing) {
    constexpr int kEach = 150;
    int fdA = -1, fdB = -1;
    pid_t a = StartWriter({"count", "Software\\Both", "a", std::to_string(kEach)}, &fdA);
    pid_t b = StartWriter({"count", "Software\\Both", "b", std::to_string(kEach)}, &fdB);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    int statusA = 0, statusB = 0;
    waitpid(a, &statusA, 0);
    waitpid(b, &statusB, 0);
    close(fdA);
    close(fdB);
    ASSERT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0) << statusA;
    ASSERT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0) << statusB;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Both", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, &values), ERROR_SUCCESS);
    EXPECT_EQ(values, 2u * kEach);
    RegCloseKey(key);
}

TEST_F(HiveFileTest, ThreadsOfOneProcessShareTheHiveSafely) {
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            HKEY key = nullptr;
            if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Threads", KEY_ALL_ACCESS, &key) !=
                ERROR_SUCCESS) {
                ++failures[t];
                return;
            }
            for (int i = 0; i < kEach; ++i) {
                DWORD v = static_cast<DWORD>(i);
                std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                if (RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) !=
                    ERROR_SUCCESS) {
                    ++failures[t];
                }
                DWORD size = 4;
                if (RegQueryValueEx(key, name, nullptr, reinterpret_cast<BYTE*>(&v), &size) !=
                    ERROR_SUCCESS) {
                    ++failures[t];
                }
            }
            RegCloseKey(key);
        });
    }
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Threads", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, &values), ERROR_SUCCESS);
    EXPECT_EQ(values, static_cast<DWORD>(kThreads * kEach));
    RegCloseKey(key);
}

// A hive file without tables, opened read-only, reads as empty; that empty
// connection is not kept, so once a writer has given the file its tables the
// next read finds what was written.
TEST_F(HiveFileTest, AnEmptyHiveReadOnlyForUsSeesWhatAWriterPutInItLater) {
    const std::string file = dir_ + "/HKCU.db";
    std::ofstream(file, std::ios::binary).close();
    ASSERT_EQ(chmod(file.c_str(), 0400), 0);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Later", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    int fd = -1;
    const pid_t pid = StartWriter({"count", "Later", "v", "3"}, &fd);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(fd);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(chmod(file.c_str(), 0400), 0);  // still read-only for this process

    DWORD type = 0;
    std::vector<BYTE> data;
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Later", "v2", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, (std::vector<BYTE>{2, 0, 0, 0}));
    chmod(file.c_str(), 0600);
}

// A group transaction that fails after its hives were attached (another
// program holds one file's write lock) leaves every hive as it was and
// usable: the next group transaction attaches them again and lands whole,
// and each hive works alone on its own connection afterwards.
TEST_F(HiveFileTest, AGroupRefusedAfterAttachingLeavesEveryHiveUsable) {
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\Group", "before", REG_DWORD, {1, 0, 0, 0}),
              ERROR_SUCCESS);
    ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, "SOFTWARE\\Group", "before", REG_DWORD, {1, 0, 0, 0}),
              ERROR_SUCCESS);
    testsupport::ScopedEnv lockWait("VELMO_REGISTRY_LOCK_WAIT_MS", "50");
    RegResetHiveLocations();

    RegFileDocument doc;
    for (const char* path :
         {"HKEY_CURRENT_USER\\Software\\Group", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Group"}) {
        RegFileKey key;
        key.path = path;
        key.values.push_back({"Mark", false, REG_DWORD, {7, 0, 0, 0}});
        doc.keys.push_back(std::move(key));
    }

    // A reserved lock lets readers in, so both hives open and attach; only
    // the one commit's write lock is refused.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir_ + "/HKLM.db").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string error;
    EXPECT_EQ(ApplyRegFile(doc, &error), ERROR_BUSY) << error;
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    DWORD type = 0;
    std::vector<BYTE> data;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const std::string path = root == HKEY_CURRENT_USER ? "Software\\Group" : "SOFTWARE\\Group";
        EXPECT_EQ(Get(root, path, "Mark", &type, &data), ERROR_FILE_NOT_FOUND) << path;
    }
    ASSERT_EQ(ApplyRegFile(doc, &error), ERROR_SUCCESS) << error;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const std::string path = root == HKEY_CURRENT_USER ? "Software\\Group" : "SOFTWARE\\Group";
        SCOPED_TRACE(path);
        EXPECT_EQ(Get(root, path, "Mark", &type, &data), ERROR_SUCCESS);
        EXPECT_EQ(data, (std::vector<BYTE>{7, 0, 0, 0}));
        EXPECT_EQ(Set(root, path, "after", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
        EXPECT_EQ(Get(root, path, "after", &type, &data), ERROR_SUCCESS);
    }
}

}  // namespace
}  // namespace velmo::reg::test
