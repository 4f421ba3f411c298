// The real kamview on a virtual X display, its popup menus opened and
// chosen from with the mouse (MenusEndToEnd.sh does the clicking).
#include "MenuTestSupport.h"

#include <sys/wait.h>

#include <cstdlib>

namespace velmo::app::test {
namespace {

class MenusEndToEndTest : public MenuTest {};

TEST_F(MenusEndToEndTest, SizeFolderAndHelpChosenOnTheRunningProgram) {
    ASSERT_NO_FATAL_FAILURE(SeedUserTree(ProgramDir()));
    const std::string command = "bash '" + SourceDir() + "/app/tests/MenusEndToEnd.sh' '" +
                                BuildDir() + "' '" + ProcessRegistryDir() + "' '" + temp_.Path() +
                                "' >'" + (temp_ / "e2e.log") + "' 2>&1";
    const int rc = std::system(command.c_str());
    std::ifstream in(temp_ / "e2e.log");
    const std::string output((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    if (WIFEXITED(rc) && WEXITSTATUS(rc) == 77)
        GTEST_SKIP() << output;
    EXPECT_EQ(rc, 0) << output;
}

}  // namespace
}  // namespace velmo::app::test
