// TFolderPopMenu: the folder rows, the existence check and the shell's
// "Open".
#include "FolderMenu.h"

#include "CaptureSettings.h"
#include "Forms.h"
#include "Main.h"
#include "Message.h"
#include "Settings.h"

#include <os/Dialogs.h>
#include <os/Files.h>
#include <os/Shell.h>

namespace velmo::app {

namespace {

constexpr int kLeftOffset = 467;
constexpr int kTopOffset = 44;
constexpr int kWidth = 79;
constexpr int kHeight = 63;

}  // namespace

TFolderPopMenu::TFolderPopMenu(QWidget* parent) : TPopMenu("TFolderPopMenu", parent) {
    M_Picture = AddRow("M_Picture", "Button1");
    M_Video = AddRow("M_Video", "Button2");
    M_Sound = AddRow("M_Sound", "Button3");
    Button1 = Buttons()[0];
    Button2 = Buttons()[1];
    Button3 = Buttons()[2];
    for (TMenuLabel* row : Rows())
        row->OnClick = [this](TMenuLabel* sender) { M_PictureClick(sender); };

    if (MainForm)
        move(MainForm->x() + kLeftOffset, MainForm->y() + kTopOffset);
    if (UiLanguageId == 1049) {
        // The longer captions of this language: the window follows the first
        // row's own width, the rows follow the widened first row.
        const int pictureWidth = M_Picture->CaptionWidth();
        LayoutRows(pictureWidth + 6, kHeight, pictureWidth + 4);
    } else {
        LayoutRows(kWidth, kHeight, kLabelWidth);
    }
}

std::string TFolderPopMenu::RowFolder(int tag) {
    const CaptureChoices& choices = CaptureModel().Choices();
    return tag == 0   ? choices.picFilePath
           : tag == 1 ? choices.videoFilePath
                      : choices.audioFilePath;
}

void TFolderPopMenu::OpenRowFolder(int tag) {
    std::string workingFolder;
    if (MainForm) {
        const TSaveDialog& dialog = tag == 0   ? MainForm->SavePictureDialog
                                    : tag == 1 ? MainForm->SaveVideoDialog
                                               : MainForm->SaveAudioDialog;
        workingFolder = dialog.InitialDir.toStdString();
    }
    // A failure of the shell is not reported.
    os::CurrentDialogs().ShellExecute("Open", RowFolder(tag), "", workingFolder, os::SW_SHOWNORMAL);
}

void TFolderPopMenu::M_PictureClick(TMenuLabel* sender) {
    const int tag = sender->Tag();
    if (!os::DirectoryExists(RowFolder(tag))) {
        ShowMainMessage(8);
        // The row's Browse button lets the user pick another folder into the
        // path box; Apply stores it.
        if (SettingsForm) {
            if (tag == 0)
                SettingsForm->BTN_Photo_BrowseClick();
            else if (tag == 1)
                SettingsForm->BTN_Video_BrowseClick();
            else
                SettingsForm->BTN_Audio_BrowseClick();
        }
    } else {
        OpenRowFolder(tag);
    }
    hide();
    if (MainForm)
        MainForm->AboutPanel->hide();
}

void TFolderPopMenu::Button1KeyUp(int tag, int key) {
    // Enter opens the folder directly, leaving a missing one to the shell;
    // the menu stays until the file manager takes the activation.
    if (key == 13)
        OpenRowFolder(tag);
    else if (key == 27)
        hide();
    if (MainForm)
        MainForm->AboutPanel->hide();
}

}  // namespace velmo::app
