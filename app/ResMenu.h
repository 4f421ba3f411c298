// TResPopMenu: the popup below the main window's size button that lists the
// capture sizes. Choosing one changes the capture format, resizes and
// centres the preview, restarts the capture and, when chosen with the mouse,
// stores the choice. The size change itself (ApplyResolution,
// ChangeResolution, PositionPreview) is also used by the settings window and
// works before this window exists: it keeps no state of the window.
//
// Its construction starts the camera for the first time in a run.
#pragma once

#include "PopMenu.h"

#include <array>

namespace velmo::app {

// Raised while a size change chosen in this menu with the mouse is under
// way; lowered by the reload after the restart it caused, or at once when
// the size did not change.
extern bool ResolutionChanging;

class TResPopMenu : public TPopMenu {
  public:
    explicit TResPopMenu(QWidget* parent = nullptr);

    // Rows by Tag (the size index).
    TMenuLabel* M_160x120 = nullptr;
    TMenuLabel* M_176x144 = nullptr;
    TMenuLabel* M_320x240 = nullptr;
    TMenuLabel* M_352x288 = nullptr;
    TMenuLabel* M_640x480 = nullptr;
    TMenuLabel* M_800x600 = nullptr;
    TMenuLabel* M_1280x960 = nullptr;
    TMenuLabel* M_1600x1200 = nullptr;
    // The hidden keyboard buttons, Tags 0 to 7.
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button8 = nullptr;

    // Gives button n the focus and colours row n highlighted, every other
    // row normal. An n outside the rows (no size chosen) colours them all
    // normal and moves no focus.
    void HighlightRow(int n);

    // Disables the size button and the settings window's two size lists,
    // then changes the size to index n.
    static void ApplyResolution(int n);
    // The size change: the size lists, the night-mode lock, the size
    // button, the capture format, the preview size and the restart (in photo
    // mode), then the preview's place. An n outside the size list changes
    // nothing and gives the size controls back.
    static void ChangeResolution(int n);
    // Places the capture component (and the picture panel unless a review
    // waits) for the size of the capture format: sizes from 640 wide fill
    // the picture area, smaller ones are centred in it. Hides the review
    // bar.
    static void PositionPreview();

    // Event handlers named by the form.
    void FormShow() override;
    void M_160x120MouseUp(TMenuLabel* sender, Qt::MouseButton button);
    void Button1KeyUp(int tag, int key) override;

  protected:
    void RowMouseMove(int tag) override;
    void ButtonEnter(int tag) override;

  private:
    std::array<QPushButton*, 8> buttonsByTag_{};
};

}  // namespace velmo::app
