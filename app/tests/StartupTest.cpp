// Start-up: the small-screen rule, the language choice, the per-user
// settings bootstrap, the system-kind probe and a missing program file.
#include "AppTestSupport.h"
#include "FileLoad.h"
#include "Res.h"
#include "Startup.h"

#include <os/Locale.h>
#include <os/SystemVersion.h>
#include <store/MemoryStore.h>
#include <store/Schema.h>
#include <testsupport/TimeScale.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

namespace velmo::app::test {
namespace {

// ---- small screen -------------------------------------------------------

struct ScreenCase {
    unsigned width, height;
    bool small;
    unsigned maxWidth, maxHeight;  // as the test leaves them
};

class SmallScreenTest : public testing::TestWithParam<ScreenCase> {};

TEST_P(SmallScreenTest, LayoutFollowsThePrimaryDisplay) {
    const ScreenCase& c = GetParam();
    os::ScopedDisplayModeOverride mode({c.width, c.height});
    unsigned maxWidth = 0;
    unsigned maxHeight = 0;
    EXPECT_EQ(IsSmallScreen(maxWidth, maxHeight), c.small);
    EXPECT_EQ(maxWidth, c.maxWidth);
    EXPECT_EQ(maxHeight, c.maxHeight);
}

INSTANTIATE_TEST_SUITE_P(Displays, SmallScreenTest,
                         testing::Values(ScreenCase{1024, 600, true, 1024, 600},
                                         ScreenCase{1024, 601, false, 1024, 601},
                                         ScreenCase{1023, 768, true, 1023, 768},
                                         ScreenCase{1280, 1024, false, 1280, 1024},
                                         // Portrait: the sizes are not taken at all.
                                         ScreenCase{1200, 1920, true, 0, 0}));

// ---- language -------------------------------------------------------------

struct LanguageCase {
    const char* lang;
    int languageId;           // UiLanguageId after the choice
    const char* moduleName;   // the module file loaded, "" for none
    const char* photoDialog;  // the photo save dialog's title in that language
};

class LanguageTest : public testing::TestWithParam<LanguageCase> {
  protected:
    ScopedProcessValues values_{false};
};

TEST_P(LanguageTest, LocaleChoosesIdAndModule) {
    const LanguageCase& c = GetParam();
    ScopedEnv all("LC_ALL", std::nullopt);
    ScopedEnv messages("LC_MESSAGES", std::nullopt);
    ScopedEnv lang("LANG", std::string(c.lang));
    ChooseUiLanguage(ProgramDir() + "/kamview");
    EXPECT_EQ(UiLanguageId, c.languageId);
    if (*c.moduleName) {
        ASSERT_NE(LanguageModule, nullptr);
        EXPECT_EQ(std::filesystem::path(LanguageModule->Path()).filename(), c.moduleName);
    } else {
        EXPECT_EQ(LanguageModule, nullptr);
    }
    EXPECT_EQ(LoadResString(_Str_SavePic).toStdString(), c.photoDialog);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LanguageTest,
    testing::Values(LanguageCase{"en_US.UTF-8", 1033, "", "Save Picture"},
                    LanguageCase{"de_DE.UTF-8", 1031, "kamview.DEU", "Bild speichern"},
                    LanguageCase{"de_AT.UTF-8", 1031, "kamview.DEU", "Bild speichern"},
                    LanguageCase{"zh_CN.UTF-8", 2052, "kamview.CHS", "保存图片"},
                    LanguageCase{"zh_SG.UTF-8", 2052, "kamview.CHS", "保存图片"},
                    // Taiwan, Hong Kong and Macau try 1028, which has no module.
                    LanguageCase{"zh_TW.UTF-8", 1033, "", "Save Picture"},
                    LanguageCase{"zh_HK.UTF-8", 1033, "", "Save Picture"},
                    // A language without a module stays English.
                    LanguageCase{"fr_FR.UTF-8", 1033, "", "Save Picture"}));

TEST(LanguageModuleFaultTest, CorruptModuleGivesTheBuiltInTexts) {
    ScopedProcessValues values(false);
    TempFolder folder;
    std::ofstream(folder / "kamview.DEU") << "not a translation file";
    ScopedEnv all("LC_ALL", std::string("de_DE.UTF-8"));
    ChooseUiLanguage(folder / "kamview");
    EXPECT_EQ(UiLanguageId, 1033);
    EXPECT_EQ(LanguageModule, nullptr);
    EXPECT_EQ(LoadResString(_Str_TurnOn), QStringLiteral("Please turn on the camera."));
}

TEST(LanguageModuleFaultTest, TwoLetterModuleIsTheSecondChoice) {
    ScopedProcessValues values(false);
    TempFolder folder;
    std::filesystem::copy_file(ProgramDir() + "/kamview.DEU", folder / "kamview.DE");
    ScopedEnv all("LC_ALL", std::string("de_DE.UTF-8"));
    ChooseUiLanguage(folder / "kamview");
    EXPECT_EQ(UiLanguageId, 1031);
    ASSERT_NE(LanguageModule, nullptr);
    EXPECT_EQ(std::filesystem::path(LanguageModule->Path()).filename(), "kamview.DE");
}

// ---- settings bootstrap ---------------------------------------------------

// A store whose settings key appears once `arrivalMs` of the clock's time
// have passed (never when that is negative) and, with `afterCopy`, only once
// the registry tool has run (its arguments file is there).
class ArrivingStore : public store::MemoryStore {
  public:
    ArrivingStore(os::FastClock& clock, long arrivalMs, std::string copyDone)
        : clock_(clock), arrivalMs_(arrivalMs), copyDone_(std::move(copyDone)) {}
    store::LONG Open(const std::string& path, store::REGSAM sam, store::StoreKey* key) override {
        ++opens;
        if (arrivalMs_ >= 0 &&
            clock_.ElapsedMilliseconds() >= static_cast<unsigned long>(arrivalMs_) &&
            (copyDone_.empty() || std::filesystem::exists(copyDone_)))
            CreateKey(store::kRootKeyPath);
        return MemoryStore::Open(path, sam, key);
    }
    int opens = 0;

  private:
    os::FastClock& clock_;
    long arrivalMs_;
    std::string copyDone_;
};

// A registry tool that writes down its arguments, then ends or, `hanging`,
// writes its pid and goes on running until it is killed.
std::string WriteRecordingTool(const TempFolder& folder, bool hanging = false) {
    const std::string tool = folder / "reg";
    std::ofstream(tool)
        << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.starts\"\n"
           "printf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n"
        << (hanging ? "echo $$ > \"$0.pid.tmp\" && mv \"$0.pid.tmp\" \"$0.pid\"\nexec sleep 600\n"
                    : "");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    return tool;
}

std::string WaitForFile(const std::string& path) {
    for (int i = 0; i < testsupport::ScaledMs(3000) && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct BootstrapCase {
    const char* label;
    bool copyEnds;          // false: the copy runs on past every wait
    long arrivalMs;         // the key is there from then on (-1: never)
    bool opens;             // start-up goes on
    unsigned elapsedMs;     // the waits on the clock
    int attemptsAfterCopy;  // opens after the first one
};

void PrintTo(const BootstrapCase& c, std::ostream* os) {
    *os << c.label;
}

class BootstrapTest : public testing::TestWithParam<BootstrapCase> {};

TEST_P(BootstrapTest, CopyIsWaitedForWithinTheRetries) {
    const BootstrapCase& c = GetParam();
    os::FastClock clock;
    os::ScopedClock scoped(clock);
    // An ending copy is given real time to end, so it is seen in no
    // virtual time; one that runs on is looked at without waiting.
    if (c.copyEnds)
        clock.SetRealWaitBound(static_cast<velmo::DWORD>(60000 * testsupport::TimeScale()));
    TempFolder folder;
    const std::string tool = WriteRecordingTool(folder, !c.copyEnds);
    // A copy that ends brings the key; past one that runs on, the key comes
    // from elsewhere (another copy) at its time.
    ArrivingStore store(clock, c.arrivalMs, c.copyEnds ? tool + ".args" : "");

    EXPECT_EQ(BootstrapUserSettings(store, tool), c.opens);
    EXPECT_EQ(clock.ElapsedMilliseconds(), c.elapsedMs);
    EXPECT_EQ(store.opens - 1, c.attemptsAfterCopy);
    EXPECT_EQ(WaitForFile(tool + ".args"),
              "copy\nHKU\\.DEFAULT\\Software\\VelmoWebcam\nHKCU\\Software\\VelmoWebcam\n/s\n/f\n");
    EXPECT_EQ(store.OpenKeyCount(), 0u);  // every key it opened was closed
    if (!c.copyEnds) {
        const std::string pid = WaitForFile(tool + ".pid");
        ASSERT_FALSE(pid.empty());
        kill(std::stoi(pid), SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, BootstrapTest,
    testing::Values(
        // The copy ends with the key: start-up goes on at once.
        BootstrapCase{"EndsWithTheKey", true, 0, true, 0, 1},
        // It ended without it; the key is there by the end of the five seconds.
        BootstrapCase{"KeyWithinFiveSeconds", true, 3000, true, 5000, 2},
        // After 7.5 s: found by the fourth try, at 8 s.
        BootstrapCase{"KeyAtTheFourthTry", true, 7500, true, 8000, 5},
        // Never: ten tries, nine pauses, about 14 s, silently.
        BootstrapCase{"EndsWithoutTheKey", true, -1, false, 14000, 11},
        // A copy that never ends is waited for no longer than one that is unseen.
        BootstrapCase{"RunsOnKeyAtTheFourthTry", false, 7500, true, 8000, 4},
        BootstrapCase{"RunsOnNoKey", false, -1, false, 14000, 10}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BootstrapTest, MissingToolWaitsTheWholeRule) {
    os::FastClock clock;
    os::ScopedClock scoped(clock);
    TempFolder folder;
    ArrivingStore store(clock, 6000, "");
    EXPECT_TRUE(BootstrapUserSettings(store, folder / "no-such-reg"));
    EXPECT_EQ(clock.ElapsedMilliseconds(), 6000u);
    EXPECT_EQ(store.opens - 1, 2);
}

TEST(BootstrapTest, PresentKeyStartsNoCopy) {
    os::FastClock clock;
    os::ScopedClock scoped(clock);
    store::MemoryStore store;
    store.CreateKey(store::kRootKeyPath);
    TempFolder folder;
    const std::string tool = WriteRecordingTool(folder);
    EXPECT_TRUE(BootstrapUserSettings(store, tool));
    EXPECT_EQ(clock.ElapsedMilliseconds(), 0u);
    // The tool run once more, to its end, is the barrier: a copy that
    // start-up had started would have begun before it and logged first.
    pid_t barrier = 0;
    char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>("barrier"), nullptr};
    ASSERT_EQ(posix_spawn(&barrier, tool.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(barrier, &status, 0), barrier);
    EXPECT_EQ(WaitForFile(tool + ".starts"), "barrier\n");
}

// ---- system kind ------------------------------------------------------------

struct KindCase {
    const char* name;
    std::optional<os::OsVersionInfo> version;
    velmo::WORD architecture;
    bool known;
    int kind;  // WindowsKind afterwards (it starts at 99 to show it stays)
};

os::OsVersionInfo Version(velmo::DWORD major, velmo::DWORD minor, velmo::WORD servicePack,
                          velmo::BYTE productType,
                          velmo::DWORD platform = os::VER_PLATFORM_WIN32_NT) {
    os::OsVersionInfo v;
    v.dwMajorVersion = major;
    v.dwMinorVersion = minor;
    v.wServicePackMajor = servicePack;
    v.wProductType = productType;
    v.dwPlatformId = platform;
    return v;
}

class WindowsKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(WindowsKindTest, ProbeSetsTheKind) {
    const KindCase& c = GetParam();
    os::ScopedSystemVersionOverride report(c.version, {c.architecture});
    WindowsKind = 99;
    EXPECT_EQ(DetectWindowsKind(), c.known) << c.name;
    EXPECT_EQ(WindowsKind, c.kind) << c.name;
    WindowsKind = XpSp2;
}

constexpr velmo::WORD kX86 = os::PROCESSOR_ARCHITECTURE_INTEL;
constexpr velmo::WORD kX64 = os::PROCESSOR_ARCHITECTURE_AMD64;
INSTANTIATE_TEST_SUITE_P(
    Systems, WindowsKindTest,
    testing::Values(KindCase{"vista", Version(6, 0, 0, 1), kX86, true, VistaClient},
                    KindCase{"xp x64", Version(5, 2, 0, 1), kX64, true, XpX64},
                    KindCase{"server 2003 on x86", Version(5, 2, 0, 1), kX86, false, 99},
                    KindCase{"xp sp2", Version(5, 1, 2, 1), kX86, true, XpSp2},
                    KindCase{"xp sp3", Version(5, 1, 3, 1), kX86, false, 99},
                    KindCase{"vista server", Version(6, 0, 0, 3), kX64, false, 99},
                    KindCase{"windows 98", Version(4, 10, 0, 0, 1), kX86, false, 99},
                    KindCase{"no version", std::nullopt, kX86, false, 99}));

TEST(WindowsKindTest, ThisPlatformIsTheNewestKind) {
    WindowsKind = XpSp2;
    EXPECT_TRUE(DetectWindowsKind());
    EXPECT_EQ(WindowsKind, VistaClient);
    WindowsKind = XpSp2;
}

// ---- program files ----------------------------------------------------------

TEST(FileLoadTest, MissingBitmapNamesTheFile) {
    TempFolder folder;
    ScopedCurrentDirectory cwd(folder.Path());
    try {
        LoadBitmapFile("BmpImage\\Preview_b1.bmp");
        ADD_FAILURE() << "a missing bitmap loaded";
    } catch (const FileLoadError& error) {
        EXPECT_EQ(error.FileName(), "BmpImage\\Preview_b1.bmp");
    }
    std::filesystem::create_directory(folder / "BmpImage");
    std::ofstream(folder / "BmpImage/Preview_b1.bmp") << "BM but not a picture";
    EXPECT_THROW(LoadBitmapFile("BmpImage\\Preview_b1.bmp"), FileLoadError);
}

class MissingSkinTest : public AppTest {};

TEST_F(MissingSkinTest, MainWindowRefusesToComeUpWithoutItsSkin) {
    TempFolder folder;
    ScopedCurrentDirectory cwd(folder.Path());
    EXPECT_THROW(CreateMainForm(), FileLoadError);
    MainForm = nullptr;
}

// ---- the exception display of the start-up steps ------------------------------

class ExceptionDisplayTest : public AppTest {};

TEST_F(ExceptionDisplayTest, AnExceptionOfTheClassLibraryIsShownAndTheSequenceGoesOn) {
    struct Case {
        std::function<void()> steps;
        std::string text;
    };
    const Case cases[] = {
        {[] { throw Exception("Stream read error"); }, "Stream read error"},
        // A file error is an Exception too; its text names the file.
        {[] { LoadBitmapFile("BmpImage\\Missing.bmp"); },
         os::ResourceText("Message", "CannotOpenFile")
             .arg(QStringLiteral("BmpImage\\Missing.bmp"))
             .toStdString()},
    };
    for (const Case& c : cases) {
        scripted_.ClearCalls();
        bool after = false;
        RunGuarded(c.steps);
        after = true;
        const auto calls = scripted_.Calls();
        ASSERT_EQ(calls.size(), 1u) << c.text;
        EXPECT_EQ(calls[0].kind, os::DialogCall::Kind::kMessageBox);
        EXPECT_EQ(calls[0].text, c.text);
        EXPECT_EQ(calls[0].caption, std::optional<std::string>("Velmo Webcam"));
        EXPECT_TRUE(after);
    }
    EXPECT_NE(std::string(os::ResourceText("Message", "CannotOpenFile").toStdString()).find("%1"),
              std::string::npos);
}

TEST_F(ExceptionDisplayTest, StepsThatEndWellOrThrowSomethingElseShowNothing) {
    bool ran = false;
    RunGuarded([&] { ran = true; });
    EXPECT_TRUE(ran);
    // Any other exception is not the display's to catch.
    EXPECT_THROW(RunGuarded([] { throw std::runtime_error("not ours"); }), std::runtime_error);
    EXPECT_TRUE(scripted_.Calls().empty());
}

}  // namespace
}  // namespace velmo::app::test
