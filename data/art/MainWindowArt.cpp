// The main window's art: the backdrop that frames the preview, the gray bar,
// the capture-button row and the title bar, and the capture-button images,
// which are cut from the backdrop so that they sit on it seamlessly.
#include "ArtLayout.h"
#include "ArtTheme.h"
#include "ArtWriters.h"
#include "Pictograms.h"

#include <QDir>
#include <QRegion>

#include <cmath>

namespace art {
namespace {

void DrawTitleBar(QPainter& p, const MainLayout& l) {
    QRectF bar = l.titleBar;
    QLinearGradient g(bar.topLeft(), bar.bottomLeft());
    g.setColorAt(0, color::kTitleTop);
    g.setColorAt(1, color::kTitleBottom);
    p.fillRect(bar, g);
    p.setPen(QPen(color::kHairline, 1));
    p.drawLine(QPointF(0, bar.bottom() + 0.5), QPointF(bar.right() + 1, bar.bottom() + 0.5));
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    p.drawLine(QPointF(6, 0.5), QPointF(bar.right() - 6, 0.5));

    // Program mark and name at the left end.
    const bool small = l.window.width() < 700;
    const int markSize = small ? 22 : 26;
    QRectF mark(small ? 12 : 16, (44 - markSize) / 2.0, markSize, markSize);
    DrawPictogram(p, Pictogram::Lens, mark, color::kAccent);
    QFont name = SansFont(small ? 14 : 16, true);
    p.setFont(name);
    p.setPen(color::kText);
    QRectF text(mark.right() + 9, 0, 240, 44);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velmo Webcam"));

    // A shelf behind the three menu buttons, with dividers between them.
    QRectF shelf(l.folderButton.left() - 1, 6, l.resButton.right() - l.folderButton.left() + 3, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(shelf, 6, 6);
    p.setPen(QPen(color::kHairline, 1));
    for (int x : {l.menuButton.left() - 1, l.resButton.left() - 1})
        p.drawLine(QPointF(x + 0.5, 12), QPointF(x + 0.5, 32));

    // A pill behind minimise and close.
    QRectF pill(l.minButton.left() - 4, l.minButton.top() - 3,
                l.closeButton.right() - l.minButton.left() + 9, l.minButton.height() + 6);
    p.setPen(QPen(color::kHairline, 1));
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void DrawPreviewFrame(QPainter& p, const MainLayout& l) {
    QRectF outer = QRectF(l.preview).adjusted(-7, -7, 7, 7);
    QPainterPath bezel = Rounded(outer, 10);
    FillGradient(p, bezel, QColor(0x16, 0x36, 0x4f), QColor(0x0a, 0x1d, 0x2b));
    p.setPen(QPen(color::kBorder, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bezel);
    // The well of the picture, black as the capture component's own panel.
    p.fillRect(l.preview, color::kWell);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.drawRect(QRectF(l.preview).adjusted(-0.5, -0.5, 0.5, 0.5));
    // The review bar's edge: it rises over the bottom of the picture.
    p.setPen(QPen(QColor(255, 255, 255, 14), 1));
    p.drawLine(QPointF(l.grayBar.left(), l.grayBar.top() + 0.5),
               QPointF(l.grayBar.right() + 1, l.grayBar.top() + 0.5));
    // Corner ticks as on a viewfinder.
    p.setPen(QPen(color::kAccent.darker(150), 1.5));
    const QRectF f = QRectF(l.preview).adjusted(-4, -4, 4, 4);
    const double t = 14;
    p.drawPolyline(
        QPolygonF({f.topLeft() + QPointF(0, t), f.topLeft(), f.topLeft() + QPointF(t, 0)}));
    p.drawPolyline(
        QPolygonF({f.topRight() + QPointF(-t, 0), f.topRight(), f.topRight() + QPointF(0, t)}));
    p.drawPolyline(QPolygonF(
        {f.bottomLeft() + QPointF(0, -t), f.bottomLeft(), f.bottomLeft() + QPointF(t, 0)}));
    p.drawPolyline(QPolygonF(
        {f.bottomRight() + QPointF(-t, 0), f.bottomRight(), f.bottomRight() + QPointF(0, -t)}));
}

// The last column and row inside the window's shape: the polygon's far
// points lie one past the pixels it covers.
QPoint ShapeEnd(const MainLayout& l) {
    const QRect bounds = l.region.boundingRect();
    return {bounds.right() - 1, bounds.bottom() - 1};
}

// The deck the row of capture buttons sits on. Its rounded bottom closes
// inside the window, as far above the window's edge as its top stands above
// the buttons (the buttons' hit areas still run to the edge).
QRect DeckRect(const MainLayout& l) {
    const QRect& first = l.captureButton[0];
    const QRect& last = l.captureButton[2];
    constexpr int kMargin = 8;
    const int top = first.top() - kMargin;
    const int bottom = ShapeEnd(l).y() - kMargin;
    return QRect(QPoint(first.left() - 14, top), QPoint(last.right() + 14, bottom));
}

void DrawDeck(QPainter& p, const MainLayout& l) {
    const QRect deck = DeckRect(l);
    QPainterPath path = Rounded(deck, 14);
    FillGradient(p, path, QColor(0x10, 0x2c, 0x41), QColor(0x07, 0x17, 0x23));
    p.setPen(QPen(color::kHairline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // Dividers between the three buttons.
    p.setPen(QPen(QColor(255, 255, 255, 16), 1));
    for (int i = 1; i < 3; ++i) {
        double x = l.captureButton[i].left() - 0.5;
        p.drawLine(QPointF(x, deck.top() + 18), QPointF(x, deck.bottom() - 17));
    }
}

}  // namespace

QImage DrawBackdrop(const MainLayout& l) {
    QImage img(l.window, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRegion(QRegion(l.region, Qt::WindingFill));
    QLinearGradient body(0, 0, 0, l.window.height());
    body.setColorAt(0, color::kWindowTop);
    body.setColorAt(1, color::kWindowBottom);
    p.fillRect(QRect(QPoint(0, 0), l.window), body);
    // A faint light from the top centre gives the body some depth.
    QRadialGradient light(QPointF(l.window.width() / 2.0, 0), l.window.width() * 0.7);
    light.setColorAt(0, QColor(0x2a, 0x9b, 0xe3, 26));
    light.setColorAt(1, QColor(0x2a, 0x9b, 0xe3, 0));
    p.fillRect(QRect(QPoint(0, 0), l.window), light);
    DrawTitleBar(p, l);
    DrawPreviewFrame(p, l);
    DrawDeck(p, l);
    // Outline of the window's shape, on its outermost pixels on every side.
    p.setPen(QPen(color::kBorder.darker(130), 1));
    p.setBrush(Qt::NoBrush);
    const QPoint end = ShapeEnd(l);
    p.drawRoundedRect(QRectF(0.5, 0.5, end.x(), end.y()), 5, 5);
    return img;
}

QImage DrawCaptureButton(const MainLayout& l, const QImage& backdrop, int button, int state) {
    const QRect where = l.captureButton[button];
    QImage img = backdrop.copy(where);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = std::min(where.width(), where.height()) * 0.35;
    // The disc stands in the middle of the deck's height, which the image
    // overhangs at the bottom.
    const QRect deck = DeckRect(l);
    QPointF centre(where.width() / 2.0, (deck.top() + deck.bottom() + 1) / 2.0 - where.top());
    const Pictogram kinds[3] = {Pictogram::Camera, Pictogram::Camcorder, Pictogram::Microphone};

    QColor top, bottom, ring, glyph;
    double ringWidth = 1.5;
    double scale = 1.0;
    QColor glow = Qt::transparent;
    switch (state) {
        case 1:  // highlighted
            top = QColor(0x1c, 0x4a, 0x6c);
            bottom = QColor(0x10, 0x30, 0x48);
            ring = color::kAccent;
            ringWidth = 2.5;
            glyph = Qt::white;
            glow = QColor(0x2a, 0x9b, 0xe3, 150);
            break;
        case 2:  // pressed
            top = color::kAccentDeep.darker(130);
            bottom = color::kAccentDeep;
            ring = color::kAccent.lighter(120);
            ringWidth = 2.5;
            glyph = Qt::white;
            scale = 0.95;
            break;
        case 3:  // dimmed
            top = QColor(0x0c, 0x1c, 0x29);
            bottom = QColor(0x09, 0x16, 0x21);
            ring = QColor(0x1a, 0x33, 0x46);
            glyph = QColor(0x33, 0x4b, 0x5d);
            break;
        case 4:  // recording, lit
            top = QColor(0x4a, 0x16, 0x1e);
            bottom = QColor(0x2c, 0x0c, 0x12);
            ring = color::kRecord;
            ringWidth = 3;
            glyph = Qt::white;
            glow = QColor(0xff, 0x4d, 0x5a, 170);
            break;
        case 5:  // recording, dark
            top = QColor(0x26, 0x10, 0x16);
            bottom = QColor(0x18, 0x0a, 0x0e);
            ring = color::kRecordDeep;
            ringWidth = 3;
            glyph = QColor(0xff, 0xb3, 0xb8);
            break;
        default:  // normal
            top = QColor(0x17, 0x3a, 0x55);
            bottom = QColor(0x0d, 0x24, 0x36);
            ring = color::kBorder;
            glyph = color::kText;
            break;
    }
    const double r = radius * scale;
    QPainterPath disc;
    disc.addEllipse(centre, r, r);
    if (glow.alpha() > 0)
        Glow(p, disc, glow, std::max(4, static_cast<int>(radius / 7)));
    // Drop shadow below the disc, except when it is pushed in.
    if (state != 2) {
        QPainterPath shadow;
        shadow.addEllipse(centre + QPointF(0, 3), r, r);
        p.fillPath(shadow, QColor(0, 0, 0, 90));
    }
    FillGradient(p, disc, top, bottom);
    p.setPen(QPen(ring, ringWidth));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r - ringWidth / 2, r - ringWidth / 2);
    if (state == 2) {
        // Inner shadow along the top edge of a pressed disc.
        QPainterPath inner;
        inner.addEllipse(centre + QPointF(0, 2), r - 3, r - 3);
        p.save();
        p.setClipPath(disc);
        p.fillPath(disc.subtracted(inner), QColor(0, 0, 0, 90));
        p.restore();
    } else {
        // A soft light falling on the upper part of the disc.
        QLinearGradient sheen(centre.x(), centre.y() - r, centre.x(), centre.y() + r * 0.1);
        sheen.setColorAt(0, QColor(255, 255, 255, state == 3 ? 8 : 26));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        QPainterPath inner;
        inner.addEllipse(centre, r - ringWidth, r - ringWidth);
        p.fillPath(inner, sheen);
    }
    const double g = r * 1.05;
    DrawPictogram(p, kinds[button], QRectF(centre.x() - g / 2, centre.y() - g / 2, g, g), glyph);

    if (state == 4 || state == 5) {
        // The recording dot on the disc's upper right.
        const double a = -3.14159265358979323846 / 4;
        QPointF dot(centre.x() + std::cos(a) * r * 0.78, centre.y() + std::sin(a) * r * 0.78);
        const double dr = std::max(4.0, r * 0.15);
        p.setPen(QPen(QColor(0x1a, 0x06, 0x0a), 2));
        p.setBrush(state == 4 ? color::kRecord : color::kRecordDeep);
        p.drawEllipse(dot, dr, dr);
    }
    return img;
}

bool WriteMainWindowArt(const QString& outDir, QString* error) {
    const QString dir = outDir + QStringLiteral("/BmpImage");
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create ") + dir;
        return false;
    }
    struct Set {
        const char* base;
        int button;
        int count;
    };
    const Set sets[3] = {
        {"BTN_L_Camera", 0, 4}, {"BTN_Camcorder", 1, 6}, {"BTN_L_Arecorder", 2, 6}};
    for (int li = 0; li < 2; ++li) {
        const MainLayout& l = Layout(li);
        QImage backdrop = DrawBackdrop(l);
        if (!SaveBmp(backdrop, dir + QStringLiteral("/Preview_b1%1.bmp").arg(l.suffix), error))
            return false;
        for (const Set& s : sets) {
            for (int state = 0; state < s.count; ++state) {
                QImage img = DrawCaptureButton(l, backdrop, s.button, state);
                QString name = QStringLiteral("%1/%2_%3%4.bmp")
                                   .arg(dir, QLatin1String(s.base))
                                   .arg(state + 1)
                                   .arg(QLatin1String(l.suffix));
                if (!SaveBmp(img, name, error))
                    return false;
            }
        }
    }
    return true;
}

}  // namespace art
