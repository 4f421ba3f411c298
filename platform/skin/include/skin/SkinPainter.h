// Painting helpers shared by the skinned controls: nine-slice stretching of
// skin pictures with a pixmap cache, and the plain drawn look used when a skin
// data name or one of its pictures is missing.
#pragma once

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPainter>
#include <QPixmap>
#include <QRect>

namespace velmo::skin {

// Colours of the plain look; they match the generated "lumen" skin so that a
// control whose picture is missing still sits well beside skinned ones.
struct PlainPalette {
    static QColor Face() { return QColor(0x12, 0x2b, 0x3e); }
    static QColor FaceHot() { return QColor(0x18, 0x3a, 0x54); }
    static QColor FaceDown() { return QColor(0x0a, 0x1b, 0x28); }
    static QColor Border() { return QColor(0x26, 0x52, 0x70); }
    static QColor Text() { return QColor(0xe6, 0xf1, 0xf8); }
    static QColor TextDisabled() { return QColor(0x5d, 0x73, 0x85); }
    static QColor Accent() { return QColor(0x2a, 0x9b, 0xe3); }
    static QColor Trough() { return QColor(0x04, 0x10, 0x19); }
};

// The visual state a control is painted in.
struct PaintState {
    bool enabled = true;
    bool hot = false;
    bool down = false;
    bool checked = false;
    bool focused = false;
};

// The picture stretched to size: corners kept, edges stretched along one
// axis, centre stretched both ways. Margins wider than the size are scaled
// down. Results are cached by picture, size and pixel density (dpr, 1 to 4).
// Returns a null pixmap for a null picture or an empty size.
QPixmap NineSlice(const QImage& image, const QSize& size, const QMargins& margins, qreal dpr = 1.0);

// Draws the nine-slice of image into target; nothing for a null picture.
void DrawNineSlice(QPainter& painter, const QRect& target, const QImage& image,
                   const QMargins& margins);

// The plain look of a push-button-like face (rounded, bordered).
void DrawPlainFace(QPainter& painter, const QRect& rect, const PaintState& state);

// A keyboard-focus ring just inside rect.
void DrawFocusRing(QPainter& painter, const QRect& rect, const QColor& color);

// A small downward chevron centred in rect (menu and combo box arrows).
void DrawChevron(QPainter& painter, const QRect& rect, const QColor& color);

}  // namespace velmo::skin
