// devprobe: the section reading rules on ini fixtures, and the program itself
// copied next to a fixture, with simulated cameras attached and absent.
#include "DevProbe.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <testsupport/TempFolder.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmo::devprobe {
namespace {

namespace fs = std::filesystem;

// Runs two tables of cases, one against the reader alone and one against the finished program. The
// first writes an ini text into a fresh folder, calls ReadSection on it and compares the list as
// flat strings. The second copies the built devprobe beside an ini, starts it as a process with
// the camera and registry folder set through its environment, and judges it by its exit code and
// empty standard output. The program cases need VELMO_BUILD_DIR, and the last test needs
// VELMO_SOURCE_DIR, because it reads the ini kept in the source tree.
class TempDir : public testsupport::TempFolder {
  public:
    TempDir() : TempFolder("devprobe") {}
    void Write(const std::string& name, const std::string& text) const {
        testsupport::WriteFile(File(name), text);
    }
};

// Joins each pair with a comma again, so a failed comparison prints readable ids; order and
// duplicates are kept.
std::vector<std::string> Ids(const std::vector<DeviceId>& devices) {
    std::vector<std::string> out;
    for (const DeviceId& d : devices)
        out.push_back(d.vendorId + "," + d.productId);
    return out;
}

struct IniCase {
    const char* label;
    std::string text;
    std::string section;
    // In file order, as "vendor,product"; empty when the section yields nothing.
    std::vector<std::string> expected;
};

class Section : public ::testing::TestWithParam<IniCase> {};

TEST_P(Section, IsReadByTheToolsRules) {
    TempDir dir;
    dir.Write("SupportCam.ini", GetParam().text);
    EXPECT_EQ(Ids(ReadSection(dir.File("SupportCam.ini"), GetParam().section)),
              GetParam().expected);
}

// The lines are identical, so only their number matters: 150 of them must come back as 100, cut by
// kMaxDevices before the end line is reached.
std::string ManyDevices(int n) {
    std::string text = "[setup]\n";
    for (int i = 0; i < n; ++i)
        text += "3f1c,c5a1\n";
    return text + "null,null\n";
}

// The odd results follow from the 10-byte slot. "[othersection]" is cut to the nine characters
// "[othersec", and the fifth is overwritten by a terminator, which leaves "[oth" and "rsec".
// "3f1c" alone leaves the product id empty, so the list ends before that entry and the good line
// after it is not returned.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Section,
    ::testing::Values(
        IniCase{"Plain",
                "[setup]\n3f1c,c5a1\n3f1c,c5a2\nnull,null\n",
                "setup",
                {"3f1c,c5a1", "3f1c,c5a2"}},
        // Headers match lower-cased and trimmed, also in capitals with blanks.
        IniCase{"HeaderInCapitals",
                "junk\n[Setup]  \r\n3f1c,c5a1\r\nnull,null\r\n",
                "SETUP",
                {"3f1c,c5a1"}},
        IniCase{"DeviceInCapitals", "[setup]\n3F1C,C5A1\nNULL,NULL\n", "setup", {"3f1c,c5a1"}},
        IniCase{"OnlyTheFirstWord",
                "[setup]\n  3f1c,c5a1 ; the first camera\nnull,null\n",
                "setup",
                {"3f1c,c5a1"}},
        // A blank line ends the probing list; reading goes on to the end line.
        IniCase{"BlankLineEndsTheList",
                "[setup]\n3f1c,c5a1\n\n3f1c,c5a2\nnull,null\n",
                "setup",
                {"3f1c,c5a1"}},
        // Without an end line the next section's lines are read too.
        IniCase{"NoEndLineRunsOn",
                "[setup]\n3f1c,c5a1\n[othersection]\n3f1c,c5a2\nnull,null\n",
                "setup",
                {"3f1c,c5a1", "[oth,rsec", "3f1c,c5a2"}},
        IniCase{"OtherSectionsIgnored",
                "[a]\n3f1c,c5a3\nnull,null\n[setup]\n3f1c,c5a1\nnull,null\n",
                "setup",
                {"3f1c,c5a1"}},
        IniCase{"OnlyTheEndLine", "[setup]\nnull,null\n3f1c,c5a1\n", "setup", {}},
        IniCase{"NoSuchSection", "[other]\n3f1c,c5a1\nnull,null\n", "setup", {}},
        IniCase{"EmptyName", "[]\n3f1c,c5a4\nnull,null\n", "", {"3f1c,c5a4"}},
        IniCase{"LongWordIsCut", "[setup]\n3f1c,c5a1xyz\nnull,null\n", "setup", {"3f1c,c5a1"}},
        IniCase{"ShortWordEndsTheList", "[setup]\n3f1c\n3f1c,c5a1\nnull,null\n", "setup", {}},
        IniCase{"AtMostAHundred", ManyDevices(150), "setup",
                std::vector<std::string>(100, "3f1c,c5a1")}),
    [](const auto& info) { return std::string(info.param.label); });

// The folder exists but nothing was written into it, so opening the file is what fails.
TEST(SectionFile, MissingFileGivesNoDevices) {
    TempDir dir;
    EXPECT_TRUE(ReadSection(dir.File("SupportCam.ini"), "setup").empty());
}

// ---- the program ----------------------------------------------------------------

struct ProbeCase {
    const char* label;
    std::string ini;  // "" for no ini file
    std::string section;
    // Goes into VELMO_SIMCAM as it is; its ids are joined by a colon, unlike the comma of the ini
    // lines.
    std::string simcam;
    int exitCode;
};

class Program : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Program, ExitsWithWhetherAListedCameraOpens) {
    const ProbeCase& c = GetParam();
    const char* build = std::getenv("VELMO_BUILD_DIR");
    ASSERT_TRUE(build);
    TempDir dir;
    // The program looks for its ini in its own folder, so it must be copied; started from the
    // build folder it would not read this case's file.
    fs::copy_file(fs::path(build) / "bin" / "devprobe", dir.File("devprobe"));
    fs::permissions(dir.File("devprobe"), fs::perms::owner_all);
    if (!c.ini.empty())
        dir.Write("SupportCam.ini", c.ini);
    // Each case gets a registry folder of its own, so no settings carry over from another case or
    // from the user.
    fs::create_directory(dir.File("reg"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMO_SIMCAM", QString::fromStdString(c.simcam));
    env.insert("VELMO_REGISTRY_DIR", QString::fromStdString(dir.File("reg")));
    p.setProcessEnvironment(env);
    QStringList args;
    // An empty section passes no argument at all, which main turns into the empty name and so the
    // header "[]".
    if (!c.section.empty())
        args << QString::fromStdString(c.section);
    p.start(QString::fromStdString(dir.File("devprobe")), args);
    // False also when the process could not be started, not only after the 60 seconds.
    ASSERT_TRUE(p.waitForFinished(60000));
    // Checked before the exit code, which means nothing after a crash.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.exitCode);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

// Lists two cameras, so that a case can require the probe to go on after the first one fails to
// open.
const std::string kSetup = "[setup]\n3f1c,c5a1\n3f1c,c5a2\nnull,null\n";

// With c5a2 attached, the first id binds nothing and the loop must reach the second to exit 0. A
// missing ini and an unknown section both give an empty list, for which the probe returns 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Program,
    ::testing::Values(ProbeCase{"ListedCameraAttached", kSetup, "setup", "3f1c:c5a1", 0},
                      ProbeCase{"SecondListedCamera", kSetup, "SETUP", "3f1c:c5a2", 0},
                      ProbeCase{"OtherCameraAttached", kSetup, "setup", "3f1c:c5a5", 1},
                      ProbeCase{"NoCamera", kSetup, "setup", "", 1},
                      ProbeCase{"NoIni", "", "setup", "3f1c:c5a1", 1},
                      ProbeCase{"NoSection", kSetup, "other", "3f1c:c5a1", 1},
                      ProbeCase{"NoArgumentMeansEmptyName", "[]\n3f1c,c5a1\nnull,null\n", "",
                                "3f1c:c5a1", 0},
                      ProbeCase{"EndLineOnly", "[setup]\nnull,null\n", "setup", "3f1c:c5a1", 1}),
    [](const auto& info) { return std::string(info.param.label); });

// The comparison is exact, so adding, removing or reordering a camera in the shipped section needs
// the same change here.
TEST(ShippedIni, ListsTheSevenSupportedCameras) {
    const char* source = std::getenv("VELMO_SOURCE_DIR");
    ASSERT_TRUE(source);
    std::vector<std::string> expected;
    for (const char* pid : {"c5a1", "c5a2", "c5a3", "c5a4", "c5a5", "c5a6", "c5a7"})
        expected.push_back(std::string("3f1c,") + pid);
    EXPECT_EQ(Ids(ReadSection(std::string(source) + "/data/supportcam/SupportCam.ini", "setup")),
              expected);
}

}  // namespace
}  // namespace velmo::devprobe
