// TResPopMenu: the popup that chooses the capture resolution.
#pragma once

#include <QWidget>

namespace velmo::app {

// Raised while a size change chosen in this menu is under way.
extern bool ResolutionChanging;

class TResPopMenu : public QWidget {
  public:
    explicit TResPopMenu(QWidget* parent = nullptr);

    // Marks row n (the size index) as the current one.
    void HighlightRow(int n);
};

}  // namespace velmo::app
