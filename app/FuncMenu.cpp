// TFuncPopMenu: About, Player, Settings and Help, and the width rules of the
// interface languages.
#include "FuncMenu.h"

#include "Forms.h"
#include "Main.h"
#include "Settings.h"

#include <os/Dialogs.h>
#include <os/LanguageModule.h>
#include <os/Paths.h>
#include <os/Shell.h>

#include <QImage>

namespace velmo::app {

namespace {

constexpr int kLeftOffset = 526;
constexpr int kTopOffset = 44;
constexpr int kWidth = 79;
constexpr int kHeight = 81;
// The query for the associated program fills a buffer of this many
// characters.
constexpr std::size_t kPlayerCommandLimit = 256;

// Shows the class library's file error for a picture that cannot be read,
// as the application's default handler does.
void ShowFileError(const std::string& path) {
    const QString text =
        os::ResourceText("Message", "CannotOpenFile").arg(QString::fromStdString(path));
    os::CurrentDialogs().MessageBox(MainForm, text.toStdString(), std::string("Velmo Webcam"));
}

std::string ProgPath() {
    return SettingsForm ? SettingsForm->ProgPath : std::string();
}

}  // namespace

TFuncPopMenu::TFuncPopMenu(QWidget* parent) : TPopMenu("TFuncPopMenu", parent) {
    M_About = AddRow("M_About", "Button1");
    M_Player = AddRow("M_Player", "Button2");
    M_Settings = AddRow("M_Settings", "Button3");
    M_Help = AddRow("M_Help", "Button4");
    Button1 = Buttons()[0];
    Button2 = Buttons()[1];
    Button3 = Buttons()[2];
    Button4 = Buttons()[3];
    M_About->OnClick = [this](TMenuLabel*) { M_AboutClick(); };
    M_Player->OnClick = [this](TMenuLabel*) { M_PlayerClick(); };
    M_Settings->OnClick = [this](TMenuLabel*) { M_SettingsClick(); };
    M_Help->OnClick = [this](TMenuLabel*) { M_HelpClick(); };

    if (MainForm)
        move(MainForm->x() + kLeftOffset, MainForm->y() + kTopOffset);
    ApplyLanguageWidths();
}

void TFuncPopMenu::ApplyLanguageWidths() {
    // The rule widens one row by its translated caption: the menu is that
    // row's new width plus two, the other rows take its width.
    const auto widenFrom = [this](TMenuLabel* row, int by) {
        const int w = row->CaptionWidth() + by;
        LayoutRows(w + 2, kHeight, w);
    };
    switch (UiLanguageId) {
        case 1041:
        case 1040:
            widenFrom(M_About, 2);
            break;
        case 1031:
        case 1034:
        case 2070:
        case 1046:
            widenFrom(M_Settings, 2);
            break;
        case 1032:
        case 1049:
            widenFrom(M_Player, 4);
            break;
        default:
            LayoutRows(kWidth, kHeight, kLabelWidth);
            break;
    }
    if (!MainForm)
        return;
    // The review buttons of the main window make room for their captions.
    TMainForm* m = MainForm;
    switch (UiLanguageId) {
        case 1032:
            m->PreviewBtn->resize(91, m->PreviewBtn->height());
            m->SaveBtn->move(285, m->SaveBtn->y());
            break;
        case 1049:
            m->PreviewBtn->resize(160, m->PreviewBtn->height());
            m->SaveBtn->setGeometry(298, m->SaveBtn->y(), 72, m->SaveBtn->height());
            m->DeleteBtn->resize(63, m->DeleteBtn->height());
            break;
        case 1044:
            m->PreviewBtn->resize(115, m->PreviewBtn->height());
            m->SaveBtn->setGeometry(290, m->SaveBtn->y(), 75, m->SaveBtn->height());
            m->DeleteBtn->resize(75, m->DeleteBtn->height());
            break;
        case 1046:
            m->PreviewBtn->resize(100, m->PreviewBtn->height());
            m->SaveBtn->setGeometry(295, m->SaveBtn->y(), 74, m->SaveBtn->height());
            m->DeleteBtn->resize(75, m->DeleteBtn->height());
            break;
        default:
            break;
    }
}

std::string TFuncPopMenu::AboutPicturePath(const std::string& progPath) {
    return os::FormatPath("%s\\BmpImage\\About.bmp", {progPath});
}

std::string TFuncPopMenu::HelpFilePath(const std::string& progPath, int languageId) {
    return os::FormatPath("%s\\MUI\\%d\\help.chm", {progPath, std::to_string(languageId)});
}

std::vector<std::string> TFuncPopMenu::PlayerCommand() {
    std::vector<std::string> argv = os::AssocQueryCommand(".wmv", "open");
    std::size_t length = 0;
    for (const std::string& a : argv)
        length += a.size() + 1;
    if (length > kPlayerCommandLimit)
        return {};
    return argv;
}

void TFuncPopMenu::M_AboutClick() {
    hide();
    if (!MainForm)
        return;
    const std::string path = AboutPicturePath(ProgPath());
    QImage picture;
    if (!picture.load(QString::fromStdString(path))) {
        // The file error ends the handler: the panel stays as it was.
        ShowFileError(path);
        return;
    }
    MainForm->AboutImage->SetPicture(picture);
    MainForm->AboutPanel->setVisible(!MainForm->AboutPanel->isVisible());
    if (MainForm->AboutPanel->isVisible())
        MainForm->AboutPanel->raise();
}

void TFuncPopMenu::M_PlayerClick() {
    hide();
    // No program for the extension: nothing starts. Failures are not
    // reported.
    const std::vector<std::string> argv = PlayerCommand();
    if (!argv.empty())
        os::CurrentDialogs().StartProgram(argv);
    if (MainForm)
        MainForm->AboutPanel->hide();
}

void TFuncPopMenu::M_SettingsClick() {
    if (SettingsForm) {
        SettingsForm->show();
        SettingsForm->raise();
        SettingsForm->activateWindow();
    }
    if (MainForm)
        MainForm->AboutPanel->hide();
}

void TFuncPopMenu::M_HelpClick() {
    hide();
    // A missing help file is left to the shell, which reports nothing.
    os::CurrentDialogs().ShellExecute("open", HelpFilePath(ProgPath(), UiLanguageId), "", "",
                                      os::SW_SHOWNORMAL);
    if (MainForm)
        MainForm->AboutPanel->hide();
}

void TFuncPopMenu::Button1KeyUp(int tag, int key) {
    if (key == 13) {
        switch (tag) {
            case 0:
                M_AboutClick();
                break;
            case 1:
                M_PlayerClick();
                break;
            case 2:
                if (MainForm && MainForm->CameraOpen)
                    M_SettingsClick();
                break;
            default:
                M_HelpClick();
                break;
        }
    } else if (key == 27) {
        hide();
    }
}

}  // namespace velmo::app
