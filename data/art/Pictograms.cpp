// Vector pictograms on a 24 x 24 grid.
#include "Pictograms.h"

#include <QPainterPath>

#include <cmath>

namespace art {
namespace {

// Draws one small line icon into a caller's rectangle. DrawPictogram fits a square of 24 by 24
// units into the middle of the rectangle by moving and scaling the painter, then hands that
// painter to the drawing function chosen by the enum value. Those functions work in grid units and
// leave their own pen and brush behind, so they rely on being called between DrawPictogram's save
// and restore. Outlines are stroked with no brush, while solid dots are filled with no pen so that
// their radius is exact.
constexpr double kPi = 3.14159265358979323846;

// The width is in grid units and is scaled with the painter: 1.8 drawn into a 14 pixel square
// becomes 1.8 * 14 / 24 = 1.05 pixels. Round caps add half the width beyond both ends of a line.
QPen Stroke(const QColor& c, double w = 1.8) {
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void Camera(QPainter& p, const QColor& c) {
    QPainterPath body;
    body.moveTo(3, 8.5);
    body.quadTo(3, 7, 4.5, 7);
    body.lineTo(7.5, 7);
    body.lineTo(9.2, 4.6);
    body.lineTo(14.8, 4.6);
    body.lineTo(16.5, 7);
    body.lineTo(19.5, 7);
    body.quadTo(21, 7, 21, 8.5);
    body.lineTo(21, 18);
    body.quadTo(21, 19.5, 19.5, 19.5);
    body.lineTo(4.5, 19.5);
    body.quadTo(3, 19.5, 3, 18);
    body.closeSubpath();
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);
    p.drawEllipse(QPointF(12, 13), 3.9, 3.9);
    // Without a pen the dots keep their given radius; the outline pen would add 0.9 units around
    // them.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 13), 1.6, 1.6);
    p.drawEllipse(QPointF(17.9, 9.8), 0.9, 0.9);
}

void Camcorder(QPainter& p, const QColor& c) {
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 7, 13.5, 10.5), 2, 2);
    QPainterPath lens;
    // The lens begins at x = 16, the right edge of the body (2.5 + 13.5), so the two outlines
    // share that edge.
    lens.moveTo(16, 10.6);
    lens.lineTo(21.5, 7.6);
    lens.lineTo(21.5, 16.9);
    lens.lineTo(16, 13.9);
    lens.closeSubpath();
    p.drawPath(lens);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(6.2, 10.4), 1.2, 1.2);
}

void Microphone(QPainter& p, const QColor& c) {
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    // A corner radius of 3.2 is half the width of 6.4, which turns the rectangle into a capsule.
    p.drawRoundedRect(QRectF(8.8, 2.8, 6.4, 11.6), 3.2, 3.2);
    QPainterPath holder;
    holder.moveTo(5.6, 10.8);
    // The curve is lowest halfway along, at y = (10.8 + 3 * 19.4 + 3 * 19.4 + 10.8) / 8 = 17.25,
    // which is why the stem below starts at 17.3. The path stays open, so a brush would fill the
    // area under the microphone.
    holder.cubicTo(5.6, 19.4, 18.4, 19.4, 18.4, 10.8);
    p.drawPath(holder);
    p.drawLine(QPointF(12, 17.3), QPointF(12, 20.8));
    p.drawLine(QPointF(8.6, 20.8), QPointF(15.4, 20.8));
    p.setPen(Stroke(c, 1.0));
    p.drawLine(QPointF(10.6, 6.4), QPointF(13.4, 6.4));
    p.drawLine(QPointF(10.6, 8.6), QPointF(13.4, 8.6));
}

void Folder(QPainter& p, const QColor& c) {
    QPainterPath f;
    f.moveTo(3, 7);
    f.quadTo(3, 5.5, 4.5, 5.5);
    f.lineTo(9, 5.5);
    f.lineTo(11, 7.5);
    f.lineTo(19.5, 7.5);
    f.quadTo(21, 7.5, 21, 9);
    f.lineTo(21, 17.5);
    f.quadTo(21, 19, 19.5, 19);
    f.lineTo(4.5, 19);
    f.quadTo(3, 19, 3, 17.5);
    f.closeSubpath();
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawPath(f);
    // The line stops half a unit inside the sides at 3 and 21, so its round caps merge into the
    // outline.
    p.drawLine(QPointF(3.5, 10.5), QPointF(20.5, 10.5));
}

void Menu(QPainter& p, const QColor& c) {
    p.setPen(Stroke(c, 2.0));
    for (double y : {7.0, 12.0, 17.0})
        p.drawLine(QPointF(5, y), QPointF(19, y));
}

void Minimize(QPainter& p, const QColor& c) {
    p.setPen(Stroke(c, 2.2));
    p.drawLine(QPointF(6.5, 15.5), QPointF(17.5, 15.5));
}

void Maximize(QPainter& p, const QColor& c) {
    p.setPen(Stroke(c, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 1.5, 1.5);
}

void Close(QPainter& p, const QColor& c) {
    p.setPen(Stroke(c, 2.2));
    p.drawLine(QPointF(7, 7), QPointF(17, 17));
    p.drawLine(QPointF(17, 7), QPointF(7, 17));
}

void Fluorescent(QPainter& p, const QColor& c) {
    // A tube lamp: a long capsule with end caps and a faint glow line.
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    // Radius 3 is half the height of 6, giving fully round ends. The pins below start at the ends
    // of the tube, 3.5 and 3.5 + 17 = 20.5.
    p.drawRoundedRect(QRectF(3.5, 9, 17, 6), 3, 3);
    p.drawLine(QPointF(1.8, 12), QPointF(3.5, 12));
    p.drawLine(QPointF(20.5, 12), QPointF(22.2, 12));
    p.setPen(Stroke(c, 1.0));
    p.drawLine(QPointF(7, 12), QPointF(17, 12));
    for (double x : {7.0, 12.0, 17.0}) {
        // The upper and lower rays mirror each other about y = 12: 24 - 5.8 = 18.2 and 24 - 4.2 =
        // 19.8.
        p.drawLine(QPointF(x, 5.8), QPointF(x, 4.2));
        p.drawLine(QPointF(x, 18.2), QPointF(x, 19.8));
    }
}

void Incandescent(QPainter& p, const QColor& c) {
    QPainterPath bulb;
    bulb.moveTo(9, 15.5);
    bulb.cubicTo(9, 13.5, 6, 12, 6, 8.6);
    bulb.cubicTo(6, 5.2, 8.8, 2.8, 12, 2.8);
    bulb.cubicTo(15.2, 2.8, 18, 5.2, 18, 8.6);
    bulb.cubicTo(18, 12, 15, 13.5, 15, 15.5);
    // Closing the path draws the straight neck line from (15, 15.5) back to (9, 15.5).
    bulb.closeSubpath();
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bulb);
    p.drawLine(QPointF(9.3, 18), QPointF(14.7, 18));
    p.drawLine(QPointF(10.2, 20.6), QPointF(13.8, 20.6));
    // An open zigzag that depends on the brush still being off, as a fill would close its peaks
    // into triangles.
    QPainterPath filament;
    filament.moveTo(10, 11);
    filament.lineTo(11, 8.6);
    filament.lineTo(12, 11);
    filament.lineTo(13, 8.6);
    filament.lineTo(14, 11);
    p.setPen(Stroke(c, 1.0));
    p.drawPath(filament);
}

void Halogen(QPainter& p, const QColor& c) {
    // A spot lamp: a reflector cup throwing a beam downwards.
    QPainterPath cup;
    cup.moveTo(6, 4);
    cup.lineTo(18, 4);
    cup.lineTo(15.5, 10);
    cup.lineTo(8.5, 10);
    cup.closeSubpath();
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cup);
    p.drawLine(QPointF(12, 1.5), QPointF(12, 4));
    p.setPen(Stroke(c, 1.4));
    p.drawLine(QPointF(9, 12.5), QPointF(6.5, 20));
    p.drawLine(QPointF(12, 12.5), QPointF(12, 21));
    p.drawLine(QPointF(15, 12.5), QPointF(17.5, 20));
}

void Sunny(QPainter& p, const QColor& c) {
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 4.2, 4.2);
    for (int i = 0; i < 8; ++i) {
        // Rays are 45 degrees apart and run from radius 7 to 9.6. For i = 1 the cosine and sine
        // are about 0.707, so the ray goes from about (16.95, 16.95) to (18.79, 18.79), down and
        // to the right because y grows downwards.
        double a = i * kPi / 4;
        p.drawLine(QPointF(12 + std::cos(a) * 7, 12 + std::sin(a) * 7),
                   QPointF(12 + std::cos(a) * 9.6, 12 + std::sin(a) * 9.6));
    }
}

void Cloudy(QPainter& p, const QColor& c) {
    QPainterPath cloud;
    cloud.moveTo(7, 18.5);
    cloud.cubicTo(3.6, 18.5, 2.6, 14, 6, 12.8);
    cloud.cubicTo(6, 8.6, 11.6, 6.6, 13.6, 10.2);
    cloud.cubicTo(15.6, 7.4, 20.6, 8.8, 19.8, 12.8);
    cloud.cubicTo(22.6, 13.6, 22, 18.5, 18.6, 18.5);
    // The last curve ends at (18.6, 18.5), level with the start, so closing the path gives the
    // cloud a flat base.
    cloud.closeSubpath();
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cloud);
}

void Night(QPainter& p, const QColor& c) {
    QPainterPath moon;
    moon.moveTo(14.5, 3.5);
    moon.cubicTo(8, 4.2, 4.4, 11, 7.6, 16.6);
    moon.cubicTo(10.6, 21.6, 17.6, 21.4, 20.6, 16.2);
    // The first two curves form the outer edge; this one returns to the starting point along the
    // inner edge and makes the crescent.
    moon.cubicTo(14.4, 17, 10.6, 9.6, 14.5, 3.5);
    moon.closeSubpath();
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawPath(moon);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(18.6, 6.2), 0.9, 0.9);
    p.drawEllipse(QPointF(20.4, 10.2), 0.7, 0.7);
}

void Custom(QPainter& p, const QColor& c) {
    // Three sliders at different settings: a user-made profile.
    p.setPen(Stroke(c, 1.6));
    const double ys[3] = {6.5, 12, 17.5};
    // Entry i is the knob's x on the line at ys[i], so both arrays must keep the same length and
    // order.
    const double knob[3] = {15.5, 8.5, 13};
    for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(4, ys[i]), QPointF(20, ys[i]));
    }
    // The knobs come after the lines so that they cover them.
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(knob[i], ys[i]), 2.3, 2.3);
}

void Lens(QPainter& p, const QColor& c) {
    p.setPen(Stroke(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawEllipse(QPointF(12, 12), 4.6, 4.6);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 12), 1.8, 1.8);
    p.drawEllipse(QPointF(15, 8.6), 1.0, 1.0);
}

}  // namespace

void DrawPictogram(QPainter& p, Pictogram kind, const QRectF& rect, const QColor& color) {
    // The shorter side decides the size. A rectangle of 84 by 30 gives a square of 30, moved 27
    // units in from the left edge.
    const double side = std::min(rect.width(), rect.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The move comes before the scale so that it is measured in the caller's units; after scaling,
    // the offset itself would be multiplied by side / 24.
    p.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    p.scale(side / 24.0, side / 24.0);
    // There is no default branch, so a value outside the enum draws nothing and still reaches the
    // restore. A new enum value needs a case here.
    switch (kind) {
        case Pictogram::Camera:
            Camera(p, color);
            break;
        case Pictogram::Camcorder:
            Camcorder(p, color);
            break;
        case Pictogram::Microphone:
            Microphone(p, color);
            break;
        case Pictogram::Folder:
            Folder(p, color);
            break;
        case Pictogram::Menu:
            Menu(p, color);
            break;
        case Pictogram::Minimize:
            Minimize(p, color);
            break;
        case Pictogram::Maximize:
            Maximize(p, color);
            break;
        case Pictogram::Close:
            Close(p, color);
            break;
        case Pictogram::Fluorescent:
            Fluorescent(p, color);
            break;
        case Pictogram::Incandescent:
            Incandescent(p, color);
            break;
        case Pictogram::Halogen:
            Halogen(p, color);
            break;
        case Pictogram::Sunny:
            Sunny(p, color);
            break;
        case Pictogram::Cloudy:
            Cloudy(p, color);
            break;
        case Pictogram::Night:
            Night(p, color);
            break;
        case Pictogram::Custom:
            Custom(p, color);
            break;
        case Pictogram::Lens:
            Lens(p, color);
            break;
    }
    p.restore();
}

}  // namespace art
