// setuphelp through its exports, loaded with dlopen as an installer loads it:
// the export list, shell verbs on missing files, folders, documents and
// programs (with a recording xdg-open on PATH), and the debug privilege.
#include <dlfcn.h>
#include <sys/capability.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <testsupport/ScopedEnv.h>
#include <testsupport/Symbols.h>
#include <testsupport/TempFolder.h>
#include <testsupport/TimeScale.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

using ShellExecFn = int (*)(const char*, const char*, const char*, const char*, int);
using PromoptFn = int (*)(int32_t);

std::string LibraryPath() {
    return SETUPHELP_LIBRARY;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

// Waits (bounded) for a started program to have written its record.
bool WaitForFile(const fs::path& file) {
    for (int i = 0; i < velmo::testsupport::ScaledMs(1000); ++i) {
        if (fs::exists(file) && fs::file_size(file) > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits (bounded) for a line to appear in a file that started programs add to.
bool WaitForLine(const fs::path& file, const std::string& line) {
    for (int i = 0; i < velmo::testsupport::ScaledMs(1000); ++i) {
        for (const std::string& l : Lines(ReadAll(file)))
            if (l == line)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class SetupHelpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        library = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        shellExec = reinterpret_cast<ShellExecFn>(dlsym(library, "IS_ShellExec"));
        promopt = reinterpret_cast<PromoptFn>(dlsym(library, "Promopt"));
        ASSERT_NE(shellExec, nullptr);
        ASSERT_NE(promopt, nullptr);

        ASSERT_FALSE(folder_.Path().empty());
        root = folder_.Path();
        // A fake xdg-open that records its arguments, one per line, and
        // adds its first argument to a log of every start.
        fs::create_directories(root / "bin");
        record = root / "xdg-open.args";
        starts = root / "xdg-open.starts";
        std::ofstream script(root / "bin" / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << starts.string()
               << "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string()
               << ".tmp'\nmv '" << record.string() << ".tmp' '" << record.string() << "'\n";
        script.close();
        fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
        std::string path = (root / "bin").string() + ":/usr/bin:/bin";
        path_.emplace("PATH", path);
    }
    void TearDown() override {
        // The library stays loaded (it is marked not to be unloaded).
        if (library != nullptr)
            dlclose(library);
    }

    // The calls made so far started no opener: one that does start it is the
    // barrier, and the log of starts must then hold that one alone.
    void ExpectNothingStartedSoFar() {
        const fs::path barrier = root / "barrier";
        fs::create_directories(barrier);
        ASSERT_EQ(shellExec("explore", barrier.c_str(), nullptr, nullptr, 1), 1);
        ASSERT_TRUE(WaitForLine(starts, barrier.string()));
        EXPECT_THAT(Lines(ReadAll(starts)), ElementsAre(barrier.string()));
        ASSERT_TRUE(WaitForFile(record));
        fs::remove(record);
    }

    void* library = nullptr;
    ShellExecFn shellExec = nullptr;
    PromoptFn promopt = nullptr;
    velmo::testsupport::TempFolder folder_{"setuphelp"};
    std::optional<velmo::testsupport::ScopedEnv> path_;
    fs::path root;
    fs::path record;
    fs::path starts;
};

TEST_F(SetupHelpTest, ExportsExactlyTheTwoFunctions) {
    const auto names = velmo::testsupport::ExportedSymbols(LibraryPath());
    ASSERT_TRUE(names) << "nm could not read " << LibraryPath();
    EXPECT_EQ(*names, (std::set<std::string>{"IS_ShellExec", "Promopt"}));
}

TEST_F(SetupHelpTest, MissingFilesAreNonZeroShellResults) {
    std::string missing = (root / "no-such-file.txt").string();
    std::string missingFolder = (root / "no-such-folder" / "setup.exe").string();
    EXPECT_EQ(shellExec("open", missing.c_str(), nullptr, nullptr, 1), 1);
    EXPECT_EQ(shellExec(nullptr, missingFolder.c_str(), nullptr, nullptr, 1), 1);
    EXPECT_EQ(shellExec(nullptr, nullptr, nullptr, nullptr, 1), 1);
    EXPECT_EQ(shellExec("open", "", "", "", 1), 1);
    ExpectNothingStartedSoFar();
}

TEST_F(SetupHelpTest, FolderGoesToTheDesktopOpener) {
    fs::create_directories(root / "Program Folder");
    std::string folder = (root / "Program Folder").string();
    EXPECT_EQ(shellExec("explore", folder.c_str(), nullptr, nullptr, 1), 1);
    ASSERT_TRUE(WaitForFile(record));
    EXPECT_THAT(Lines(ReadAll(record)), ElementsAre(folder));
}

TEST_F(SetupHelpTest, DefaultVerbAndOpenOnADocument) {
    std::ofstream(root / "readme.txt") << "text\n";
    EXPECT_EQ(shellExec(nullptr, "readme.txt", nullptr, root.c_str(), 1), 1);
    ASSERT_TRUE(WaitForFile(record));
    EXPECT_THAT(Lines(ReadAll(record)), ElementsAre((root / "readme.txt").string()));
}

TEST_F(SetupHelpTest, VerbsTheDesktopDoesNotOfferStartNothing) {
    fs::create_directories(root / "folder");
    std::ofstream(root / "readme.txt") << "text\n";
    struct Case {
        const char* verb;
        fs::path file;
    };
    const Case cases[] = {
        {"print", root / "readme.txt"},
        {"edit", root / "folder"},
        {"explore", root / "readme.txt"},
        {"runas", root / "folder"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shellExec(c.verb, c.file.c_str(), "", "", 1), 1);
    ExpectNothingStartedSoFar();
    // "edit" on a document is offered.
    EXPECT_EQ(shellExec("edit", (root / "readme.txt").c_str(), "", "", 1), 1);
    ASSERT_TRUE(WaitForFile(record));
    EXPECT_THAT(Lines(ReadAll(record)), ElementsAre((root / "readme.txt").string()));
}

TEST_F(SetupHelpTest, ProgramsGetWindowsStyleParametersAndTheirFolder) {
    fs::create_directories(root / "work");
    fs::path out = root / "program.out";
    std::ofstream script(root / "tool.sh");
    script << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '"
           << out.string() << ".tmp'\nmv '" << out.string() << ".tmp' '" << out.string() << "'\n";
    script.close();
    fs::permissions(root / "tool.sh", fs::perms::owner_all);
    const char* parameters = R"(/S "C:\Program Files\Velmo" a\"b c\\\"d\" "" x\\y)";
    EXPECT_EQ(shellExec("open", (root / "tool.sh").c_str(), parameters, (root / "work").c_str(), 1),
              1);
    ASSERT_TRUE(WaitForFile(out));
    EXPECT_THAT(Lines(ReadAll(out)),
                ElementsAre((root / "work").string(), "[/S]", "[C:\\Program Files\\Velmo]",
                            "[a\"b]", "[c\\\"d\"]", "[]", "[x\\\\y]"));
    EXPECT_FALSE(fs::exists(record));  // a program is not handed to the desktop
}

// Runs fn in a child process and returns its exit status.
template <typename Fn>
int InChild(Fn fn) {
    pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

bool Has(cap_flag_t set) {
    cap_t caps = cap_get_proc();
    cap_flag_value_t value = CAP_CLEAR;
    cap_get_flag(caps, CAP_SYS_PTRACE, set, &value);
    cap_free(caps);
    return value == CAP_SET;
}

bool Drop(cap_flag_t set) {
    cap_t caps = cap_get_proc();
    cap_value_t list[1] = {CAP_SYS_PTRACE};
    bool ok = cap_set_flag(caps, set, 1, list, CAP_CLEAR) == 0 && cap_set_proc(caps) == 0;
    cap_free(caps);
    return ok;
}

TEST_F(SetupHelpTest, PromoptWithoutThePrivilegeChangesNothing) {
    if (!Has(CAP_PERMITTED)) {
        // Already without it: the call itself is the case.
        EXPECT_EQ(promopt(0), 1);
        EXPECT_FALSE(Has(CAP_EFFECTIVE));
        return;
    }
    int status = InChild([&] {
        if (!Drop(CAP_EFFECTIVE) || !Drop(CAP_PERMITTED))
            return 10;
        if (promopt(12345) != 1)
            return 11;
        if (Has(CAP_EFFECTIVE) || Has(CAP_PERMITTED))
            return 12;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(SetupHelpTest, PromoptEnablesAPermittedPrivilege) {
    if (!Has(CAP_PERMITTED))
        GTEST_SKIP() << "this process may not hold CAP_SYS_PTRACE";
    int status = InChild([&] {
        if (!Drop(CAP_EFFECTIVE))
            return 10;
        if (Has(CAP_EFFECTIVE))
            return 11;
        if (promopt(0) != 1)
            return 12;
        return Has(CAP_EFFECTIVE) ? 0 : 13;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
