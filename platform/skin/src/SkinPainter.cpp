// Nine-slice stretching with a cache, and the plain drawn look.
#include "skin/SkinPainter.h"

#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>

namespace velmo::skin {

// Draws the pictures and fallback shapes of skinned controls. NineSlice cuts a picture into a
// three by three grid, keeps the corners at their size where they fit, stretches the rest, and
// stores the result in QPixmapCache so that repeated paints at one size reuse it. DrawNineSlice
// puts that pixmap on a painter. A null picture or an empty size gives a null pixmap, and nothing
// is drawn. The plain face, focus ring and chevron are drawn directly and restore the painter's
// state afterwards.
QPixmap NineSlice(const QImage& image, const QSize& size, const QMargins& margins, qreal dpr) {
    if (image.isNull() || size.isEmpty())
        return {};
    dpr = std::clamp(dpr, 1.0, 4.0);
    // The picture's cacheKey changes with its content, and size, margins and density each alter
    // the result, so a key without one of them could return the wrong pixmap.
    const QString key = QStringLiteral("velmo-skin:%1:%2x%3:%4,%5,%6,%7@%8")
                            .arg(image.cacheKey())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(margins.left())
                            .arg(margins.top())
                            .arg(margins.right())
                            .arg(margins.bottom())
                            .arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    const int iw = image.width(), ih = image.height();
    // Source margins may not exceed the picture, target margins not the size.
    int sl = std::clamp(margins.left(), 0, iw), sr = std::clamp(margins.right(), 0, iw - sl);
    int st = std::clamp(margins.top(), 0, ih), sb = std::clamp(margins.bottom(), 0, ih - st);
    int dl = sl, dr = sr, dt = st, db = sb;
    // Margins wider than the target shrink in proportion: 10 and 30 in a width of 20 become 5 and
    // 15. The middle column is then empty and is skipped below.
    if (dl + dr > size.width()) {
        dl = size.width() * sl / std::max(1, sl + sr);
        dr = size.width() - dl;
    }
    if (dt + db > size.height()) {
        dt = size.height() * st / std::max(1, st + sb);
        db = size.height() - dt;
    }

    // Drawn at the screen's pixel density so that high-density screens get
    // sharp edges; the picture itself is scaled up only where it stretches.
    QImage out(size * dpr, QImage::Format_ARGB32_Premultiplied);
    // From here the painter works in logical units: a 100 by 20 target at density 2 has 200 by 40
    // pixels, yet the grid below still ends at 100 and 20.
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const int sx[4] = {0, sl, iw - sr, iw};
        const int sy[4] = {0, st, ih - sb, ih};
        const int dx[4] = {0, dl, size.width() - dr, size.width()};
        const int dy[4] = {0, dt, size.height() - db, size.height()};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                QRect src(sx[c], sy[r], sx[c + 1] - sx[c], sy[r + 1] - sy[r]);
                QRect dst(dx[c], dy[r], dx[c + 1] - dx[c], dy[r + 1] - dy[r]);
                if (src.isEmpty() || dst.isEmpty())
                    continue;
                p.drawImage(dst, image, src);
            }
        }
    }
    QPixmap result = QPixmap::fromImage(out);
    QPixmapCache::insert(key, result);
    return result;
}

void DrawNineSlice(QPainter& painter, const QRect& target, const QImage& image,
                   const QMargins& margins) {
    QPixmap pm = NineSlice(image, target.size(), margins);
    if (!pm.isNull())
        painter.drawPixmap(target.topLeft(), pm);
}

void DrawPlainFace(QPainter& painter, const QRect& rect, const PaintState& state) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled wins over down, and down over hot. Checked changes only the border, so it combines
    // with each of them.
    QColor face = !state.enabled ? PlainPalette::Face().darker(120)
                  : state.down   ? PlainPalette::FaceDown()
                  : state.hot    ? PlainPalette::FaceHot()
                                 : PlainPalette::Face();
    QColor border = state.checked ? PlainPalette::Accent() : PlainPalette::Border();
    painter.setPen(QPen(border, 1));
    painter.setBrush(face);
    // Half a pixel inwards keeps the one-pixel outline wholly inside rect.
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.restore();
}

void DrawFocusRing(QPainter& painter, const QRect& rect, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    painter.restore();
}

void DrawChevron(QPainter& painter, const QRect& rect, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // In a 20 by 30 rectangle w is 9, so the arrow spans 9 across and 4.5 down around the centre.
    const qreal w = std::min(rect.width(), rect.height()) * 0.45;
    const QPointF c = QRectF(rect).center();
    QPainterPath path;
    path.moveTo(c.x() - w / 2, c.y() - w / 4);
    path.lineTo(c.x(), c.y() + w / 4);
    path.lineTo(c.x() + w / 2, c.y() - w / 4);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

}  // namespace velmo::skin
