// The application icon for the desktop: the program's mark (a lens in a
// glowing ring, as on the About picture) on a tile in the windows' deep blue.
// One list of shapes on a 256 x 256 design grid is written both as the
// scalable SVG and painted into the PNG sizes, so the two never drift apart.
// Small sizes get their own weights: no glow, bolder strokes.
#include "ArtTheme.h"
#include "ArtWriters.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>

#include <vector>

namespace art {
namespace {

constexpr double kGrid = 256.0;
constexpr char kIconName[] = "velmo-webcam";

struct Shape {
    enum Kind { Circle, RoundedRect } kind = Circle;
    QRectF box;         // the circle's or rectangle's bounds on the grid
    double radius = 0;  // corner radius of a rectangle
    QColor fillTop;     // invalid: no fill
    QColor fillBottom;  // a vertical gradient when it differs from fillTop
    QColor stroke;      // invalid: no outline
    double strokeWidth = 0;
};

Shape CircleAt(QPointF c, double r) {
    Shape s;
    s.box = QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
    return s;
}

// The icon at a pixel size: its weights depend on how small it is drawn.
std::vector<Shape> IconShapes(int size) {
    const bool small = size <= 32;
    const double px = kGrid / size;  // one pixel of this size on the grid
    std::vector<Shape> shapes;
    const QPointF c(128, 128);

    Shape tile;
    tile.kind = Shape::RoundedRect;
    // Small tiles fill the square, their outline kept inside it.
    const double inset = small ? 0.6 * px : 16;
    tile.box = QRectF(inset, inset, kGrid - 2 * inset, kGrid - 2 * inset);
    tile.radius = small ? 56 : 48;
    tile.fillTop = color::kTitleTop;
    tile.fillBottom = color::kWindowBottom;
    tile.stroke = color::kBorder;
    tile.strokeWidth = std::max(4.0, px);
    shapes.push_back(tile);

    const double ringRadius = small ? 96 : 84;
    if (!small) {
        // The glow of Glow(): widening translucent strokes, faintest outside.
        const int width = 7;
        for (int i = width; i >= 1; --i) {
            Shape glow = CircleAt(c, ringRadius);
            glow.stroke = color::kAccent;
            glow.stroke.setAlphaF(120 / 255.0 * 0.16 * (width - i + 1) / width);
            glow.strokeWidth = i * 4.0;
            shapes.push_back(glow);
        }
    }
    Shape ring = CircleAt(c, ringRadius);
    ring.fillTop = QColor(0x18, 0x44, 0x64);
    ring.fillBottom = QColor(0x08, 0x1c, 0x2a);
    ring.stroke = color::kAccent;
    ring.strokeWidth = std::max(small ? 1.5 * px : 4.0, 3.0);
    shapes.push_back(ring);

    // The lens pictogram on its 24-unit grid, scaled into the ring.
    const double unit = (small ? 2 * ringRadius * 0.86 : 2 * ringRadius * 0.76) / 24.0;
    const double lensStroke = std::max(1.8 * unit, (small ? 1.6 : 1.0) * px);
    for (double r : {9.0, 4.6}) {
        Shape s = CircleAt(c, r * unit - (small ? lensStroke / 4 : 0));
        s.stroke = color::kText;
        s.strokeWidth = lensStroke;
        shapes.push_back(s);
    }
    Shape pupil = CircleAt(c, std::max(1.8 * unit, 0.9 * px));
    pupil.fillTop = pupil.fillBottom = color::kText;
    shapes.push_back(pupil);
    return shapes;
}

QString Hex(const QColor& c) {
    return c.name(QColor::HexRgb);
}

QString Num(double v) {
    return QString::number(v, 'g', 6);
}

QString ToSvg(const std::vector<Shape>& shapes) {
    QString defs;
    QString body;
    int gradients = 0;
    for (const Shape& s : shapes) {
        QString fill = QStringLiteral("none");
        if (s.fillTop.isValid()) {
            if (s.fillBottom.isValid() && s.fillBottom != s.fillTop) {
                const QString id = QStringLiteral("g%1").arg(++gradients);
                defs += QStringLiteral(
                            "    <linearGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" "
                            "x1=\"0\" y1=\"%2\" x2=\"0\" y2=\"%3\">\n"
                            "      <stop offset=\"0\" stop-color=\"%4\"/>\n"
                            "      <stop offset=\"1\" stop-color=\"%5\"/>\n"
                            "    </linearGradient>\n")
                            .arg(id, Num(s.box.top()), Num(s.box.bottom()), Hex(s.fillTop),
                                 Hex(s.fillBottom));
                fill = QStringLiteral("url(#%1)").arg(id);
            } else {
                fill = Hex(s.fillTop);
            }
        }
        QString paint = QStringLiteral("fill=\"%1\"").arg(fill);
        if (s.stroke.isValid()) {
            paint += QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"")
                         .arg(Hex(s.stroke), Num(s.strokeWidth));
            if (s.stroke.alpha() != 255)
                paint += QStringLiteral(" stroke-opacity=\"%1\"").arg(Num(s.stroke.alphaF()));
        }
        if (s.kind == Shape::Circle) {
            body += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" %4/>\n")
                        .arg(Num(s.box.center().x()), Num(s.box.center().y()),
                             Num(s.box.width() / 2), paint);
        } else {
            body += QStringLiteral(
                        "  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" %6/>\n")
                        .arg(Num(s.box.x()), Num(s.box.y()), Num(s.box.width()),
                             Num(s.box.height()), Num(s.radius), paint);
        }
    }
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
               "viewBox=\"0 0 256 256\">\n"
               "  <title>Velmo Webcam</title>\n"
               "  <defs>\n%1  </defs>\n%2</svg>\n")
        .arg(defs, body);
}

QImage Paint(const std::vector<Shape>& shapes, int size) {
    QImage img = NewArgb(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kGrid, size / kGrid);
    for (const Shape& s : shapes) {
        if (s.fillTop.isValid()) {
            QLinearGradient g(0, s.box.top(), 0, s.box.bottom());
            g.setColorAt(0, s.fillTop);
            g.setColorAt(1, s.fillBottom.isValid() ? s.fillBottom : s.fillTop);
            p.setBrush(g);
        } else {
            p.setBrush(Qt::NoBrush);
        }
        if (s.stroke.isValid())
            p.setPen(QPen(s.stroke, s.strokeWidth));
        else
            p.setPen(Qt::NoPen);
        if (s.kind == Shape::Circle)
            p.drawEllipse(s.box);
        else
            p.drawRoundedRect(s.box, s.radius, s.radius);
    }
    return img;
}

}  // namespace

const std::vector<int>& IconSizes() {
    static const std::vector<int> sizes{16, 22, 24, 32, 48, 64, 128, 256};
    return sizes;
}

QImage DrawAppIcon(int size) {
    return Paint(IconShapes(size), size);
}

bool WriteAppIcon(const QString& themeDir, QString* error) {
    const QString scalable = themeDir + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(scalable)) {
        *error = QStringLiteral("cannot create ") + scalable;
        return false;
    }
    QFile svg(scalable + QStringLiteral("/%1.svg").arg(QLatin1String(kIconName)));
    if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(ToSvg(IconShapes(256)).toUtf8()) < 0 || !svg.flush()) {
        *error = QStringLiteral("cannot write ") + svg.fileName();
        return false;
    }
    svg.close();
    for (int size : IconSizes()) {
        const QString dir = themeDir + QStringLiteral("/%1x%1/apps").arg(size);
        if (!QDir().mkpath(dir)) {
            *error = QStringLiteral("cannot create ") + dir;
            return false;
        }
        if (!SavePng(DrawAppIcon(size),
                     dir + QStringLiteral("/%1.png").arg(QLatin1String(kIconName)), error))
            return false;
    }
    return true;
}

}  // namespace art
