// The private folder of the control sockets when its usual name is taken.
#include "SimControlFolder.h"

#include <gtest/gtest.h>
#include <testsupport/TempFolder.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace velmo::devices {
namespace {

namespace fs = std::filesystem;

// A shared, sticky folder standing for /tmp, removed at the end.
class SharedBase : public testsupport::TempFolder {
  public:
    // chmod, unlike mkdir, ignores the umask, so the base gets exactly mode 01777.
    SharedBase() : TempFolder("simfolder") { chmod(Path().c_str(), 01777); }
};

// Gives type and permission bits together, or 0 when nothing is there. lstat does not follow
// links, so a symlink reports its own mode and not that of its target.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(SimControlFolder, TheUsualNameIsMadePrivateAndKept) {
    SharedBase base;
    const std::string usual = base.Path() + "/velmo-" + std::to_string(geteuid());
    EXPECT_EQ(PrivateSocketFolder(base.Path(), geteuid()), usual);
    EXPECT_EQ(ModeOf(usual), S_IFDIR | 0700u);
    // The second call meets the folder the first one made and must accept it, not treat the name
    // as taken.
    EXPECT_EQ(PrivateSocketFolder(base.Path(), geteuid()), usual);
}

// Whatever holds the usual name is left alone, and the server and the
// simcam command (each calling again) agree on one private folder beside it.
TEST(SimControlFolder, ASquattedOrOpenFolderIsNeverUsed) {
    struct Squat {
        const char* what;
        std::function<bool(const std::string& usual, const std::string& base)> make;
    };
    const Squat squats[] = {
        {"folder of another user",
         [](const std::string& p, const std::string&) {
             // Giving a folder away needs root. For other users the first test already fails, so
             // nothing is created and the case is skipped below.
             return geteuid() == 0 && mkdir(p.c_str(), 0700) == 0 &&
                    chown(p.c_str(), 65534, 65534) == 0;
         }},
        {"folder others may enter",
         [](const std::string& p, const std::string&) {
             // The umask can strip bits from mkdir's mode: under 077 the folder would come out as
             // 0700, which is private, and the case would prove nothing. The chmod sets the mode
             // exactly.
             return mkdir(p.c_str(), 0755) == 0 && chmod(p.c_str(), 0755) == 0;
         }},
        {"folder everybody may write",
         [](const std::string& p, const std::string&) {
             return mkdir(p.c_str(), 0777) == 0 && chmod(p.c_str(), 0777) == 0;
         }},
        {"link to a private folder",
         [](const std::string& p, const std::string& base) {
             // The target is private and owned by the caller, so only a check that looks at the
             // link itself can refuse it.
             const std::string target = base + "/elsewhere";
             return mkdir(target.c_str(), 0700) == 0 && symlink(target.c_str(), p.c_str()) == 0;
         }},
        {"file",
         [](const std::string& p, const std::string&) {
             std::ofstream(p) << "x";
             return true;
         }},
    };
    for (const Squat& squat : squats) {
        SCOPED_TRACE(squat.what);
        // A fresh base for each case, so a folder made beside the name in one case cannot be
        // picked up in the next.
        SharedBase base;
        const std::string usual = base.Path() + "/velmo-" + std::to_string(geteuid());
        if (!squat.make(usual, base.Path())) {
            ASSERT_STREQ(squat.what, "folder of another user") << "only this one needs root";
            continue;
        }
        const mode_t before = ModeOf(usual);
        const std::string folder = PrivateSocketFolder(base.Path(), geteuid());
        ASSERT_FALSE(folder.empty());
        EXPECT_NE(folder, usual);
        // rfind with position 0 only matches at the start, so this is a prefix test: the name must
        // be the usual one, a dot and some suffix.
        EXPECT_EQ(folder.rfind(usual + ".", 0), 0u) << folder;
        EXPECT_TRUE(IsPrivateFolder(folder, geteuid()));
        EXPECT_EQ(ModeOf(usual), before) << "the squatted name is left as it was";
        EXPECT_EQ(PrivateSocketFolder(base.Path(), geteuid()), folder);
    }
}

TEST(SimControlFolder, AmongSeveralPrivateFoldersTheFirstByNameIsUsed) {
    SharedBase base;
    const std::string usual = base.Path() + "/velmo-" + std::to_string(geteuid());
    ASSERT_EQ(mkdir(usual.c_str(), 0777), 0);
    ASSERT_EQ(chmod(usual.c_str(), 0777), 0);
    // An open one first in name order, then two private ones.
    ASSERT_EQ(mkdir((usual + ".a").c_str(), 0755), 0);
    // Made before ".b" so that creation order and name order differ.
    ASSERT_EQ(mkdir((usual + ".c").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((usual + ".b").c_str(), 0700), 0);
    EXPECT_EQ(PrivateSocketFolder(base.Path(), geteuid()), usual + ".b");
}

}  // namespace
}  // namespace velmo::devices
