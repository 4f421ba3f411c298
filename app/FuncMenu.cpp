// TFuncPopMenu: the popup with About, Help, the media player and the settings.
#include "FuncMenu.h"

namespace velmo::app {

TFuncPopMenu::TFuncPopMenu(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("TFuncPopMenu");
}

}  // namespace velmo::app
