// The About picture and the settings window's background.
#include "ArtTheme.h"
#include "ArtWriters.h"
#include "Pictograms.h"

#include <velmo/SuiteVersion.h>

#include <QDir>
#include <QFontMetrics>

namespace art {
namespace {

// Where the settings window puts its parts: the three page panels are fixed
// by the window (272 x 347 at 14,95); the tabs, the close button and the
// bottom buttons get the room drawn for them here.
struct SettingsLayout {
    QSize window{297, 514};
    QRect titleBar{0, 0, 297, 44};
    QRect closeButton{266, 12, 18, 20};
    QRect tabs{14, 60, 272, 30};  // three 88 x 30 page buttons, 4 apart
    QRect panels{14, 95, 272, 347};
    QRect bottomButtons{14, 456, 272, 30};  // Default, Apply, Cancel, OK
};

QImage DrawAbout() {
    QImage img(463, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath card = Rounded(QRectF(0, 0, 463, 200), 12);
    FillGradient(p, card, QColor(0x10, 0x2e, 0x45), QColor(0x05, 0x13, 0x1e));
    QRadialGradient light(QPointF(90, 100), 160);
    light.setColorAt(0, QColor(0x2a, 0x9b, 0xe3, 60));
    light.setColorAt(1, QColor(0x2a, 0x9b, 0xe3, 0));
    p.fillPath(card, light);
    p.setPen(QPen(color::kBorder, 1));
    p.drawPath(card);

    // The program's mark: a lens in a ring.
    QPointF c(92, 100);
    QPainterPath ring;
    ring.addEllipse(c, 58, 58);
    Glow(p, ring, QColor(0x2a, 0x9b, 0xe3, 120), 6);
    FillGradient(p, ring, QColor(0x18, 0x44, 0x64), QColor(0x08, 0x1c, 0x2a));
    p.setPen(QPen(color::kAccent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 57, 57);
    DrawPictogram(p, Pictogram::Lens, QRectF(c.x() - 44, c.y() - 44, 88, 88), color::kText);

    p.setPen(color::kText);
    // The largest size at which the name fits beside the mark.
    int nameSize = 32;
    while (
        nameSize > 18 &&
        QFontMetrics(SansFont(nameSize, true)).horizontalAdvance(QStringLiteral("Velmo Webcam")) >
            262)
        --nameSize;
    p.setFont(SansFont(nameSize, true));
    p.drawText(QRectF(176, 44, 280, 44), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Velmo Webcam"));
    p.setPen(color::kAccent.lighter(125));
    p.setFont(SansFont(15));
    p.drawText(QRectF(178, 90, 280, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Version %1").arg(QString::fromLatin1(velmo::kSuiteVersion)));
    p.setPen(QPen(color::kHairline, 1));
    p.drawLine(QPointF(178, 124.5), QPointF(440, 124.5));
    p.setPen(color::kTextMuted);
    p.setFont(SansFont(12));
    p.drawText(QRectF(178, 132, 270, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Photos, video and sound from your webcam"));
    return img;
}

QImage DrawSettingsBackground() {
    const SettingsLayout l;
    QImage img(l.window, QImage::Format_ARGB32_Premultiplied);
    // Outside the rounded body the colour key makes the window see-through.
    img.fill(color::kKey);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath body = Rounded(QRectF(QPointF(0, 0), QSizeF(l.window)), 10);
    // The corners are keyed; antialiasing would blend the key colour into
    // the edge, so the body's outline is drawn without it.
    p.setRenderHint(QPainter::Antialiasing, false);
    FillGradient(p, body, color::kWindowTop, color::kWindowBottom);
    p.save();
    p.setClipPath(body);
    QLinearGradient title(0, 0, 0, l.titleBar.height());
    title.setColorAt(0, color::kTitleTop);
    title.setColorAt(1, color::kTitleBottom);
    p.fillRect(l.titleBar, title);
    p.setPen(QPen(color::kHairline, 1));
    p.drawLine(QPointF(0, l.titleBar.bottom() + 0.5),
               QPointF(l.window.width(), l.titleBar.bottom() + 0.5));
    p.restore();
    p.setRenderHint(QPainter::Antialiasing);
    DrawPictogram(p, Pictogram::Lens, QRectF(14, 11, 22, 22), color::kAccent);

    // The close button's pill.
    p.setPen(QPen(color::kHairline, 1));
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(QRectF(l.closeButton).adjusted(-3.5, -2.5, 3.5, 2.5), 6, 6);

    // The tab row stands on a hairline that the selected tab covers.
    p.setPen(QPen(color::kHairline, 1));
    p.drawLine(QPointF(l.tabs.left(), l.tabs.bottom() + 0.5),
               QPointF(l.tabs.right() + 1, l.tabs.bottom() + 0.5));

    // The room of the three page panels.
    QPainterPath well = Rounded(QRectF(l.panels).adjusted(-1, -1, 1, 1), 8);
    FillGradient(p, well, QColor(0x08, 0x1c, 0x2b), QColor(0x05, 0x12, 0x1c));
    p.setPen(QPen(color::kHairline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(well);

    // The bottom buttons' shelf.
    p.setPen(QPen(color::kHairline, 1));
    p.drawLine(QPointF(14, l.bottomButtons.top() - 8.5), QPointF(283, l.bottomButtons.top() - 8.5));
    p.setPen(QPen(color::kBorder.darker(130), 1));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.drawPath(Rounded(QRectF(QPointF(0, 0), QSizeF(l.window)), 10));
    return img;
}

// The settings window's zoom thumbnail: a small landscape under a sky, so
// the zoom window over it reads as "this part of the picture".
QImage DrawZoomView() {
    QImage img(39, 29, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 29);
    sky.setColorAt(0, color::kAccentDeep);
    sky.setColorAt(1, color::kAccent.lighter(140));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xe9, 0xa8));
    p.drawEllipse(QPointF(29, 8), 3.5, 3.5);
    p.setBrush(QColor(0x1f, 0x5a, 0x3a));
    p.drawEllipse(QRectF(-12, 17, 42, 24));
    p.setBrush(QColor(0x2d, 0x76, 0x4a));
    p.drawEllipse(QRectF(12, 19, 40, 22));
    p.setPen(QPen(color::kBorder, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 38, 28));
    return img;
}

}  // namespace

bool WriteDialogArt(const QString& outDir, QString* error) {
    const QString dir = outDir + QStringLiteral("/BmpImage");
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create ") + dir;
        return false;
    }
    return SaveBmp(DrawAbout(), dir + QStringLiteral("/About.bmp"), error) &&
           SaveBmp(DrawSettingsBackground(), dir + QStringLiteral("/SettingsBG.bmp"), error) &&
           SaveBmp(DrawZoomView(), dir + QStringLiteral("/ZoomView.bmp"), error);
}

}  // namespace art
