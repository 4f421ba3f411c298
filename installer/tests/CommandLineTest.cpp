// Every command of the suite on its command line: --help and --version answer
// on standard output and touch neither a camera nor the settings, for every
// program and benchmark the build made; an unknown option gets the usage on
// standard error and exit code 2; the windowless Qt programs say nothing
// about their environment on a normal run; a benchmark stopped by a signal
// leaves none of its files behind.
#include <velmo/SuiteVersion.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <testsupport/ProcessResult.h>
#include <testsupport/TempFolder.h>

#include <testsupport/TimeScale.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// A program the build made: its path and the name it answers under.
struct Program {
    std::string path, name;
};

void PrintTo(const Program& p, std::ostream* os) {
    *os << p.path;
}

bool IsElfProgram(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) ||
        (fs::status(path, ec).permissions() & fs::perms::owner_exec) == fs::perms::none)
        return false;
    char magic[4] = {};
    std::ifstream(path, std::ios::binary).read(magic, 4);
    return magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// Every program of build/bin and every benchmark of build/bench, so that a
// new one is held to the same rules without being listed here.
std::vector<Program> BuiltPrograms() {
    std::vector<Program> out;
    for (const char* folder : {"bin", "bench"}) {
        const fs::path dir = fs::path(BuildBin("")).parent_path().parent_path() / folder;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (IsElfProgram(entry.path()))
                out.push_back({entry.path().string(), entry.path().filename().string()});
    }
    std::sort(out.begin(), out.end(),
              [](const Program& a, const Program& b) { return a.path < b.path; });
    return out;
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

class EveryProgram : public ::testing::TestWithParam<Program> {};

TEST_P(EveryProgram, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
    Sandbox box;
    const std::string program_ = GetParam().path;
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

std::string TestName(std::string n) {
    for (char& c : n)
        if (c == '-' || c == '.')
            c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Suite, EveryCommand, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return TestName(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Built, EveryProgram, ::testing::ValuesIn(BuiltPrograms()),
                         [](const auto& info) { return TestName(info.param.name); });

// The built list is not empty by accident: the suite's commands are on it.
TEST(EveryProgramList, HoldsTheSuitesCommands) {
    const std::vector<Program> built = BuiltPrograms();
    for (const Command& c : kCommands) {
        if (!fs::exists(BuildBin(c.name)))
            continue;
        EXPECT_TRUE(std::any_of(built.begin(), built.end(),
                                [&](const Program& p) { return p.name == c.name; }))
            << c.name;
    }
}

// A benchmark that writes files keeps them in a folder under TMPDIR, and a
// signal that stops it (Ctrl+C, a closed terminal, a kill) leaves nothing
// there: the benchmark ends its child, removes the folder, and ends by the
// signal.
struct StopCase {
    const char* bench;
    QStringList args;
    int signal;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.bench << " " << c.signal;
}

class BenchmarkStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(BenchmarkStop, SignalLeavesNoFileUnderTmpdir) {
    const StopCase& c = GetParam();
    const fs::path bench = fs::path(BuildBin("")).parent_path().parent_path() / "bench" / c.bench;
    if (!fs::exists(bench))
        GTEST_SKIP() << bench << " is not part of this build";
    Sandbox box;
    velmo::testsupport::TempFolder tmp("bench-tmp");
    QProcessEnvironment env = box.Environment();
    env.insert("TMPDIR", QString::fromStdString(tmp.Path()));
    // The plugin registry of the run is not one of the files looked for.
    env.insert("XDG_CACHE_HOME", QString::fromStdString(box.Path("run") / "cache"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(bench), c.args);
    ASSERT_TRUE(p.waitForStarted());

    // It has begun writing: a file lies under TMPDIR.
    const auto anyFile = [&] {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(tmp.Path(), ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec))
                return true;
        return false;
    };
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(velmo::testsupport::ScaledMs(60000));
    while (!anyFile() && p.state() == QProcess::Running && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(anyFile()) << p.readAllStandardError().toStdString();

    ASSERT_EQ(kill(static_cast<pid_t>(p.processId()), c.signal), 0);
    const Result r = velmo::testsupport::FinishProcess(p, velmo::testsupport::ScaledMs(60000));
    EXPECT_EQ(r.code, -2) << "ended by the signal; " << r.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(tmp.Path()))
        left.push_back(entry.path().string());
    EXPECT_THAT(left, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Writers, BenchmarkStop,
    ::testing::Values(StopCase{"dshow_compressor_bench", {"30"}, SIGINT},
                      StopCase{"dshow_recording_bench",
                               {"--short", "2", "--long", "4", "--rounds", "1"},
                               SIGTERM},
                      StopCase{"capture_window_recording_bench", {}, SIGHUP}),
    [](const auto& info) { return TestName(info.param.bench); });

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
