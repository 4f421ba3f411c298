// Every rectangle of the main window's art, for the normal and the small
// layout, in one table: the window's shape, the preview area, the gray bar,
// the capture buttons with their hit areas, and the title bar's buttons.
#pragma once

#include <QPolygon>
#include <QRect>
#include <QSize>

namespace art {

struct MainLayout {
    const char* suffix;  // "" or "_mini", inserted before ".bmp"
    QSize window;        // size of Preview_b1*.bmp
    QPolygon region;     // the window's shape
    QRect titleBar;
    QRect preview;           // the capture component's picture
    QRect grayBar;           // the review bar over the bottom of the picture
    QRect captureButton[3];  // photo, video, audio images (also their hit areas)
    QRect folderButton, menuButton, resButton, minButton, closeButton;
};

// The two layouts; index 0 normal, 1 small.
const MainLayout& Layout(int index);

}  // namespace art
