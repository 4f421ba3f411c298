// The main window's layout table. Positions are those of the window's
// controls; the capture-button images span their hit areas (a shared edge
// belongs to the left button, so each image ends one pixel before the next).
#include "ArtLayout.h"

namespace art {
namespace {

QPolygon Points(std::initializer_list<QPoint> pts) {
    QPolygon p;
    for (const QPoint& q : pts)
        p << q;
    return p;
}

const MainLayout kLayouts[2] = {
    {
        "",
        QSize(752, 733),
        Points({{0, 5},     {1, 3},   {2, 2},   {3, 1},     {5, 0},     {739, 0},   {741, 1},
                {742, 2},   {743, 3}, {744, 5}, {744, 728}, {743, 730}, {742, 731}, {741, 732},
                {739, 733}, {5, 733}, {3, 732}, {2, 731},   {1, 730},   {0, 728}}),
        QRect(0, 0, 745, 44),
        QRect(52, 80, 640, 480),
        QRect(52, 519, 640, 41),
        // Hit areas 112-285, 285-458, 458-631 by 597-734; images 173 x 136
        // reach the window's last row (732).
        {QRect(112, 597, 173, 136), QRect(285, 597, 173, 136), QRect(458, 597, 173, 136)},
        QRect(483, 0, 58, 44),
        QRect(542, 0, 52, 44),
        QRect(595, 0, 87, 44),
        QRect(700, 13, 18, 20),
        QRect(718, 13, 18, 20),
    },
    {
        "_mini",
        QSize(576, 570),
        Points({{0, 3},
                {1, 2},
                {2, 1},
                {3, 0},
                {573, 0},
                {574, 1},
                {575, 2},
                {576, 3},
                {576, 569},
                {575, 570},
                {1, 570},
                {0, 569}}),
        QRect(0, 0, 576, 44),
        QRect(39, 62, 500, 375),
        QRect(39, 396, 500, 41),
        // Hit areas 92-223, 223-354, 354-485 by 467-567; images 131 x 100.
        {QRect(92, 467, 131, 100), QRect(223, 467, 131, 100), QRect(354, 467, 131, 100)},
        QRect(313, 0, 58, 44),
        QRect(372, 0, 52, 44),
        QRect(425, 0, 87, 44),
        QRect(530, 13, 18, 20),
        QRect(548, 13, 18, 20),
    },
};

}  // namespace

const MainLayout& Layout(int index) {
    return kLayouts[index == 1 ? 1 : 0];
}

}  // namespace art
