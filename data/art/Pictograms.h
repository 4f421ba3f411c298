// Pictograms drawn with vector paths on a 24 x 24 design grid, scaled into
// any rectangle: the capture kinds, title-bar glyphs and the lighting presets.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace art {

enum class Pictogram {
    Camera,
    Camcorder,
    Microphone,
    Folder,
    Menu,
    Minimize,
    Maximize,
    Close,
    Fluorescent,
    Incandescent,
    Halogen,
    Sunny,
    Cloudy,
    Night,
    Custom,
    Lens,
};

// Draws the pictogram centred in rect (square area of the shorter side) in
// color; strokes scale with the rectangle.
void DrawPictogram(QPainter& p, Pictogram kind, const QRectF& rect, const QColor& color);

}  // namespace art
