// TFolderPopMenu: the popup below the main window's folder button that opens
// the photo, video or sound folder of the settings window in the desktop's
// file manager. A folder that has gone away is reported (message 8) and the
// settings window's folder dialog offered instead.
#pragma once

#include "PopMenu.h"

#include <string>

namespace velmo::app {

class TFolderPopMenu : public TPopMenu {
  public:
    explicit TFolderPopMenu(QWidget* parent = nullptr);

    // Rows: Tag 0 photos, 1 video, 2 sound.
    TMenuLabel* M_Picture = nullptr;
    TMenuLabel* M_Video = nullptr;
    TMenuLabel* M_Sound = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;

    // The folder of row tag as the settings window's path box holds it.
    static std::string RowFolder(int tag);
    // Asks the shell to open the folder of row tag, with the matching save
    // dialog's folder as the working folder.
    static void OpenRowFolder(int tag);

    // Event handlers named by the form.
    void M_PictureClick(TMenuLabel* sender);
    void Button1KeyUp(int tag, int key) override;
};

}  // namespace velmo::app
