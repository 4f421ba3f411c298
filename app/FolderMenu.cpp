// TFolderPopMenu: the popup that opens the photo, video and sound folders.
#include "FolderMenu.h"

namespace velmo::app {

TFolderPopMenu::TFolderPopMenu(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("TFolderPopMenu");
}

}  // namespace velmo::app
