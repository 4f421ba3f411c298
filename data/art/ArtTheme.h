// The colours, fonts and drawing helpers of the art: one dark theme in the
// deep blue of the popup menus, so every window and menu reads as one piece.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

namespace art {

namespace color {
inline const QColor kWindowTop(0x0d, 0x25, 0x37);
inline const QColor kWindowBottom(0x05, 0x12, 0x1c);
inline const QColor kTitleTop(0x13, 0x32, 0x4a);
inline const QColor kTitleBottom(0x0b, 0x22, 0x33);
inline const QColor kFace(0x12, 0x2b, 0x3e);
inline const QColor kFaceHot(0x18, 0x3a, 0x54);
inline const QColor kFaceDown(0x0a, 0x1b, 0x28);
inline const QColor kBorder(0x26, 0x52, 0x70);
inline const QColor kHairline(0x1c, 0x40, 0x5a);
inline const QColor kWell(0x03, 0x0c, 0x13);
inline const QColor kText(0xe6, 0xf1, 0xf8);
inline const QColor kTextMuted(0x8f, 0xb0, 0xc6);
inline const QColor kTextDisabled(0x5d, 0x73, 0x85);
inline const QColor kMenuHighlight(4, 118, 182);  // the popup menus' highlighted row
inline const QColor kMenuFace(1, 23, 37);         // the popup menus' rows
inline const QColor kAccent(0x2a, 0x9b, 0xe3);
inline const QColor kAccentDeep(0x04, 0x76, 0xb6);
inline const QColor kRecord(0xff, 0x4d, 0x5a);
inline const QColor kRecordDeep(0x8a, 0x1f, 0x2a);
inline const QColor kKey(0xff, 0x00, 0xff);  // colour key of keyed windows (clFuchsia)
}  // namespace color

// Fonts from the installed families, with pixel sizes.
QFont SansFont(int pixelSize, bool bold = false);

// A transparent ARGB canvas and an opaque RGB888 one.
QImage NewArgb(int w, int h);
QImage ToBmp(const QImage& img);  // Format_RGB888, as BMP files store it

// A rounded rectangle path (radius in pixels) inside r, on half-pixel edges
// so that 1-pixel borders stay crisp.
QPainterPath Rounded(const QRectF& r, qreal radius);

// A vertical gradient fill of path.
void FillGradient(QPainter& p, const QPainterPath& path, const QColor& top, const QColor& bottom);

// A soft glow of colour around path (a few widening translucent strokes).
void Glow(QPainter& p, const QPainterPath& path, const QColor& color, int width);

// Text centred in r.
void CenteredText(QPainter& p, const QRectF& r, const QString& text, const QFont& font,
                  const QColor& color);

}  // namespace art
