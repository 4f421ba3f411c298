// The function menu with the real windows and a person's mouse and keys:
// About toggled and its file error, the player the desktop associates with
// ".wmv", the settings window, the help file of the program folder and
// language, the keyboard rows, and the width rules by language.
#include "FuncMenu.h"
#include "MenuTestSupport.h"

namespace velmo::app::test {
namespace {

// Runs the function menu's rows, 0 About, 1 player, 2 settings and 3 help, by mouse or keyboard,
// and checks the windows and the calls that scripted_ recorded. Derived fixtures add bad program
// folders, desktop associations of their own and the width rules by language. The language is set
// before StartProgram and the program folder is handed to it, so both are in force when the forms
// appear. Tests that run a row wait for the camera start before they open the menu.
class FuncMenuTest : public MenuTest {
  protected:
    void Open() {
        ReleaseOn(MainForm->BTN_Menu);
        ASSERT_TRUE(FuncPopMenu->isVisible());
    }
    void OpenWithKeyboard() {
        // This calls the button's key handler directly with 13 for Enter, so the button needs no
        // focus beforehand.
        MainForm->BTN_MenuKeyUp(13);
        ASSERT_TRUE(QTest::qWaitFor([] { return FuncPopMenu->isActiveWindow(); }, 2000));
    }
};

TEST_F(FuncMenuTest, AboutTwiceShowsThenHidesThePicture) {
    StartProgram();
    WaitForCameraStart();
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickRow(FuncPopMenu, 0);
    EXPECT_FALSE(FuncPopMenu->isVisible());
    EXPECT_TRUE(MainForm->AboutPanel->isVisible());
    const QImage expected(QString::fromStdString(ProgramDir() + "/BmpImage/About.bmp"));
    // An unreadable file gives a null image of size zero, which would match an About image that
    // had stayed empty.
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(MainForm->AboutImage->Picture().size(), expected.size());
    EXPECT_EQ(MainForm->AboutImage->size(), expected.size());

    // The menu button hides the panel on its own; the row toggles it back
    // from there, and once more away.
    MainForm->AboutPanel->show();
    // The handler is called directly because opening the menu hides the panel: through the button,
    // the row would find it hidden each time and could only show it.
    FuncPopMenu->M_AboutClick();
    EXPECT_FALSE(MainForm->AboutPanel->isVisible());
    FuncPopMenu->M_AboutClick();
    EXPECT_TRUE(MainForm->AboutPanel->isVisible());
    EXPECT_TRUE(CallsOf(os::DialogCall::Kind::kMessageBox).empty());
}

// GoogleTest prints the parameter through the stream operator, so a failing case is named by its
// description.
struct BadProgPathCase {
    const char* what;
    std::string progPath;  // relative to the test's folder unless empty
    friend std::ostream& operator<<(std::ostream& os, const BadProgPathCase& c) {
        return os << c.what;
    }
};

class FuncMenuBadProgPathTest : public FuncMenuTest,
                                public testing::WithParamInterface<BadProgPathCase> {};

TEST_P(FuncMenuBadProgPathTest, AboutShowsTheFileErrorAndHelpNothing) {
    const BadProgPathCase& c = GetParam();
    // This folder exists but holds no files, while the folder "gone" is never made, so a missing
    // file and a missing folder are both tried.
    std::filesystem::create_directories(temp_ / "empty");
    // An empty case stays empty and is not joined to the test's folder, which would turn it into
    // an existing path.
    const std::string progPath = c.progPath.empty() ? std::string() : temp_ / c.progPath;
    // An empty "ProgPath" is a path of its own: start with the real one and
    // empty the window's copy, as an empty stored value reads.
    StartProgram("c5a1", progPath.empty() ? ProgramDir() : progPath);
    if (progPath.empty())
        SettingsForm->ProgPath.clear();
    WaitForCameraStart();
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickRow(FuncPopMenu, 0);
    const auto boxes = CallsOf(os::DialogCall::Kind::kMessageBox);
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    // The expected path comes from the program's own function, so this checks which file the
    // message names, not how the path is put together.
    const std::string picture = TFuncPopMenu::AboutPicturePath(progPath);
    EXPECT_NE(boxes[0].text.find(picture), std::string::npos) << boxes[0].text;
    EXPECT_FALSE(MainForm->AboutPanel->isVisible());
    EXPECT_FALSE(FuncPopMenu->isVisible());

    // The message box from About has to go, or the check for no message after Help would find it.
    scripted_.ClearCalls();
    // The shell is made to answer that the file was not found, and the menu must pass over that
    // without a message.
    scripted_.QueueShellResult(os::SE_ERR_FNF);
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickRow(FuncPopMenu, 3);
    const auto shell = CallsOf(os::DialogCall::Kind::kShellExecute);
    ASSERT_EQ(shell.size(), 1u);
    EXPECT_EQ(shell[0].text, TFuncPopMenu::HelpFilePath(progPath, 1033));
    EXPECT_TRUE(CallsOf(os::DialogCall::Kind::kMessageBox).empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, FuncMenuBadProgPathTest,
                         testing::Values(BadProgPathCase{"empty", ""},
                                         BadProgPathCase{"missing folder", "gone"},
                                         BadProgPathCase{"folder without the files", "empty"}));

TEST_F(FuncMenuTest, HelpOpensTheFileOfTheProgramFolderAndLanguage) {
    UiLanguageId = 1031;
    // The folder's name has a space in it, and the path must reach the shell whole and without
    // quotes.
    StartProgram("c5a1", "/opt/Velmo Webcam");
    WaitForCameraStart();
    EXPECT_EQ(SettingsForm->ProgPath, "/opt/Velmo Webcam");
    MainForm->AboutPanel->show();
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickRow(FuncPopMenu, 3);
    const auto shell = CallsOf(os::DialogCall::Kind::kShellExecute);
    ASSERT_EQ(shell.size(), 1u);
    // The verb is compared with its case: lower case here, while the folder menu sends "Open".
    EXPECT_EQ(shell[0].caption, std::optional<std::string>("open"));
    EXPECT_EQ(shell[0].text, "/opt/Velmo Webcam/MUI/1031/help.chm");
    EXPECT_EQ(shell[0].parameters, "");
    EXPECT_FALSE(MainForm->AboutPanel->isVisible());
    EXPECT_FALSE(FuncPopMenu->isVisible());
}

// The desktop's associations of a test folder of its own.
class FuncMenuPlayerTest : public FuncMenuTest {
  protected:
    // The members are built before this body runs, so the folder exists and the variables are set
    // by the time the directories are made.
    FuncMenuPlayerTest() {
        for (const char* d : {"home", "config", "data/applications", "shared/mime"})
            std::filesystem::create_directories(xdg_ / d);
    }
    // Writes the default application for the video type and the desktop entry it names. Each
    // stream is a temporary that closes at the end of its statement, so the files are complete
    // before the menu reads them. A second call truncates both files and so replaces the
    // association.
    void Associate(const std::string& exec) {
        std::ofstream(xdg_ / "config/mimeapps.list")
            << "[Default Applications]\nvideo/x-ms-wmv=velmo-test-player.desktop\n";
        std::ofstream(xdg_ / "data/applications/velmo-test-player.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test Player\nExec=" << exec << "\n";
    }
    // Declared before the variables because their values are built from it. Destruction runs in
    // reverse, so the folder outlasts them.
    TempFolder xdg_;
    ScopedEnv home_{"HOME", xdg_ / "home"};
    ScopedEnv config_{"XDG_CONFIG_HOME", xdg_ / "config"};
    ScopedEnv dataHome_{"XDG_DATA_HOME", xdg_ / "data"};
    // Points the system-wide search at the test's folder as well, so that applications installed
    // on the machine cannot answer for the type.
    ScopedEnv dataDirs_{"XDG_DATA_DIRS", xdg_ / "shared"};
    // No desktop is named, since a named one would have its own association list looked up before
    // the plain mimeapps.list.
    ScopedEnv desktop_{"XDG_CURRENT_DESKTOP", std::nullopt};
};

TEST_F(FuncMenuPlayerTest, PlayerStartsTheAssociatedProgramWithoutAFile) {
    Associate("/usr/bin/env velmo-player --new-window %U");
    StartProgram();
    WaitForCameraStart();
    MainForm->AboutPanel->show();
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickRow(FuncPopMenu, 1);
    const auto started = CallsOf(os::DialogCall::Kind::kStartProgram);
    ASSERT_EQ(started.size(), 1u);
    // The command is split at its spaces, and %U, the place for files to open, is dropped because
    // there is no file to pass.
    EXPECT_EQ(started[0].argv,
              (std::vector<std::string>{"/usr/bin/env", "velmo-player", "--new-window"}));
    EXPECT_FALSE(MainForm->AboutPanel->isVisible());
    EXPECT_FALSE(FuncPopMenu->isVisible());
}

TEST_F(FuncMenuPlayerTest, NoAssociationOrAnOverlongOneStartsNothing) {
    // No association has been written yet, so the first click finds no player for the type.
    StartProgram();
    WaitForCameraStart();
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickRow(FuncPopMenu, 1);
    EXPECT_TRUE(CallsOf(os::DialogCall::Kind::kStartProgram).empty());

    // The command is 313 characters long: 13 for the program and its space, then 300 for the
    // argument.
    Associate("/usr/bin/env " + std::string(300, 'p'));
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickRow(FuncPopMenu, 1);
    EXPECT_TRUE(CallsOf(os::DialogCall::Kind::kStartProgram).empty());
    EXPECT_FALSE(FuncPopMenu->isVisible());
}

TEST_F(FuncMenuTest, SettingsShowsTheSettingsWindowAndTheMenuGoes) {
    StartProgram();
    WaitForCameraStart();
    ASSERT_NO_FATAL_FAILURE(Open());
    // The menu goes away when it loses the activation, so it has to be active before the click
    // hands that to the settings window.
    ASSERT_TRUE(QTest::qWaitFor([] { return FuncPopMenu->isActiveWindow(); }, 2000));
    ClickRow(FuncPopMenu, 2);
    EXPECT_TRUE(SettingsForm->isVisible());
    // Waited for, because the menu's hiding follows the change of active window and need not be
    // done when the click returns.
    EXPECT_TRUE(QTest::qWaitFor([] { return !FuncPopMenu->isVisible(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([] { return SettingsForm->isActiveWindow(); }, 2000));
}

TEST_F(FuncMenuTest, EnterRunsTheRowsAndSettingsOnlyWithACamera) {
    StartProgram();
    WaitForCameraStart();
    ASSERT_NO_FATAL_FAILURE(OpenWithKeyboard());
    EXPECT_EQ(QApplication::focusWidget(), FuncPopMenu->Button1);
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Down));
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Down));
    EXPECT_EQ(FuncPopMenu->HighlightedRow(), 2);
    // Without an open camera Enter on Settings does nothing.
    MainForm->CameraOpen = false;
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Return));
    EXPECT_FALSE(SettingsForm->isVisible());
    EXPECT_TRUE(FuncPopMenu->isVisible());
    // The refused Enter left the menu open on the same row, so only the flag differs for the
    // second try, and it is read at the key press.
    MainForm->CameraOpen = true;
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Return));
    EXPECT_TRUE(SettingsForm->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([] { return !FuncPopMenu->isVisible(); }, 2000));
    // Hidden again so that the settings window is out of the way before the menu is opened by
    // keyboard once more.
    SettingsForm->hide();

    ASSERT_NO_FATAL_FAILURE(OpenWithKeyboard());
    // Up from the first row wraps round to the last, so Enter then runs Help.
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Up));
    EXPECT_EQ(QApplication::focusWidget(), FuncPopMenu->Button4);
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Return));
    // Nothing has been cleared since the start, so the count also shows that the earlier rows made
    // no shell call.
    EXPECT_EQ(CallsOf(os::DialogCall::Kind::kShellExecute).size(), 1u);
    // Enter closes this menu, while the folder menu stays open after it.
    EXPECT_FALSE(FuncPopMenu->isVisible());

    ASSERT_NO_FATAL_FAILURE(OpenWithKeyboard());
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Return));  // About
    // Opening by keyboard hid the panel, so a single run of the toggle shows it.
    EXPECT_TRUE(MainForm->AboutPanel->isVisible());
    ASSERT_NO_FATAL_FAILURE(OpenWithKeyboard());
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Escape));
    EXPECT_FALSE(FuncPopMenu->isVisible());
}

TEST_F(FuncMenuTest, ADisabledSettingsRowNeitherHighlightsNorOpens) {
    StartProgram();
    WaitForCameraStart();
    // Disabled before the menu is opened, so the checks also show that opening it does not enable
    // the row again.
    FuncPopMenu->M_Settings->setEnabled(false);
    ASSERT_NO_FATAL_FAILURE(Open());
    HoverRow(FuncPopMenu, 2);
    // Only row 2 is ruled out; which row keeps the highlight is left open.
    EXPECT_NE(FuncPopMenu->HighlightedRow(), 2);
    ClickRow(FuncPopMenu, 2);
    EXPECT_FALSE(SettingsForm->isVisible());
}

// ---- width rules by language ---------------------------------------------------

enum class Widen { kNone, kAbout, kSettings, kPlayer };

// The second field names the row whose caption sets the menu's width, with kNone for the fixed
// width. The numbers after it are the review buttons' expected geometry.
struct WidthCase {
    int language;
    Widen from;
    int previewWidth, saveLeft, saveWidth, deleteWidth;  // 0: unchanged
    friend std::ostream& operator<<(std::ostream& os, const WidthCase& c) {
        return os << "language " << c.language;
    }
};

class FuncMenuWidthTest : public FuncMenuTest, public testing::WithParamInterface<WidthCase> {};

TEST_P(FuncMenuWidthTest, MenuRowsAndReviewButtonsFollowTheLanguage) {
    const WidthCase& c = GetParam();
    UiLanguageId = c.language;
    // The review buttons as the main window makes them.
    const QRect preview(189, 4, 81, 33), save(280, 4, 81, 33), del(372, 4, 81, 33);
    StartProgram();
    TFuncPopMenu* menu = FuncPopMenu;
    EXPECT_EQ(menu->height(), 81);
    // This is the place before any opening. Its left of 526 differs from both offsets used later,
    // 524 by keyboard and 542 by mouse.
    EXPECT_EQ(menu->pos(), MainForm->pos() + QPoint(526, 44));
    int rowWidth = 77;
    int menuWidth = 79;
    if (c.from != Widen::kNone) {
        TMenuLabel* base = c.from == Widen::kAbout      ? menu->M_About
                           : c.from == Widen::kSettings ? menu->M_Settings
                                                        : menu->M_Player;
        // A caption of 100 pixels gives rows of 104 and a menu of 106 when it is the player's, but
        // 102 and 104 when it is About's or Settings'.
        const int by = c.from == Widen::kPlayer ? 4 : 2;
        rowWidth = base->CaptionWidth() + by;
        menuWidth = base->CaptionWidth() + by + 2;
    }
    EXPECT_EQ(menu->width(), menuWidth);
    for (TMenuLabel* row : menu->Rows()) {
        EXPECT_EQ(row->width(), rowWidth) << row->objectName().toStdString();
        EXPECT_EQ(row->height(), 17);
    }
    TMainForm* m = MainForm;
    // A zero falls back to the geometry above. For 1032 the preview button must be 91 wide and the
    // save button must start at 285, while the save and delete buttons stay 81 wide.
    EXPECT_EQ(m->PreviewBtn->width(), c.previewWidth ? c.previewWidth : preview.width());
    EXPECT_EQ(m->SaveBtn->x(), c.saveLeft ? c.saveLeft : save.x());
    EXPECT_EQ(m->SaveBtn->width(), c.saveWidth ? c.saveWidth : save.width());
    EXPECT_EQ(m->DeleteBtn->width(), c.deleteWidth ? c.deleteWidth : del.width());
}

// The menu and the review buttons change independently: 1031 widens only the menu, 1044 changes
// only the buttons, and 1046 does both.
INSTANTIATE_TEST_SUITE_P(Languages, FuncMenuWidthTest,
                         testing::Values(WidthCase{1033, Widen::kNone, 0, 0, 0, 0},
                                         WidthCase{2052, Widen::kNone, 0, 0, 0, 0},
                                         WidthCase{1041, Widen::kAbout, 0, 0, 0, 0},
                                         WidthCase{1040, Widen::kAbout, 0, 0, 0, 0},
                                         WidthCase{1031, Widen::kSettings, 0, 0, 0, 0},
                                         WidthCase{1034, Widen::kSettings, 0, 0, 0, 0},
                                         WidthCase{2070, Widen::kSettings, 0, 0, 0, 0},
                                         WidthCase{1032, Widen::kPlayer, 91, 285, 0, 0},
                                         WidthCase{1049, Widen::kPlayer, 160, 298, 72, 63},
                                         WidthCase{1044, Widen::kNone, 115, 290, 75, 75},
                                         WidthCase{1046, Widen::kSettings, 100, 295, 74, 75}));

}  // namespace
}  // namespace velmo::app::test
