// Shell verbs, desktop Exec lines, MIME types, associations and the XDG
// user folders, against throw-away XDG folders.
#include "os/Shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include <testsupport/ScopedEnv.h>
#include <testsupport/TempFolder.h>

namespace velmo::os {
namespace {

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(ShellTest, DesktopExecLinesExpandTheirFieldCodes) {
    struct Case {
        const char* exec;
        std::vector<std::string> argv;
    };
    // No file is passed, so a file or URL code that stands alone disappears with its argument,
    // quoted or not, while "--file=%u" keeps its "--file=" part. %i turns into two arguments, and
    // %% into one percent sign. A quote that is not closed, or one that starts in the middle of a
    // word, makes the whole line invalid and gives an empty list.
    const Case cases[] = {
        {"vlc --started-from-file %U", {"vlc", "--started-from-file"}},
        {"totem %f", {"totem"}},
        {"player --name=%c --desktop=%k",
         {"player", "--name=Media Player", "--desktop=/apps/p.desktop"}},
        {"player %i %F", {"player", "--icon", "player-icon"}},
        {"\"/opt/My Player/bin/play\" --x", {"/opt/My Player/bin/play", "--x"}},
        {"sh -c \"echo \\\"\\$HOME\\\" \\\\ ok\"", {"sh", "-c", "echo \"$HOME\" \\ ok"}},
        {"app 100%% %d %D %n %N %v %m", {"app", "100%"}},
        {"app --file=%u", {"app", "--file="}},
        {"app \"%f\"", {"app"}},
        {"\"unterminated", {}},
        {"bad\"quote\"", {}},
    };
    for (const Case& c : cases) {
        // The name holds a space on purpose: "--name=Media Player" has to stay one argument, so a
        // code's value must not be split into words.
        EXPECT_EQ(ExpandDesktopExec(c.exec, "Media Player", "player-icon", "/apps/p.desktop"),
                  c.argv)
            << c.exec;
    }
    // No icon: %i vanishes with its option.
    EXPECT_EQ(ExpandDesktopExec("app %i", "n", "", "k"), std::vector<std::string>{"app"});
}

class XdgTest : public ::testing::Test {
  protected:
    // Has to stay the first member: the variables below are built from its path, and members are
    // destroyed in reverse order, so the environment is restored before the folder goes.
    TempFolder root_;
    ScopedEnv home_{"HOME", root_ / "home"};
    ScopedEnv config_{"XDG_CONFIG_HOME", root_ / "config"};
    ScopedEnv dataHome_{"XDG_DATA_HOME", root_ / "data"};
    ScopedEnv dataDirs_{"XDG_DATA_DIRS", root_ / "shared"};
    // The desktop variables are cleared so that the session the tests happen to run in cannot
    // influence which settings are used.
    ScopedEnv desktop_{"XDG_CURRENT_DESKTOP", std::nullopt};
    ScopedEnv session_{"DESKTOP_SESSION", std::nullopt};
    ScopedEnv kde_{"KDE_FULL_SESSION", std::nullopt};
    ScopedEnv gnome_{"GNOME_DESKTOP_SESSION_ID", std::nullopt};

    // Runs before each test on a fresh root, so no test sees the association or user folder files
    // of another.
    void SetUp() override {
        for (const char* d :
             {"home", "config", "data/applications", "shared/mime", "shared/applications"}) {
            std::filesystem::create_directories(root_ / d);
        }
    }
};

TEST_F(XdgTest, MimeTypesComeFromTheSharedDatabaseThenTheBuiltInTable) {
    // Each line is weight, type and glob, and the comment line is skipped. "*.wav" is listed
    // twice, and weight 60 beats 50 although it comes later.
    WriteFile(
        root_ / "shared/mime/globs2",
        "# comment\n50:video/x-ms-wmv:*.wmv\n50:audio/x-wav:*.wav\n60:audio/vnd.wave:*.wav\n");
    EXPECT_EQ(MimeTypeForExtension(".wmv"), "video/x-ms-wmv");
    // The lookup ignores case and does not need the leading dot.
    EXPECT_EQ(MimeTypeForExtension("WMV"), "video/x-ms-wmv");
    EXPECT_EQ(MimeTypeForExtension(".wav"), "audio/vnd.wave");   // the heavier glob wins
    EXPECT_EQ(MimeTypeForExtension(".avi"), "video/x-msvideo");  // built in
    EXPECT_EQ(MimeTypeForExtension(".velmo-unknown"), "");
    EXPECT_EQ(MimeTypeForExtension(""), "");
}

TEST_F(XdgTest, AssociatedProgramOfAnExtension) {
    // This test writes no globs2 file, so the type of .wmv has to come from the built-in table.
    // mimeapps.list then leads from that type to the desktop file, whose Exec line becomes the
    // command.
    WriteFile(root_ / "config/mimeapps.list",
              "[Default Applications]\nvideo/x-ms-wmv=velmo-test-player.desktop\n");
    WriteFile(root_ / "data/applications/velmo-test-player.desktop",
              "[Desktop Entry]\nType=Application\nName=Test Player\nIcon=tp\nExec=/usr/bin/env "
              "tp-play --fullscreen %U\n"
              "[Desktop Action New]\nExec=other\n");
    // %U is dropped as no file is given, and the Exec of the action group further down must not
    // replace the main one.
    EXPECT_EQ(AssocQueryCommand(".wmv", "open"),
              (std::vector<std::string>{"/usr/bin/env", "tp-play", "--fullscreen"}));
    // Verbs ignore case and an empty verb means open; other verbs such as print find no command.
    EXPECT_EQ(AssocQueryCommand(".wmv", "Open"), AssocQueryCommand(".wmv", ""));
    EXPECT_TRUE(AssocQueryCommand(".wmv", "print").empty());
    EXPECT_TRUE(AssocQueryCommand(".velmo-unknown", "open").empty());

    // A TryExec program that is missing means the entry is not installed.
    WriteFile(root_ / "data/applications/velmo-test-player.desktop",
              "[Desktop Entry]\nName=T\nTryExec=velmo-not-installed\nExec=tp %f\n");
    // The same desktop file gave a command just before, so its new content has to be read again
    // here.
    EXPECT_TRUE(AssocQueryCommand(".wmv", "open").empty());
}

// The three user folders: user-dirs.dirs where it sets them, else the
// environment, else the folders under home; each made when missing.
TEST_F(XdgTest, UserFoldersFromUserDirsFileEnvironmentOrHome) {
    const std::string home = root_ / "home";
    const std::string elsewhere = root_ / "elsewhere";  // an existing folder outside home
    std::filesystem::create_directories(elsewhere);
    struct Case {
        const char* label;
        std::optional<std::string> userDirs;      // the file's text; none: no file
        std::optional<std::string> videosInEnv;   // XDG_VIDEOS_DIR in the environment
        std::string pictures, videos, music;      // what comes back
    };
    // In the first case $HOME is expanded, the escaped quotes become plain ones and the trailing
    // slash goes. A value without a leading slash or $HOME, such as "Music", is ignored, and the
    // folder under home is used.
    const Case cases[] = {
        {"configured in the file",
         "# written by xdg-user-dirs-update\n"
         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
         "XDG_VIDEOS_DIR=\"" + elsewhere + "/Videos mit \\\"Namen\\\"/\"\n"
         "XDG_MUSIC_DIR=\"$HOME/\"\n",
         std::nullopt, home + "/Bilder", elsewhere + "/Videos mit \"Namen\"",
         home},  // set to the home folder itself: the home folder
        {"unconfigured", std::nullopt, std::nullopt, home + "/Pictures", home + "/Videos",
         home + "/Music"},
        {"bad values are not configured", "XDG_PICTURES_DIR=relative/path\nXDG_MUSIC_DIR=Music\n",
         std::nullopt, home + "/Pictures", home + "/Videos", home + "/Music"},
        {"the environment where the file is silent", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n",
         elsewhere + "/Filme", home + "/Fotos", elsewhere + "/Filme", home + "/Music"},
        {"the file before the environment", "XDG_VIDEOS_DIR=\"$HOME/Clips\"\n",
         elsewhere + "/Filme", home + "/Pictures", home + "/Clips", home + "/Music"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Home and the outside folder are emptied for each case, so a folder found at the end was
        // made by the lookup. They are created again because the lookup makes only the last folder
        // of a path.
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directories(elsewhere);
        // Cases without file text need the file to be absent, not left over from the case before.
        std::filesystem::remove(root_ / "config/user-dirs.dirs");
        if (c.userDirs)
            WriteFile(root_ / "config/user-dirs.dirs", *c.userDirs);
        // Unset for the round, so that a setting of the calling user cannot replace the expected
        // folders.
        ScopedEnv pictures("XDG_PICTURES_DIR", std::nullopt);
        ScopedEnv videos("XDG_VIDEOS_DIR", c.videosInEnv);
        ScopedEnv music("XDG_MUSIC_DIR", std::nullopt);
        EXPECT_EQ(GetUserFolder(UserFolder::kPictures), c.pictures);
        EXPECT_EQ(GetUserFolder(UserFolder::kVideos), c.videos);
        EXPECT_EQ(GetUserFolder(UserFolder::kMusic), c.music);
        for (const std::string& made : {c.pictures, c.videos, c.music})
            EXPECT_TRUE(std::filesystem::is_directory(made)) << made;
    }
}

// Only the folder itself is made: one on a medium that is not mounted is
// still the answer, but nothing is made in its place on the disk below.
TEST_F(XdgTest, UserFolderIsMadeButNeverItsParents) {
    // Neither "media" nor "store" exists, as on a disk that is not mounted. The path still comes
    // back, but creating it would need its parents.
    const std::string unmounted = root_ / "media/store/Videos";
    WriteFile(root_ / "config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"" + unmounted + "\"\n");
    ScopedEnv videos("XDG_VIDEOS_DIR", std::nullopt);
    EXPECT_EQ(GetUserFolder(UserFolder::kVideos), unmounted);
    EXPECT_FALSE(std::filesystem::exists(root_ / "media"));
    // No home folder at all: nothing to fall back on.
    ScopedEnv noHome("HOME", std::nullopt);
    ScopedEnv pictures("XDG_PICTURES_DIR", std::nullopt);
    // With the file gone and the variable and HOME unset, no source is left and the answer is
    // empty.
    std::filesystem::remove(root_ / "config/user-dirs.dirs");
    EXPECT_EQ(GetUserFolder(UserFolder::kPictures), "");
}

TEST_F(XdgTest, ShellExecuteResults) {
    TempFolder dir;
    // The error tells a missing file in an existing folder from a missing folder. An empty name
    // counts as a missing file.
    EXPECT_EQ(ShellExecute("open", dir / "missing.chm", "", "", SW_SHOWNORMAL), SE_ERR_FNF);
    EXPECT_EQ(ShellExecute("open", dir / "nofolder/help.chm", "", "", SW_SHOWNORMAL), SE_ERR_PNF);
    EXPECT_EQ(ShellExecute("print", dir.Path(), "", "", SW_SHOWNORMAL), SE_ERR_NOASSOC);
    EXPECT_EQ(ShellExecute("open", "", "", "", SW_SHOWNORMAL), SE_ERR_FNF);

    // A program file runs with its parameters split, in the given folder.
    const std::string script = dir / "prog";
    // The script records its working folder and then one argument per line, so the file shows
    // where it ran and how the parameters were split.
    WriteFile(script, "#!/bin/sh\npwd > out\nfor a in \"$@\"; do echo \"$a\" >> out; done\n");
    // Without the execute bit the file could not be run as a program.
    chmod(script.c_str(), 0755);
    // Results above 32 mean success, as with the Windows call; the error codes lie below that.
    ASSERT_GT(ShellExecute("Open", script, "/S \"two words\"", dir.Path(), SW_SHOWNORMAL), 32);
    std::string out;
    // The program runs on its own, so its output is polled for up to 500 times 10 ms, or about
    // five seconds. The wait is for the last argument because the file grows line by line.
    for (int i = 0; i < 500; ++i) {
        out = ReadFile(dir / "out");
        if (out.find("two words") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(out, dir.Path() + "\n/S\ntwo words\n");
}

}  // namespace
}  // namespace velmo::os
