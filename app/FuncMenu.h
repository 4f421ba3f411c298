// TFuncPopMenu: the popup with About, Help, the media player and the settings.
#pragma once

#include <QWidget>

namespace velmo::app {

class TFuncPopMenu : public QWidget {
  public:
    explicit TFuncPopMenu(QWidget* parent = nullptr);
};

}  // namespace velmo::app
