// What Kamview's window tests share: each test gets its own registry folder,
// temporary folder, scripted dialogs, fast clock and the simulated camera,
// runs in the program folder build/bin (where the program's data lies), and
// can create the six windows in their start-up order.
#pragma once

#include "AudioOnly.h"
#include "FolderMenu.h"
#include "Forms.h"
#include "FuncMenu.h"
#include "Main.h"
#include "ResMenu.h"
#include "Settings.h"
#include "Startup.h"

#include <os/Clock.h>
#include <os/Dialogs.h>
#include <os/DisplayMode.h>
#include <os/LanguageModule.h>
#include <os/ProgramFile.h>

#include <testsupport/ScopedEnv.h>
#include <testsupport/TempFolder.h>
#include <testsupport/TempRegistry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velmo::app::test {

inline std::string BuildDir() {
    const char* dir = std::getenv("VELMO_BUILD_DIR");
    return dir && *dir ? dir : VELMO_TEST_BUILD_DIR;
}
inline std::string SourceDir() {
    const char* dir = std::getenv("VELMO_SOURCE_DIR");
    return dir && *dir ? dir : VELMO_TEST_SOURCE_DIR;
}
inline std::string ProgramDir() {
    return BuildDir() + "/bin";
}

using testsupport::ScopedEnv;
using testsupport::TempFolder;

// Makes a folder the current directory for the scope.
class ScopedCurrentDirectory {
  public:
    explicit ScopedCurrentDirectory(const std::string& dir) : previous_(os::GetCurrentDirectory()) {
        EXPECT_EQ(os::SetCurrentDirectory(dir), velmo::ERROR_SUCCESS) << dir;
    }
    ~ScopedCurrentDirectory() {
        EXPECT_EQ(os::SetCurrentDirectory(previous_), velmo::ERROR_SUCCESS) << previous_;
    }
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

  private:
    std::string previous_;
};

// The process-wide values as start-up leaves them, restored afterwards.
class ScopedProcessValues {
  public:
    explicit ScopedProcessValues(bool small) {
        SmallScreenMode = small;
        UiLanguageId = 1033;
        LanguageModule = nullptr;
        WindowsKind = XpSp2;
        ResolutionChanging = false;
    }
    ~ScopedProcessValues() {
        SmallScreenMode = false;
        UiLanguageId = 1033;
        LanguageModule = nullptr;
        os::FreeResourceModule();
    }
    ScopedProcessValues(const ScopedProcessValues&) = delete;
    ScopedProcessValues& operator=(const ScopedProcessValues&) = delete;
};

// Every test of a window: its own registry, dialogs, clock and camera.
class AppTest : public testing::Test {
  protected:
    explicit AppTest(bool small = false)
        : registry_("app-test"),
          simcam_("VELMO_SIMCAM", std::string("3f1c:c5a1")),
          cwd_(ProgramDir()),
          values_(small),
          display_(small ? os::DisplayMode{1024, 600} : os::DisplayMode{1280, 1024}),
          dialogs_(scripted_),
          clock_(fast_) {}

    ~AppTest() override { FreeForms(); }

    // The main window alone (the camera is not started without the
    // resolution menu).
    TMainForm* CreateMainForm() {
        MainForm = new TMainForm();
        return MainForm;
    }

    // The six windows in start-up order, the main window shown.
    void CreateForms() {
        velmo::app::CreateForms();
        MainForm->show();
    }

    void FreeForms() { velmo::app::FreeForms(); }

    testsupport::TempRegistry registry_;
    TempFolder temp_{"app-test"};
    // The user's picture, video and music folders are the test's own: the
    // settings' folder fallbacks make them when missing.
    ScopedEnv userConfig_{"XDG_CONFIG_HOME", temp_.Path() + "/config"};
    ScopedEnv userPictures_{"XDG_PICTURES_DIR", temp_.Path() + "/Pictures"};
    ScopedEnv userVideos_{"XDG_VIDEOS_DIR", temp_.Path() + "/Videos"};
    ScopedEnv userMusic_{"XDG_MUSIC_DIR", temp_.Path() + "/Music"};
    ScopedEnv simcam_;
    ScopedCurrentDirectory cwd_;
    ScopedProcessValues values_;
    os::ScopedDisplayModeOverride display_;
    os::ScriptedDialogs scripted_;
    os::ScopedDialogs dialogs_;
    os::FastClock fast_;
    os::ScopedClock clock_;
};

}  // namespace velmo::app::test
