// TFuncPopMenu: the popup below the main window's menu button with About
// (the About picture over the preview, toggled), Player (the desktop's
// program for ".wmv" files), Settings (the settings window) and Help (the
// help file of the interface language). Its construction also fits its rows
// and the main window's review buttons to the interface language's texts.
#pragma once

#include "PopMenu.h"

#include <string>

namespace velmo::app {

class TFuncPopMenu : public TPopMenu {
  public:
    explicit TFuncPopMenu(QWidget* parent = nullptr);

    TMenuLabel* M_About = nullptr;
    TMenuLabel* M_Player = nullptr;
    TMenuLabel* M_Settings = nullptr;
    TMenuLabel* M_Help = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;

    // The About picture and the help file of a program folder and language.
    static std::string AboutPicturePath(const std::string& progPath);
    static std::string HelpFilePath(const std::string& progPath, int languageId);
    // The program the desktop starts for ".wmv" files with the verb
    // "open"; empty when none is associated or its command is longer than
    // the 256 characters the query takes.
    static std::vector<std::string> PlayerCommand();

    // Event handlers named by the form.
    void M_AboutClick();
    void M_PlayerClick();
    void M_SettingsClick();
    void M_HelpClick();
    void Button1KeyUp(int tag, int key) override;

  private:
    // The width rules of the interface languages (menu, rows, and the main
    // window's review buttons).
    void ApplyLanguageWidths();
};

}  // namespace velmo::app
