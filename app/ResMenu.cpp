// TResPopMenu: the popup that chooses the capture resolution.
#include "ResMenu.h"

#include "Main.h"

namespace velmo::app {

bool ResolutionChanging = false;

TResPopMenu::TResPopMenu(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("TResPopMenu");
    // The first camera start of the run comes from here, once the main and
    // settings windows exist.
    if (MainForm) {
        MainForm->CameraStartDeferred = false;
        MainForm->StartCamera();
    }
}

void TResPopMenu::HighlightRow(int) {}

}  // namespace velmo::app
