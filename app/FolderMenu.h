// TFolderPopMenu: the popup that opens the photo, video and sound folders.
#pragma once

#include <QWidget>

namespace velmo::app {

class TFolderPopMenu : public QWidget {
  public:
    explicit TFolderPopMenu(QWidget* parent = nullptr);
};

}  // namespace velmo::app
