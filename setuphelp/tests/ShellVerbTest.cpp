// The shell verb rules behind IS_ShellExec, whose export answers 1 whatever
// happened: the shell's own result for each verb on each kind of file, with
// an opener on PATH that logs every start, so that a verb refused is seen to
// start nothing.
#include "ShellVerb.h"

#include <os/Shell.h>

#include <gtest/gtest.h>
#include <testsupport/ScopedEnv.h>
#include <testsupport/TempFolder.h>
#include <testsupport/TimeScale.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using velmo::setuphelp::ShellExec;
namespace os = velmo::os;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ShellVerb, EachVerbOnEachKindOfFileHasTheShellsResult) {
    velmo::testsupport::TempFolder folder("shellverb");
    const fs::path root = folder.Path();
    const fs::path starts = root / "starts.log";
    fs::create_directories(root / "bin");
    {
        std::ofstream script(root / "bin" / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << starts.string() << "'\n";
    }
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
    velmo::testsupport::ScopedEnv path("PATH", (root / "bin").string() + ":/usr/bin:/bin");
    fs::create_directories(root / "folder");
    std::ofstream(root / "readme.txt") << "text\n";
    const std::string doc = (root / "readme.txt").string();
    const std::string dir = (root / "folder").string();

    struct Case {
        const char* verb;
        std::string file;
        int result;
    };
    const Case refused[] = {
        // Verbs the desktop has no meaning for, and verbs on the wrong kind.
        {"print", doc, os::SE_ERR_NOASSOC},
        {"runas", dir, os::SE_ERR_NOASSOC},
        {"edit", dir, os::SE_ERR_NOASSOC},
        {"explore", doc, os::SE_ERR_NOASSOC},
        // Missing files get the shell's not-found answers, whatever the verb.
        {"open", (root / "missing.txt").string(), os::SE_ERR_FNF},
        {"edit", (root / "missing.txt").string(), os::SE_ERR_FNF},
        {"", (root / "no-folder" / "setup.exe").string(), os::SE_ERR_PNF},
        {"open", "", os::SE_ERR_FNF},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.verb) + " " + c.file);
        EXPECT_EQ(ShellExec(c.verb, c.file, "", "", 1), c.result);
    }
    // The offered ones each start the opener once, in order: the log then
    // shows that none of the refused ones started it.
    const Case offered[] = {
        {"explore", dir, os::kShellExecuteOk},
        {"edit", doc, os::kShellExecuteOk},
        {"", doc, os::kShellExecuteOk},
        {"Open", dir, os::kShellExecuteOk},
    };
    std::string expected;
    for (const Case& c : offered) {
        SCOPED_TRACE(std::string(c.verb) + " " + c.file);
        ASSERT_EQ(ShellExec(c.verb, c.file, "", "", 1), c.result);
        expected += c.file + "\n";
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(velmo::testsupport::ScaledMs(10000));
        while (ReadAll(starts) != expected && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(ReadAll(starts), expected);
    }
}

}  // namespace
