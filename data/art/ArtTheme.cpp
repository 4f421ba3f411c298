// Theme helpers of the art generator.
#include "ArtTheme.h"

#include <QLinearGradient>

namespace art {

QFont SansFont(int pixelSize, bool bold) {
    QFont f(QStringLiteral("DejaVu Sans"));
    // Pixels, not points, so the text size does not depend on the DPI.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QImage NewArgb(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before painting.
    img.fill(Qt::transparent);
    return img;
}

QImage ToBmp(const QImage& img) {
    return img.convertToFormat(QImage::Format_RGB888);
}

QPainterPath Rounded(const QRectF& r, qreal radius) {
    QPainterPath path;
    // The half-pixel inset centres a 1-pixel pen on whole pixels: a width of 463 gives edges at
    // 0.5 and 462.5, filling columns 0 and 462.
    path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return path;
}

void FillGradient(QPainter& p, const QPainterPath& path, const QColor& top, const QColor& bottom) {
    QRectF b = path.boundingRect();
    QLinearGradient g(b.topLeft(), b.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(path, g);
}

void Glow(QPainter& p, const QPainterPath& path, const QColor& color, int width) {
    p.save();
    p.setBrush(Qt::NoBrush);
    for (int i = width; i >= 1; --i) {
        QColor c = color;
        // The strokes overlap, so opacity builds up towards the path: with width 6 the first pen
        // is 12 wide at 0.16 / 6 of the colour's alpha, the last 2 wide at 0.16.
        c.setAlphaF(color.alphaF() * 0.16 * (width - i + 1) / width);
        p.setPen(QPen(c, i * 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    p.restore();
}

void CenteredText(QPainter& p, const QRectF& r, const QString& text, const QFont& font,
                  const QColor& color) {
    // The caller's font and pen survive the call.
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
}

}  // namespace art
