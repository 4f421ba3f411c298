// The reg command run as a process, as start-up and the installer run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include <testsupport/TempRegistry.h>

#include "WriteTargets.h"
#include "registry/RegFile.h"
#include "registry/Registry.h"

// Starts the built reg program as a child process and checks its exit code, its output and the
// registry it leaves behind. A test seeds the hives in its own process with Put or
// SeedDefaultTree, calls Run, then reads the result back through the registry API, often flattened
// to text by Tree or Flat. Both processes work on the same hives, and the child gets the test's
// environment as it stands at the moment of the call. Run reuses the same two output files, so a
// Result holds copies of their text.
extern char** environ;

namespace velmo::reg::test {
namespace {

namespace fs = std::filesystem;

// An exitCode of -1 means that the program did not start or did not exit normally. It matches
// neither 0 nor 1, so the checks for success and for an ordinary failure both catch it.
struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class RegToolTest : public testsupport::TempRegistryTest {
  protected:
    RegToolTest() : TempRegistryTest("regtool-test") {}
    void SetUp() override {
        TempRegistryTest::SetUp();
        // Tests live in build/tests, the program in build/bin.
        const char* build = std::getenv("VELMO_BUILD_DIR");
        // Without VELMO_BUILD_DIR, or with it empty, the folder comes from the running test's own
        // path: /b/tests/T loses two parts and gives /b, so the tool is /b/bin/reg.
        std::string buildDir =
            build && *build
                ? std::string(build)
                : fs::read_symlink("/proc/self/exe").parent_path().parent_path().string();
        tool_ = buildDir + "/bin/reg";
        // Stops the test here with the path in the message. Otherwise a tool that was not built
        // would show up later as a puzzling exit code of -1.
        ASSERT_EQ(access(tool_.c_str(), X_OK), 0) << tool_;
    }

    // Runs reg with stdin from /dev/null (never a terminal, so every question is No).
    Result Run(const std::vector<std::string>& args) {
        // Output goes to files rather than pipes, so the child cannot block on a full pipe while
        // waitpid waits for it. O_TRUNC below clears the text of the previous run.
        std::string outFile = dir_ + "/out.txt", errFile = dir_ + "/err.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // The pointers refer to the strings in tool_ and args, which outlive the spawn call. The
        // casts are there because posix_spawn takes non-const char pointers, and the array must
        // end in a null pointer.
        std::vector<char*> argv{const_cast<char*>(tool_.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        Result r;
        pid_t pid = -1;
        if (posix_spawn(&pid, tool_.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            // A child ended by a signal has no exit status, so a crash is reported as -1 and not
            // mistaken for an error exit of 1.
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        r.out = Slurp(outFile);
        r.err = Slurp(errFile);
        return r;
    }
    // Reads in binary mode, so exported files can be compared byte for byte. A file that cannot be
    // opened gives an empty string.
    static std::string Slurp(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), {});
    }
    static void ExpectOneErrorLine(const Result& r) {
        EXPECT_EQ(r.exitCode, 1);
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        // Together with the newline count it rules out a second message or usage text after the
        // error.
        EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Stores the bytes as given and adds no NUL to strings, so a test can seed an unterminated
    // REG_SZ such as {'Y'}. A failed ASSERT returns from this helper alone, which is why callers
    // wrap it in ASSERT_NO_FATAL_FAILURE.
    static void Put(HKEY root, const std::string& path, const std::string& name, DWORD type,
                    const std::vector<BYTE>& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(root, path, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(key, name, type, data.data(), static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Lists keys and values in the order ReadRegTree gives them, so two equal results also mean
    // equal order. Any read error, not just an absent key, gives "<missing>".
    static std::string Tree(HKEY root, const std::string& path) {
        RegFileDocument doc;
        if (ReadRegTree(root, path, &doc) != ERROR_SUCCESS)
            return "<missing>";
        std::string out;
        for (const auto& key : doc.keys) {
            // Cuts the root's name: "HKEY_CURRENT_USER\Software\P" becomes "Software\P". A path
            // without a backslash stays whole, because npos + 1 wraps to 0.
            out += key.path.substr(key.path.find("\\") + 1) + "\n";
            for (const auto& v : key.values) {
                out += "  " + v.name + "|" + std::to_string(v.type) + "|" +
                       std::string(v.data.begin(), v.data.end()) + "\n";
            }
        }
        return out;
    }
    // One line per key and per value: "path" and "path|name|type|data".
    static std::set<std::string> Flat(HKEY root, const std::string& path,
                                      const std::string& dropPrefix) {
        RegFileDocument doc;
        // A set forgets the order, which suits trees whose values were created in a different
        // sequence. A tree that cannot be read gives an empty set.
        std::set<std::string> out;
        if (ReadRegTree(root, path, &doc) != ERROR_SUCCESS)
            return out;
        for (const auto& key : doc.keys) {
            std::string p = key.path.substr(key.path.find('\\') + 1);
            // Removing the prefix makes trees under different roots comparable: with ".DEFAULT\"
            // dropped, ".DEFAULT\Software\VelmoWebcam" becomes "Software\VelmoWebcam". An empty
            // prefix matches and removes nothing.
            if (p.rfind(dropPrefix, 0) == 0)
                p = p.substr(dropPrefix.size());
            // The key gets a line of its own, so a key without values, such as 6601 in the seeded
            // tree, still counts in a comparison.
            out.insert(p);
            for (const auto& v : key.values) {
                out.insert(p + "|" + v.name + "|" + std::to_string(v.type) + "|" +
                           std::string(v.data.begin(), v.data.end()));
            }
        }
        return out;
    }
    std::string tool_;
};

std::string Lower(std::string s) {
    // tolower is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast to unsigned char first.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Gives the bytes of a string with its closing NUL, the form in which the add command is expected
// to store text.
std::vector<BYTE> Sz(const std::string& s) {
    std::vector<BYTE> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

// The default user's tree as the installer leaves it.
void SeedDefaultTree() {
    const std::string root = ".DEFAULT\\Software\\VelmoWebcam";
    // An ASSERT that fails in this lambda leaves only the lambda, so seeding carries on. The
    // failure is still recorded, and the caller's ASSERT_NO_FATAL_FAILURE ends the test.
    auto put = [](const std::string& path, const std::string& name, DWORD type,
                  std::vector<BYTE> data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_USERS, path, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(key, name, type, data.data(), static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    };
    put(root, "ProgPath", REG_SZ, Sz("/opt/velmo-webcam"));
    put(root, "VidFileID", REG_DWORD, {1, 0, 0, 0});
    put(root, "Pin_Data", REG_BINARY, std::vector<BYTE>(88, 0x20));
    // One byte without a closing NUL. Copy and export have to carry such a string unchanged,
    // neither adding a terminator nor dropping the last character.
    put(root + "\\SettingValue", "PicShowDate", REG_SZ, {'N'});
    put(root + "\\SettingValue", "SizeIndex", REG_DWORD, {4, 0, 0, 0});
    put(root + "\\PropertyValue", "Zoom", REG_DWORD, {100, 0, 0, 0});
    put(root + "\\Compressors", "MJPEG", REG_DWORD, {0, 0, 0, 0});
    // Two models with two kinds of seven settings make 28 values. With 3 in the root, 2 in
    // SettingValue and one each in PropertyValue and Compressors, the tree has 35 values. The keys
    // are the root, those three, the two models and their four subkeys: 10.
    for (const char* model : {"6601", "6602"}) {
        for (const char* kind : {"Properties", "PropertiesDefault"}) {
            for (int n = 0; n < 7; ++n) {
                char name[32];
                std::snprintf(name, sizeof name, "PropertySetting%02d", n);
                // Each block is filled with its own number, so data stored under the wrong
                // PropertySetting name would show up in a comparison.
                put(root + "\\" + model + "\\" + kind, name, REG_BINARY,
                    std::vector<BYTE>(296, static_cast<BYTE>(n)));
            }
        }
    }
}

TEST_F(RegToolTest, CopyOfTheDefaultTreeOverAnExistingOne) {
    ASSERT_NO_FATAL_FAILURE(SeedDefaultTree());
    // An older tree of the user's: some values differ, one is the user's own.
    ASSERT_NO_FATAL_FAILURE(
        Put(HKEY_CURRENT_USER, "Software\\VelmoWebcam", "VidFileID", REG_DWORD, {77, 0, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(Put(HKEY_CURRENT_USER, "Software\\VelmoWebcam\\SettingValue",
                                "PicShowDate", REG_SZ, {'Y'}));
    ASSERT_NO_FATAL_FAILURE(Put(HKEY_CURRENT_USER, "Software\\VelmoWebcam\\SettingValue", "Mine",
                                REG_DWORD, {9, 0, 0, 0}));
    Result r = Run({"copy", "HKU\\.DEFAULT\\Software\\VelmoWebcam", "HKCU\\Software\\VelmoWebcam",
                    "/s", "/f"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "The operation completed successfully.\n");
    // Every key and value of the source, byte for byte, plus the user's own
    // value; a value that existed keeps its place, so order is not compared.
    std::set<std::string> expected =
        Flat(HKEY_USERS, ".DEFAULT\\Software\\VelmoWebcam", ".DEFAULT\\");
    // The explicit length 4 keeps the zero bytes, at which a plain C string would end. The 4
    // between the bars is the type number of REG_DWORD.
    expected.insert("Software\\VelmoWebcam\\SettingValue|Mine|4|" + std::string("\x09\0\0\0", 4));
    // The lines include the data, so this also proves that 77 and 'Y' were replaced by the
    // source's 1 and 'N': a leftover old value would be an extra line in the set.
    EXPECT_EQ(Flat(HKEY_CURRENT_USER, "Software\\VelmoWebcam", ""), expected);
    EXPECT_EQ(expected.size(), 46u);  // 10 keys, 35 values and the user's own
}

TEST_F(RegToolTest, CopyWithoutForceKeepsExistingValues) {
    ASSERT_NO_FATAL_FAILURE(SeedDefaultTree());
    ASSERT_NO_FATAL_FAILURE(
        Put(HKEY_CURRENT_USER, "Software\\VelmoWebcam", "VidFileID", REG_DWORD, {77, 0, 0, 0}));
    // With /dev/null as input the overwrite question is answered No. That skips the one value and
    // is not an error, so the copy goes on and the exit code stays 0.
    Result r = Run({"copy", "HKU\\.DEFAULT\\Software\\VelmoWebcam", "HKCU\\Software\\VelmoWebcam"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\VelmoWebcam", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    std::vector<BYTE> data;
    DWORD type = 0;
    EXPECT_EQ(RegGetValue(key, "VidFileID", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, (std::vector<BYTE>{77, 0, 0, 0}));  // not overwritten without /f
    EXPECT_EQ(RegGetValue(key, "ProgPath", &type, &data), ERROR_SUCCESS);  // new value copied
    // Starts at 9 so that the check for 0 below passes only if the call really wrote the count.
    DWORD subKeys = 9;
    EXPECT_EQ(RegQueryInfoKey(key, &subKeys, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);  // no /s, no subkeys
    RegCloseKey(key);
}

TEST_F(RegToolTest, FailuresGiveOneErrorLineAndExitCodeOne) {
    ASSERT_NO_FATAL_FAILURE(SeedDefaultTree());
    // The cases cover absent keys and values, an unknown root, command, type or hex digit, an
    // option without its argument, a user other than .DEFAULT, the deletion of a whole root, and
    // an empty command line.
    const std::vector<std::vector<std::string>> cases = {
        {"copy", "HKU\\.DEFAULT\\Software\\Nothing", "HKCU\\Software\\X", "/s", "/f"},
        {"copy", "HKCU\\Software", "HKCU\\software", "/f"},
        {"copy", "HKXX\\Software", "HKCU\\Software"},
        {"query", "HKCU\\Software\\Nothing"},
        {"query", "HKU\\.DEFAULT\\Software\\VelmoWebcam", "/v", "Missing"},
        {"query", "HKU\\.DEFAULT\\Software\\VelmoWebcam", "/v"},
        {"add", "HKU\\Other\\Software", "/f"},
        {"add", "HKCU\\Software\\A", "/v", "n", "/t", "REG_DWORD", "/d", "twelve", "/f"},
        {"add", "HKCU\\Software\\A", "/v", "n", "/t", "REG_BINARY", "/d", "0g", "/f"},
        {"add", "HKCU\\Software\\A", "/v", "n", "/t", "REG_WHAT", "/f"},
        {"delete", "HKCU\\Software\\Nothing", "/f"},
        {"delete", "HKCU", "/f"},
        {"import", "/nonexistent/file.reg"},
        {"frobnicate"},
        {},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        SCOPED_TRACE(line);
        ExpectOneErrorLine(Run(args));
    }
    // Not even the Software key may exist afterwards. The add cases with bad data therefore
    // require the tool to check the type and data before it creates the key.
    EXPECT_EQ(Tree(HKEY_CURRENT_USER, "Software"), "<missing>");
}

// Failures the user must be able to tell apart: a name that cannot be
// stored, a file that is not a regular one, and settings locked by another
// program (after the wait, and never reported as a missing key).
TEST_F(RegToolTest, NameLockAndFileFailuresSayWhatHappened) {
    ASSERT_NO_FATAL_FAILURE(Put(HKEY_CURRENT_USER, "Software\\Held", "v", REG_DWORD, {1, 0, 0, 0}));
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
    // tool has to refuse it without hanging, or Run would wait forever.
    ASSERT_EQ(mkfifo((dir_ + "/fifo.reg").c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"add", "HKCU\\Software\\a\nb", "/f"}, "may not hold a NUL or a line break"},
        {{"add", "HKCU\\Software\\A", "/v", "x\ry", "/d", "1", "/f"},
         "may not hold a NUL or a line break"},
        {{"import", dir_ + "/fifo.reg"}, "not a regular file"},
        {{"import", "/dev/null"}, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Result r = Run(c.args);
        ExpectOneErrorLine(r);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The value name with the carriage return was meant for this key, so the name must be refused
    // before the key is created.
    EXPECT_EQ(Tree(HKEY_CURRENT_USER, "Software\\A"), "<missing>");

    RegResetHiveLocations();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir_ + "/HKCU.db").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // Holds the hive's database from a second connection until the ROLLBACK below, so the tool's
    // own access to HKCU.db has to fail, for reading as well as writing.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::optional<testsupport::ScopedEnv> lockWait;
    // Run passes the environment on, so this short wait reaches the child and keeps the four
    // locked cases quick. The optional lets the setting end before the last query, ahead of the
    // end of the test.
    lockWait.emplace("VELMO_REGISTRY_LOCK_WAIT_MS", "100");
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // import reads it.
    std::ofstream(dir_ + "/one.reg") << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Held]\n";
    const std::vector<std::vector<std::string>> locked = {
        {"query", "HKCU\\Software\\Held"},
        {"add", "HKCU\\Software\\Held", "/v", "w", "/d", "2", "/f"},
        {"export", "HKCU\\Software\\Held", dir_ + "/held.reg", "/y"},
        {"import", dir_ + "/one.reg"},
    };
    for (const auto& args : locked) {
        SCOPED_TRACE(args[0]);
        const Result r = Run(args);
        ExpectOneErrorLine(r);
        // Lower makes the comparison ignore case, so the message may begin with a capital letter.
        EXPECT_NE(Lower(r.err).find("the settings are in use by another program"),
                  std::string::npos)
            << r.err;
    }
    lockWait.reset();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same query that failed above now succeeds, which ties the earlier failure to the lock
    // and not to the key.
    EXPECT_EQ(Run({"query", "HKCU\\Software\\Held"}).exitCode, 0);
}

TEST_F(RegToolTest, QueryPrintsTheFamiliarLayout) {
    ASSERT_NO_FATAL_FAILURE(Put(HKEY_CURRENT_USER, "Software\\Q", "Text", REG_SZ, Sz("hello")));
    ASSERT_NO_FATAL_FAILURE(Put(HKEY_CURRENT_USER, "Software\\Q", "Flag", REG_SZ, {'Y'}));
    ASSERT_NO_FATAL_FAILURE(
        Put(HKEY_CURRENT_USER, "Software\\Q", "Count", REG_DWORD, {0x2a, 0, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(
        Put(HKEY_CURRENT_USER, "Software\\Q", "Blob", REG_BINARY, {0x01, 0xab}));
    ASSERT_NO_FATAL_FAILURE(
        Put(HKEY_CURRENT_USER, "Software\\Q", "List", REG_MULTI_SZ, {'a', 0, 'b', 0, 0}));
    // The empty name is the key's default value. It is stored last and is expected last in the
    // listing, as "(Default)", because the values print in the order they were stored.
    ASSERT_NO_FATAL_FAILURE(Put(HKEY_CURRENT_USER, "Software\\Q", "", REG_SZ, Sz("dflt")));
    ASSERT_NO_FATAL_FAILURE(
        Put(HKEY_CURRENT_USER, "Software\\Q\\Sub", "X", REG_EXPAND_SZ, Sz("%HOME%")));
    // The path is typed in lower case, yet the heading must show the full root name and the key's
    // stored spelling.
    Result r = Run({"query", "hkey_current_user\\software\\q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Numbers print as lower-case hex without padding, binary data as upper-case pairs. The list
    // bytes a, 0, b, 0, 0 lose their closing NULs and join with a literal backslash and zero.
    // Without /s a subkey appears by name alone, after a blank line.
    EXPECT_EQ(r.out,
              "\n"
              "HKEY_CURRENT_USER\\Software\\Q\n"
              "    Text    REG_SZ    hello\n"
              "    Flag    REG_SZ    Y\n"
              "    Count    REG_DWORD    0x2a\n"
              "    Blob    REG_BINARY    01AB\n"
              "    List    REG_MULTI_SZ    a\\0b\n"
              "    (Default)    REG_SZ    dflt\n"
              "\n"
              "HKEY_CURRENT_USER\\Software\\Q\\Sub\n");
    r = Run({"query", "HKCU\\Software\\Q", "-s"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("HKEY_CURRENT_USER\\Software\\Q\\Sub\n    X    REG_EXPAND_SZ    %HOME%\n"),
              std::string::npos)
        << r.out;
    // Command, option and value name all match in any case, but the value prints under its stored
    // name. Asking for one value also leaves out the subkey list.
    r = Run({"QUERY", "HKCU\\Software\\Q", "/V", "count"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "\nHKEY_CURRENT_USER\\Software\\Q\n    Count    REG_DWORD    0x2a\n\n");
    // An unset default value is reported as such with exit code 0, whereas a missing named value
    // is an error in the failure cases above.
    r = Run({"query", "HKCU\\Software\\Q\\Sub", "/ve"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("(Default)    REG_SZ    (value not set)"), std::string::npos) << r.out;
}

// Pairs a path as typed on the command line with the place where the test looks for it: root is
// called to get the handle, and sub is the path below it.
struct RootCase {
    const char* name;
    HKEY (*root)();
    const char* sub;
};

TEST_F(RegToolTest, AddStoresEachTypeUnderEveryRootSpelling) {
    const RootCase roots[] = {
        {"HKCU\\Software\\A", &RootCurrentUser, "Software\\A"},
        {"hkey_current_user\\Software\\B", &RootCurrentUser, "Software\\B"},
        {"HkLm\\SYSTEM\\C", &RootLocalMachine, "SYSTEM\\C"},
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\D", &RootLocalMachine, "SYSTEM\\D"},
        {"hku\\.default\\Software\\E", &RootUsers, ".DEFAULT\\Software\\E"},
        {"HKEY_USERS\\.DEFAULT\\Software\\F", &RootUsers, ".DEFAULT\\Software\\F"},
    };
    struct TypeCase {
        std::vector<std::string> args;
        DWORD type;
        std::vector<BYTE> data;
    };
    // Without /t the type is REG_SZ. Numbers may be hex or decimal and are stored low byte first:
    // 0x10 gives 16, 0, 0, 0, and 4294967295, the largest DWORD, gives four bytes of 255. A list
    // splits at a typed backslash and zero, or at the separator given with /s, so x#y becomes x,
    // 0, y, 0 and a final 0.
    const TypeCase types[] = {
        {{"/v", "s", "/d", "text"}, REG_SZ, Sz("text")},
        {{"/v", "e", "/t", "REG_EXPAND_SZ", "/d", "%P%"}, REG_EXPAND_SZ, Sz("%P%")},
        {{"/v", "d", "/t", "reg_dword", "/d", "0x10"}, REG_DWORD, {16, 0, 0, 0}},
        {{"/v", "n", "/t", "REG_DWORD", "/d", "4294967295"}, REG_DWORD, {255, 255, 255, 255}},
        {{"/v", "b", "/t", "REG_BINARY", "/d", "00ff10"}, REG_BINARY, {0, 255, 16}},
        {{"/v", "m", "/t", "REG_MULTI_SZ", "/d", "a\\0bc"}, REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}},
        {{"/v", "m2", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "x#y"},
         REG_MULTI_SZ,
         {'x', 0, 'y', 0, 0}},
        {{"/ve", "/d", "dv"}, REG_SZ, Sz("dv")},
    };
    // Six spellings with eight types make 48 runs. The values of one root share a key, so an add
    // must also work on a key that already exists.
    for (const auto& root : roots) {
        for (const auto& t : types) {
            std::vector<std::string> args{"add", root.name};
            args.insert(args.end(), t.args.begin(), t.args.end());
            // The dash form of /f, so this test also covers options written with a dash.
            args.push_back("-f");
            SCOPED_TRACE(std::string(root.name) + " " + t.args[0] + " " + t.args[1]);
            Result r = Run(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyEx(root.root(), root.sub, 0, KEY_READ, &key), ERROR_SUCCESS);
            DWORD type = 0;
            std::vector<BYTE> data;
            // /ve takes no name and writes the default value, which the API reads under the empty
            // name.
            std::string name = t.args[0] == "/ve" ? "" : t.args[1];
            EXPECT_EQ(RegGetValue(key, name, &type, &data), ERROR_SUCCESS);
            EXPECT_EQ(type, t.type);
            EXPECT_EQ(data, t.data);
            RegCloseKey(key);
        }
    }
}

TEST_F(RegToolTest, OverwriteAndDeleteNeedForceWhenNobodyCanAnswer) {
    ASSERT_NO_FATAL_FAILURE(
        Put(HKEY_CURRENT_USER, "Software\\P\\Sub", "v", REG_DWORD, {1, 0, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(Put(HKEY_CURRENT_USER, "Software\\P", "w", REG_DWORD, {1, 0, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(Put(HKEY_CURRENT_USER, "Software\\P", "x", REG_DWORD, {1, 0, 0, 0}));
    // Taken before the four refused commands and compared after them, so a command that reported
    // an error but still changed something would be caught.
    std::string before = Tree(HKEY_CURRENT_USER, "Software\\P");
    ExpectOneErrorLine(Run({"add", "HKCU\\Software\\P", "/v", "w", "/d", "new"}));
    ExpectOneErrorLine(Run({"delete", "HKCU\\Software\\P", "/v", "w"}));
    ExpectOneErrorLine(Run({"delete", "HKCU\\Software\\P", "/va"}));
    ExpectOneErrorLine(Run({"delete", "HKCU\\Software\\P"}));
    EXPECT_EQ(Tree(HKEY_CURRENT_USER, "Software\\P"), before);

    EXPECT_EQ(Run({"delete", "HKCU\\Software\\P", "/v", "w", "/f"}).exitCode, 0);
    // /va empties the key of its own values, here just x since w is already gone. The key, its
    // subkey and the subkey's value stay, as the next check shows.
    EXPECT_EQ(Run({"delete", "HKCU\\Software\\P", "/va", "/f"}).exitCode, 0);
    EXPECT_EQ(
        Tree(HKEY_CURRENT_USER, "Software\\P"),
        std::string("Software\\P\nSoftware\\P\\Sub\n  v|4|") + std::string("\1\0\0\0", 4) + "\n");
    // Deleting the key itself takes Sub with it, although Sub still holds a value.
    EXPECT_EQ(Run({"delete", "HKCU\\Software\\P", "/f"}).exitCode, 0);
    EXPECT_EQ(Tree(HKEY_CURRENT_USER, "Software\\P"), "<missing>");
}

TEST_F(RegToolTest, ExportAndImportThroughFiles) {
    ASSERT_NO_FATAL_FAILURE(SeedDefaultTree());
    std::string file = dir_ + "/tree.reg";
    Result r = Run({"export", "HKU\\.DEFAULT\\Software\\VelmoWebcam", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string exported = Slurp(file);
    ASSERT_GE(exported.size(), 2u);
    // 0xFF is the first byte of the UTF-16 little-endian byte order mark, FF FE. The size check
    // above keeps the index in range.
    EXPECT_EQ(static_cast<unsigned char>(exported[0]), 0xFF);
    // An existing file is replaced only with /y.
    ExpectOneErrorLine(Run({"export", "HKU\\.DEFAULT\\Software\\VelmoWebcam", file}));
    EXPECT_EQ(Run({"export", "HKU\\.DEFAULT\\Software\\VelmoWebcam", file, "/y"}).exitCode, 0);
    EXPECT_EQ(Slurp(file), exported);

    // Removes the source first, so whatever the second export finds must have come from the
    // import. Equal bytes then prove that types, data and order survived the round trip.
    ASSERT_EQ(RegDeleteTree(HKEY_USERS, ".DEFAULT\\Software"), ERROR_SUCCESS);
    r = Run({"import", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string again = dir_ + "/again.reg";
    ASSERT_EQ(Run({"export", "HKU\\.DEFAULT\\Software\\VelmoWebcam", again}).exitCode, 0);
    EXPECT_EQ(Slurp(again), exported);

    // The fault is on the fifth line, counting the header, the blank line, the key and the good
    // value "a". The error must name that line, and the key must not exist afterwards, so an
    // import checks the whole file before it stores anything.
    std::ofstream(dir_ + "/bad.reg")
        << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Z]\n\"a\"=dword:1\n"
           "\"b\"=dword:xyz\n";
    r = Run({"import", dir_ + "/bad.reg"});
    ExpectOneErrorLine(r);
    EXPECT_NE(r.err.find("line 5:"), std::string::npos) << r.err;
    EXPECT_EQ(Tree(HKEY_CURRENT_USER, "Software\\Z"), "<missing>");
}

// Export over each kind of thing at the file name: only a regular file is
// replaced (with /y); anything else is refused as "not a regular file" and
// left as it was, and nothing is left beside it.
TEST_F(RegToolTest, ExportReplacesOnlyARegularFile) {
    using os::test::WriteTarget;
    ASSERT_NO_FATAL_FAILURE(Put(HKEY_CURRENT_USER, "Software\\A", "v", REG_DWORD, {1, 0, 0, 0}));
    // error is the text the refusal must contain; a null pointer marks the kinds where the export
    // is expected to succeed.
    struct Case {
        WriteTarget kind;
        const char* error;  // nullptr: written
    };
    const Case cases[] = {
        {WriteTarget::kMissing, nullptr},
        {WriteTarget::kRegular, nullptr},
        {WriteTarget::kSymlink, "not a regular file"},
        {WriteTarget::kFifo, "not a regular file"},
        {WriteTarget::kDevice, "not a regular file"},
        {WriteTarget::kFolder, "not a regular file"},
        {WriteTarget::kNoFolder, "the folder does not exist"},
    };
    // A folder of its own, emptied for each case, keeps the hives and Run's output files out of
    // the listing at the end.
    const std::string out = dir_ + "/exports";
    for (const Case& c : cases) {
        SCOPED_TRACE(os::test::WriteTargetName(c.kind));
        fs::remove_all(out);
        fs::create_directory(out);
        const std::string target =
            out + (c.kind == WriteTarget::kNoFolder ? "/missing/tree.reg" : "/tree.reg");
        const std::string victim = out + "/victim";
        std::ofstream(victim) << "kept";
        // Making a device node needs a privilege the test run may lack, so that case alone may be
        // skipped. Failure to set up any other kind ends the test.
        if (!os::test::MakeWriteTarget(c.kind, target, victim)) {
            ASSERT_EQ(c.kind, WriteTarget::kDevice) << "only a device node needs a privilege";
            continue;
        }
        const Result r = Run({"export", "HKCU\\Software\\A", target, "/y"});
        struct stat after {};
        if (c.error == nullptr) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            // lstat does not follow links, so a symlink at the target would be seen as a link and
            // not as the file behind it.
            ASSERT_EQ(lstat(target.c_str(), &after), 0);
            EXPECT_TRUE(S_ISREG(after.st_mode));
            if (c.kind == WriteTarget::kRegular) {
                // The mask 07777 drops the file type and keeps the permission bits. A replacement
                // made as a new file has to take over the old mode to pass.
                EXPECT_EQ(after.st_mode & 07777, 0640u) << "the replaced file's mode is kept";
            }
            // An empty file fails here too, since index 0 of an empty string reads as NUL.
            EXPECT_EQ(static_cast<unsigned char>(Slurp(target)[0]), 0xFF);
        } else {
            ExpectOneErrorLine(r);
            EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
            // With the folder missing there is nothing at the target to examine. For the other
            // refused kinds the type must be the same as before the export.
            if (c.kind != WriteTarget::kNoFolder) {
                ASSERT_EQ(lstat(target.c_str(), &after), 0);
                EXPECT_EQ(after.st_mode & S_IFMT, os::test::WriteTargetType(c.kind));
            }
        }
        // Holds for all kinds, so the export may not write to this neighbouring file by any route.
        EXPECT_EQ(Slurp(victim), "kept");
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(out))
            names.insert(e.path().filename().string());
        std::set<std::string> expected{"victim"};
        if (c.kind != WriteTarget::kNoFolder)
            expected.insert("tree.reg");
        // A temporary file left by a finished or refused export would appear here as an extra
        // name.
        EXPECT_EQ(names, expected) << "nothing is left beside the target";
    }
}

}  // namespace
}  // namespace velmo::reg::test
