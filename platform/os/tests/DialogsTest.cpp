// The scripted dialogs, the current-service switch and the filter parser.
#include "os/Dialogs.h"

#include <gtest/gtest.h>

#include "os/Shell.h"

namespace velmo::os {
namespace {

// Drives the dialog services without a person: a scripted service hands out queued answers by kind
// of dialog and records each call, with its arguments, in one common list. Tests queue the answers
// first, make the calls, then read the list, where the position shows the order across kinds. When
// a queue runs out, file, folder and choice dialogs answer as cancelled, while sounds, shell calls
// and message boxes report success. The current service is process-wide, so a test that replaces
// it must put it back. The filter parser needs none of this state.
TEST(DialogsTest, ScriptedAnswersComeInOrderThenDefaults) {
    ScriptedDialogs dialogs;
    dialogs.QueueSaveAnswer(std::string("/home/u/Pictures/a.jpg"));
    dialogs.QueueSaveAnswer(std::nullopt);
    dialogs.QueueFolderAnswer(std::string("/media/videos"));
    dialogs.QueueSoundResult(false);
    dialogs.QueueShellResult(SE_ERR_FNF);

    SaveDialogRequest save;
    save.title = "Save Picture";
    save.initialDir = "/home/u/Pictures";
    save.filter = "JPEG Image Files (*.jpg)|*.jpg;*.jpeg";
    save.defaultExtension = ".jpg";
    EXPECT_EQ(dialogs.SaveFile(save), std::optional<std::string>("/home/u/Pictures/a.jpg"));
    EXPECT_EQ(dialogs.SaveFile(save), std::nullopt);
    EXPECT_EQ(dialogs.SaveFile(save), std::nullopt);  // nothing queued: cancelled
    EXPECT_EQ(dialogs.BrowseFolder({nullptr, "Select File Folder", "C:", true}),
              std::optional<std::string>("/media/videos"));
    EXPECT_EQ(dialogs.BrowseFolder({}), std::nullopt);
    // The one queued failure is used up here, so the next call falls back to success.
    EXPECT_FALSE(dialogs.PlayShotSound("ShotSound.wav"));
    EXPECT_TRUE(dialogs.PlayShotSound("ShotSound.wav"));
    EXPECT_EQ(dialogs.ShellExecute("open", "/x/help.chm", "", "", SW_SHOWNORMAL), SE_ERR_FNF);
    EXPECT_EQ(dialogs.ShellExecute("open", "/x", "", "", SW_SHOWNORMAL), kShellExecuteOk);
    EXPECT_EQ(dialogs.MessageBox(nullptr, "File saved!", std::string("Error")), IDOK);
    EXPECT_EQ(dialogs.StartProgram({"/usr/bin/player"}), 0u);

    const std::vector<DialogCall> calls = dialogs.Calls();
    // Three saves, two folders, two sounds, two shell calls, a message box and a program start
    // make eleven, so the kinds begin at 0, 3, 5, 7, 9 and 10.
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[0].kind, DialogCall::Kind::kSaveFile);
    EXPECT_EQ(calls[0].save.title, "Save Picture");
    EXPECT_EQ(calls[0].save.initialDir, "/home/u/Pictures");
    EXPECT_EQ(calls[3].kind, DialogCall::Kind::kBrowseFolder);
    EXPECT_EQ(calls[3].folder.caption, "Select File Folder");
    EXPECT_EQ(calls[5].kind, DialogCall::Kind::kPlayShotSound);
    // A shell call is recorded with its verb as the caption and its file as the text.
    EXPECT_EQ(calls[7].caption, std::optional<std::string>("open"));
    EXPECT_EQ(calls[7].text, "/x/help.chm");
    EXPECT_EQ(calls[9].kind, DialogCall::Kind::kMessageBox);
    EXPECT_EQ(calls[9].text, "File saved!");
    EXPECT_EQ(calls[10].kind, DialogCall::Kind::kStartProgram);
    EXPECT_EQ(calls[10].argv, std::vector<std::string>{"/usr/bin/player"});
    dialogs.ClearCalls();
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST(DialogsTest, MessageBoxWithoutCaptionIsRecordedAsSuch) {
    ScriptedDialogs dialogs;
    // 0 differs from the default IDOK, so the result must come from the queue.
    dialogs.QueueMessageBoxResult(0);
    EXPECT_EQ(dialogs.MessageBox(nullptr, "Stream write error", std::nullopt), 0);
    // No caption stays distinct from an empty one, which is recorded as a present, empty string.
    EXPECT_FALSE(dialogs.Calls()[0].caption.has_value());
}

// What a console disconnect does to a scripted save dialog: the dialog that
// is open while its action runs answers nothing, the next one answers again.
TEST(DialogsTest, ScriptedSaveDialogCancelledWhileOpen) {
    ScriptedDialogs dialogs;
    // Nothing is open yet, so the count is 0, but the call is still recorded and takes index 0.
    EXPECT_EQ(dialogs.CancelOpenFileDialogs(), 0);
    dialogs.QueueSaveAnswer(std::string("/v/a.avi"));
    dialogs.QueueSaveAnswer(std::string("/v/b.avi"));
    int open = -1;
    // The action runs inside SaveFile and calls back into the same object, so the service must
    // allow a nested call at that point.
    dialogs.SetWhileSaveDialogOpen([&] { open = dialogs.CancelOpenFileDialogs(); });
    // The cancelled dialog still uses up its queued answer: a.avi is dropped, and the next call
    // gets b.avi.
    EXPECT_EQ(dialogs.SaveFile({}), std::nullopt);
    EXPECT_EQ(open, 1);
    // An empty function removes the action; otherwise the second dialog would be cancelled as
    // well.
    dialogs.SetWhileSaveDialogOpen({});
    EXPECT_EQ(dialogs.SaveFile({}), std::optional<std::string>("/v/b.avi"));
    const std::vector<DialogCall> calls = dialogs.Calls();
    // Cancel, save, nested cancel, save. A save is recorded before its action runs, which is why
    // it precedes the cancel it causes.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].kind, DialogCall::Kind::kSaveFile);
    EXPECT_EQ(calls[2].kind, DialogCall::Kind::kCancelFileDialogs);
}

TEST(DialogsTest, CurrentServiceIsReplaceableAndRestored) {
    // Kept as an address, since the checks below are about which object is current.
    DialogService* headless = &CurrentDialogs();
    ScriptedDialogs scripted;
    {
        ScopedDialogs scope(scripted);
        CurrentDialogs().MessageBox(nullptr, "x", std::nullopt);
    }
    // The call made through CurrentDialogs() landed in the scripted service.
    EXPECT_EQ(scripted.Calls().size(), 1u);
    EXPECT_EQ(&CurrentDialogs(), headless);
    SetCurrentDialogs(&scripted);
    EXPECT_EQ(&CurrentDialogs(), &scripted);
    // Null selects the headless service again, so there is still a current service afterwards.
    SetCurrentDialogs(nullptr);
    EXPECT_EQ(&CurrentDialogs(), headless);
    // The headless service cancels what needs a person.
    EXPECT_EQ(CurrentDialogs().SaveFile({}), std::nullopt);
    EXPECT_EQ(CurrentDialogs().BrowseFolder({}), std::nullopt);
    EXPECT_EQ(CurrentDialogs().ChooseItem({nullptr, "", 0, 0, {"a", "b"}, 1}), std::nullopt);
}

// The choice dialog is recorded with the whole request; its answers come in
// order, then a cancel.
TEST(DialogsTest, ScriptedChoiceRecordsTheListAndAnswersInOrder) {
    ScriptedDialogs dialogs;
    dialogs.QueueChoiceAnswer(2);
    dialogs.QueueChoiceAnswer(std::nullopt);
    const ChoiceDialogRequest request{nullptr, "", 30, 30, {"640 x 480", "320 x 240", "160 x 120"},
                                      0};
    EXPECT_EQ(dialogs.ChooseItem(request), std::optional<int>(2));
    EXPECT_EQ(dialogs.ChooseItem(request), std::nullopt);
    EXPECT_EQ(dialogs.ChooseItem(request), std::nullopt);  // nothing queued: cancelled
    const std::vector<DialogCall> calls = dialogs.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, DialogCall::Kind::kChooseItem);
    // The recorded request is compared in full text, so changed or reordered items would show.
    EXPECT_EQ(calls[0].choice.items, request.items);
    EXPECT_EQ(calls[0].choice.x, 30);
    EXPECT_EQ(calls[0].choice.y, 30);
    EXPECT_EQ(calls[0].caption, std::optional<std::string>(""));
}

// A filter alternates labels and pattern lists, split at "|"; each list is split again at ";".
TEST(DialogsTest, WindowsFiltersParse) {
    using Filters = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ(ParseWindowsFilter("JPEG Image Files (*.jpg)|*.jpg;*.jpeg"),
              (Filters{{"JPEG Image Files (*.jpg)", {"*.jpg", "*.jpeg"}}}));
    EXPECT_EQ(ParseWindowsFilter("Video File (*.avi)|*.avi|All|*.*"),
              (Filters{{"Video File (*.avi)", {"*.avi"}}, {"All", {"*.*"}}}));
    // The spaces around *.b are trimmed, the empty piece after the last ";" is dropped, and a
    // label with no pattern list gives no entry.
    EXPECT_EQ(ParseWindowsFilter("A|*.a; *.b ;|Dangling"), (Filters{{"A", {"*.a", "*.b"}}}));
    EXPECT_EQ(ParseWindowsFilter(""), Filters{});
    // A label followed by an empty list is dropped too, so each entry in these results has at
    // least one pattern.
    EXPECT_EQ(ParseWindowsFilter("NoPatterns|"), Filters{});
}

}  // namespace
}  // namespace velmo::os
