// Every command of the suite on its command line: --help and --version answer
// on standard output and touch neither a camera nor the settings; an unknown
// option gets the usage on standard error and exit code 2; the windowless Qt
// programs say nothing about their environment on a normal run.
#include <velmo/SuiteVersion.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <testsupport/ProcessResult.h>
#include <testsupport/TempFolder.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Result = velmo::testsupport::ProcessResult;

// A private world for one run: its own settings folders, home and runtime
// folder, so anything a command writes there is seen.
class Sandbox {
  public:
    Sandbox() {
        root_ = fs::path(dir_.Path());
        for (const char* sub : {"reg", "home", "run"})
            fs::create_directory(root_ / sub);
        fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    fs::path Path(const char* sub) const { return root_ / sub; }

    QProcessEnvironment Environment(bool withRuntimeDir = true) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMO_REGISTRY_DIR", QString::fromStdString(Path("reg")));
        env.insert("HOME", QString::fromStdString(Path("home")));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(Path("home") / "config"));
        env.insert("TMPDIR", QString::fromStdString(Path("home")));
        env.insert("VELMO_SIMCAM", "3f1c:c5a1");
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (withRuntimeDir)
            env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Path("run")));
        else
            env.remove("XDG_RUNTIME_DIR");
        return env;
    }

    // Every file below the sandbox's settings, home and runtime folders.
    std::vector<std::string> Files() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root_))
            if (!entry.is_directory())
                found.push_back(fs::relative(entry.path(), root_).string());
        return found;
    }

  private:
    velmo::testsupport::TempFolder dir_{"cmdline"};
    fs::path root_;
};

Result RunCommand(const std::string& program, const QStringList& args,
                  const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(program), args);
    return velmo::testsupport::FinishProcess(p);
}

std::string BuildBin(const std::string& name) {
    const char* build = std::getenv("VELMO_BUILD_DIR");
    return std::string(build ? build : ".") + "/bin/" + name;
}

struct Command {
    const char* name;
};

void PrintTo(const Command& c, std::ostream* os) {
    *os << c.name;
}

// Every program of the suite that a person or the installer starts.
const Command kCommands[] = {
    {"kamview"}, {"kamview-capture"}, {"reg"}, {"devprobe"}, {"uvctune"}, {"usbenum"}, {"simcam"},
};

class EveryCommand : public ::testing::TestWithParam<Command> {
  protected:
    void SetUp() override {
        program_ = BuildBin(GetParam().name);
        if (!fs::exists(program_))
            GTEST_SKIP() << program_ << " is not part of this build";
    }
    std::string program_;
};

TEST_P(EveryCommand, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
    Sandbox box;
    const std::string name = GetParam().name;
    const Result help = RunCommand(program_, {"--help"}, box.Environment());
    EXPECT_EQ(help.code, 0);
    EXPECT_THAT(help.out, HasSubstr("--version")) << "the usage names the options";
    EXPECT_THAT(help.err, IsEmpty());

    const Result version = RunCommand(program_, {"--version"}, box.Environment());
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, name + " (Velmo Webcam) " + velmo::kSuiteVersion + "\n");
    EXPECT_THAT(version.err, IsEmpty());

    // No settings hive, no camera control socket, no lock, nothing in home.
    EXPECT_THAT(box.Files(), IsEmpty());
}

TEST_P(EveryCommand, UnknownOptionGetsTheUsageOnStandardErrorAndExitCode2) {
    Sandbox box;
    const Result help = RunCommand(program_, {"--help"}, box.Environment());
    for (const QStringList& args : {QStringList{"--no-such-option"}, QStringList{"-Z"}}) {
        const Result r = RunCommand(program_, args, box.Environment());
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_THAT(r.out, IsEmpty());
        EXPECT_THAT(r.err, HasSubstr("unknown option " + args[0].toStdString()));
        EXPECT_THAT(r.err, HasSubstr(help.out)) << "the whole usage follows the problem";
    }
    EXPECT_THAT(box.Files(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Suite, EveryCommand, ::testing::ValuesIn(kCommands), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (c == '-')
            c = '_';
    return n;
});

// The version of a link's name is the link's: the reg tool ships as velmo-reg.
TEST(CommandNames, VersionAndUsageCarryTheNameTheProgramWasStartedUnder) {
    Sandbox box;
    const fs::path link = box.Path("home") / "velmo-reg";
    fs::create_symlink(BuildBin("reg"), link);
    const Result r = RunCommand(link.string(), {"--version"}, box.Environment());
    EXPECT_EQ(r.out, std::string("velmo-reg (Velmo Webcam) ") + velmo::kSuiteVersion + "\n");
    const Result bad = RunCommand(link.string(), {"--bogus"}, box.Environment());
    EXPECT_THAT(bad.err, HasSubstr("velmo-reg: unknown option --bogus"));
}

// A word that only looks like an option is data to the reg tool after its
// first word, and its own "-?" still answers as it always did.
TEST(CommandNames, RegLooksAtItsFirstWordOnly) {
    Sandbox box;
    const Result add = RunCommand(
        BuildBin("reg"), {"add", "HKCU\\Software\\Probe", "/v", "Text", "/d", "--help", "/f"},
        box.Environment());
    EXPECT_EQ(add.code, 0) << add.err;
    const Result query = RunCommand(
        BuildBin("reg"), {"query", "HKCU\\Software\\Probe", "/v", "Text"}, box.Environment());
    EXPECT_THAT(query.out, HasSubstr("REG_SZ    --help"));
    const Result question = RunCommand(BuildBin("reg"), {"-?"}, box.Environment());
    EXPECT_EQ(question.code, 0);
    EXPECT_THAT(question.out, HasSubstr("REG QUERY"));
}

// Without XDG_RUNTIME_DIR Qt would warn at start-up; the windowless programs
// run quietly all the same, on a display-less machine.
TEST(QuietStart, WindowlessProgramsPrintNothingOnANormalRun) {
    for (const char* name : {"kamview-capture", "devprobe"})
        if (!fs::exists(BuildBin(name)))
            GTEST_SKIP() << name << " is not part of this build";
    Sandbox box;
    const char* build = std::getenv("VELMO_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const std::string tree = std::string(build) + "/data/registry/VelmoWebcam.reg";
    const Result seed =
        RunCommand(BuildBin("reg"), {"import", QString::fromStdString(tree)}, box.Environment());
    ASSERT_EQ(seed.code, 0) << seed.err;

    const QProcessEnvironment env = box.Environment(false);
    const std::string photo = (box.Path("home") / "shot.jpg").string();
    const Result capture =
        RunCommand(BuildBin("kamview-capture"), {"photo", QString::fromStdString(photo)}, env);
    EXPECT_EQ(capture.code, 0);
    EXPECT_THAT(capture.err, IsEmpty());
    EXPECT_TRUE(fs::exists(photo));

    const Result probe = RunCommand(BuildBin("devprobe"), {"setup"}, env);
    EXPECT_EQ(probe.code, 0) << "the simulated camera is one of the supported ones";
    EXPECT_THAT(probe.out, IsEmpty());
    EXPECT_THAT(probe.err, IsEmpty());
}

}  // namespace
