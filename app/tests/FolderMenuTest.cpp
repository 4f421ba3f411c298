// The folder menu with the real windows and a person's mouse and keys: the
// shell's "Open" on the row's folder with the save dialog's folder as the
// working folder, a vanished folder answered by message 8 and the folder
// dialog, Enter without the check, Escape, hovering and the geometry.
#include "FolderMenu.h"
#include "MenuTestSupport.h"
#include "Message.h"

namespace velmo::app::test {
namespace {

// Opens the folder menu from its button, picks a row by mouse or keyboard and reads from scripted_
// which dialog or shell calls followed. Rows 0, 1 and 2 are picture, video and sound, and the same
// number selects the path box and the save dialog that a call is compared with. A mouse click
// checks that the folder exists and closes the menu, while Enter skips the check and leaves it
// open. Tests that pick a row start the program and wait for the camera start first.
class FolderMenuTest : public MenuTest {
  protected:
    // A failed assertion here leaves only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop before they click in a hidden menu.
    void Open() {
        ReleaseOn(MainForm->BTN_Folder);
        ASSERT_TRUE(FolderPopMenu->isVisible());
    }
    const TSaveDialog& DialogOf(int row) const {
        return row == 0   ? MainForm->SavePictureDialog
               : row == 1 ? MainForm->SaveVideoDialog
                          : MainForm->SaveAudioDialog;
    }
    QLineEdit* BoxOf(int row) const {
        return row == 0   ? SettingsForm->PhotoPath
               : row == 1 ? SettingsForm->VideoPath
                          : SettingsForm->AudioPath;
    }
};

TEST_F(FolderMenuTest, GeometryAndRows) {
    StartProgram();
    EXPECT_EQ(FolderPopMenu->size(), QSize(79, 63));
    // Before its first opening the menu sits at the keyboard offset; opening it by mouse, further
    // down, moves it to the button's own left edge.
    EXPECT_EQ(FolderPopMenu->pos(), MainForm->pos() + QPoint(467, 44));
    const char* captions[] = {"  Picture", "  Video", "  Sound"};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(FolderPopMenu->Rows()[row]->size(), QSize(77, 17));
        EXPECT_EQ(FolderPopMenu->Rows()[row]->Caption(), captions[row]);
        // The buttons lie beyond the right edge, where they can hold the keyboard focus without
        // being seen.
        EXPECT_GE(FolderPopMenu->Buttons()[row]->x(), FolderPopMenu->width());
    }
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(FolderPopMenu->pos(), MainForm->pos() + QPoint(MainForm->BTN_Folder->x(), 44));
}

TEST_F(FolderMenuTest, RussianWidthsFollowThePictureRow) {
    // Set before the start, so that the language is in force when the menu is laid out.
    UiLanguageId = 1049;
    StartProgram();
    const int w = FolderPopMenu->M_Picture->CaptionWidth();
    // A caption 90 pixels wide gives rows of 94 and a menu of 96, which keeps the menu 2 wider
    // than its rows, as with 79 and 77.
    EXPECT_EQ(FolderPopMenu->width(), w + 6);
    for (TMenuLabel* row : FolderPopMenu->Rows())
        EXPECT_EQ(row->width(), w + 4);
}

TEST_F(FolderMenuTest, EachRowOpensItsFolderInTheShell) {
    StartProgram();
    WaitForCameraStart();
    for (int row = 0; row < 3; ++row) {
        // Cleared in each round, so that the count of one below belongs to this row alone.
        scripted_.ClearCalls();
        // Opening this menu by mouse leaves About alone, so the row's click has to hide it.
        MainForm->AboutPanel->show();
        ASSERT_NO_FATAL_FAILURE(Open());
        ClickRow(FolderPopMenu, row);
        EXPECT_FALSE(FolderPopMenu->isVisible());
        EXPECT_FALSE(MainForm->AboutPanel->isVisible());
        const auto shell = CallsOf(os::DialogCall::Kind::kShellExecute);
        ASSERT_EQ(shell.size(), 1u) << row;
        EXPECT_EQ(shell[0].caption, std::optional<std::string>("Open"));
        EXPECT_EQ(shell[0].text, BoxOf(row)->text().toStdString());
        EXPECT_EQ(shell[0].parameters, "");
        EXPECT_EQ(shell[0].directory, DialogOf(row).InitialDir.toStdString());
        EXPECT_TRUE(CallsOf(os::DialogCall::Kind::kMessageBox).empty());
    }
    // The loop compares the call with the program's own path box; this ties the box to the test's
    // folder.
    EXPECT_EQ(SettingsForm->PhotoPath->text().toStdString(), temp_ / "photos");
}

TEST_F(FolderMenuTest, AVanishedFolderGivesMessage8ThenTheFolderDialog) {
    StartProgram();
    WaitForCameraStart();
    // Removed only after the start, so that the click and not the start meets the missing folder.
    std::filesystem::remove_all(temp_ / "videos");
    const std::string chosen = temp_ / "photos";
    // Queued before the click, because the folder dialog is asked for and answered while the click
    // is handled.
    scripted_.QueueFolderAnswer(chosen);
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickRow(FolderPopMenu, 1);
    const auto calls = scripted_.Calls();
    // The count must hold before the two calls are indexed, and their order matters: the message
    // comes first, then the dialog.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, os::DialogCall::Kind::kMessageBox);
    EXPECT_EQ(calls[0].text, "Folder does not exist. Please select another folder.");
    EXPECT_EQ(calls[0].caption, std::optional<std::string>("Error"));
    EXPECT_EQ(calls[1].kind, os::DialogCall::Kind::kBrowseFolder);
    EXPECT_EQ(calls[1].folder.caption, "Select File Folder");
    // The chosen folder is in the path box; the store keeps the old one
    // until Apply.
    EXPECT_EQ(SettingsForm->VideoPath->text().toStdString(), chosen);
    EXPECT_FALSE(FolderPopMenu->isVisible());
    EXPECT_TRUE(CallsOf(os::DialogCall::Kind::kShellExecute).empty());
}

TEST_F(FolderMenuTest, EnterOpensWithoutTheCheckAndKeepsTheMenu) {
    StartProgram();
    WaitForCameraStart();
    std::filesystem::remove_all(temp_ / "sounds");
    MainForm->BTN_FolderKeyUp(13);
    // Keys go to the focus widget of the active window, and activation arrives through the event
    // loop, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([] { return FolderPopMenu->isActiveWindow(); }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), FolderPopMenu->Button1);
    EXPECT_EQ(FolderPopMenu->HighlightedRow(), 0);
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Down));
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Down));
    EXPECT_EQ(FolderPopMenu->HighlightedRow(), 2);
    MainForm->AboutPanel->show();
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Return));
    // The missing folder goes to the shell as it is, without a message.
    const auto shell = CallsOf(os::DialogCall::Kind::kShellExecute);
    ASSERT_EQ(shell.size(), 1u);
    EXPECT_EQ(shell[0].text, temp_ / "sounds");
    EXPECT_TRUE(CallsOf(os::DialogCall::Kind::kMessageBox).empty());
    EXPECT_TRUE(FolderPopMenu->isVisible());
    EXPECT_FALSE(MainForm->AboutPanel->isVisible());
}

TEST_F(FolderMenuTest, EscapeHidesWithoutOpeningAnything) {
    StartProgram();
    WaitForCameraStart();
    MainForm->BTN_FolderKeyUp(32);
    ASSERT_TRUE(QTest::qWaitFor([] { return FolderPopMenu->isActiveWindow(); }, 2000));
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Escape));
    EXPECT_FALSE(FolderPopMenu->isVisible());
    // Calls holds every kind, so this rules out a message or a folder dialog as well as a shell
    // call.
    EXPECT_TRUE(scripted_.Calls().empty());
}

TEST_F(FolderMenuTest, HoverColoursARowAndLeavesTheFocus) {
    StartProgram();
    WaitForCameraStart();
    MainForm->BTN_FolderKeyUp(13);
    ASSERT_TRUE(QTest::qWaitFor([] { return FolderPopMenu->isActiveWindow(); }, 2000));
    HoverRow(FolderPopMenu, 2);
    EXPECT_EQ(FolderPopMenu->HighlightedRow(), 2);
    EXPECT_EQ(FolderPopMenu->Rows()[2]->Color(), kMenuHighlightColor);
    EXPECT_EQ(FolderPopMenu->Rows()[0]->Color(), kMenuRowColor);
    // The highlight has moved to row 2 while the focus stays on the first row's button, so the two
    // can differ.
    EXPECT_EQ(QApplication::focusWidget(), FolderPopMenu->Button1);
    // Turning to the main window hides the menu.
    MainForm->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([] { return !FolderPopMenu->isVisible(); }, 2000));
}

}  // namespace
}  // namespace velmo::app::test
