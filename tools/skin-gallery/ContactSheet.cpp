// Contact sheet layout: a first pass measures, a second pass paints.
#include "ContactSheet.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace {
// Spacing in pixels. kCaption is the strip kept under each picture for its text, and kRowLabel is
// the width a labelled row gives up on the left.
constexpr int kMargin = 24;
constexpr int kGap = 14;
constexpr int kCaption = 18;
constexpr int kRowLabel = 150;

QFont SheetFont(int px, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}
}  // namespace

void ContactSheet::Section(const QString& title) {
    items_.push_back({Item::kSection, title, {}});
}

void ContactSheet::NewRow(const QString& label) {
    items_.push_back({Item::kRow, label, {}});
}

void ContactSheet::Cell(const QPixmap& picture, const QString& caption) {
    items_.push_back({Item::kCell, caption, picture});
}

// Both passes run the same layout code, so the measured height fits what is painted. The painter
// is inactive in pass 0: every drawing call has to stay behind pass == 1, while each change to x,
// y, rowStart and rowHeight has to stay outside it.
QImage ContactSheet::Render() const {
    // Pass 0 measures the height, pass 1 paints.
    QImage out;
    for (int pass = 0; pass < 2; ++pass) {
        QPainter p;
        if (pass == 1) {
            p.begin(&out);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
        }
        int x = kMargin, y = kMargin, rowHeight = 0, rowStart = kMargin;
        // A row's height is known only after its last cell, so y moves on here. A row without
        // cells has rowHeight 0 and takes up no space.
        auto endRow = [&] {
            if (rowHeight > 0)
                y += rowHeight + kCaption + kGap;
            rowHeight = 0;
            x = rowStart;
        };
        for (const Item& it : items_) {
            switch (it.kind) {
                case Item::kSection:
                    endRow();
                    y += 10;
                    if (pass == 1) {
                        p.setFont(SheetFont(18, true));
                        p.setPen(QColor(0xe6, 0xf1, 0xf8));
                        p.drawText(QRect(kMargin, y, width_ - 2 * kMargin, 26),
                                   Qt::AlignLeft | Qt::AlignVCenter, it.text);
                        p.setPen(QColor(0x1c, 0x40, 0x5a));
                        p.drawLine(kMargin, y + 30, width_ - kMargin, y + 30);
                    }
                    y += 42;
                    rowStart = kMargin;
                    x = rowStart;
                    break;
                case Item::kRow:
                    endRow();
                    rowStart = kMargin;
                    if (!it.text.isEmpty()) {
                        rowStart = kMargin + kRowLabel;
                        if (pass == 1) {
                            p.setFont(SheetFont(12, true));
                            p.setPen(QColor(0x8f, 0xb0, 0xc6));
                            p.drawText(QRect(kMargin, y, kRowLabel - 8, 40),
                                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, it.text);
                        }
                    }
                    x = rowStart;
                    break;
                case Item::kCell: {
                    // Layout counts logical pixels: a 200 by 100 picture with a device pixel ratio
                    // of 2 takes 100 by 50 on the sheet.
                    const QSize s = it.picture.size() / it.picture.devicePixelRatio();
                    QFontMetrics fm(SheetFont(11));
                    const int w = std::max(s.width(), fm.horizontalAdvance(it.text));
                    // The x > rowStart test keeps the first cell of a line where it is even if it
                    // is too wide, as wrapping it would only add an empty line. On a sheet 1500
                    // wide, later cells wrap once they would pass x = 1476. Wrapped lines start at
                    // rowStart, so they stay clear of the label column.
                    if (x > rowStart && x + w > width_ - kMargin) {
                        y += rowHeight + kCaption + kGap;
                        rowHeight = 0;
                        x = rowStart;
                    }
                    if (pass == 1) {
                        // A faint checker shows where a picture is transparent.
                        QRect frame(x, y, s.width(), s.height());
                        p.fillRect(frame.adjusted(-1, -1, 1, 1), QColor(0x0a, 0x1c, 0x29));
                        p.drawPixmap(frame.topLeft(), it.picture);
                        p.setFont(SheetFont(11));
                        p.setPen(QColor(0x8f, 0xb0, 0xc6));
                        p.drawText(QRect(x, y + s.height() + 2, w, kCaption),
                                   Qt::AlignLeft | Qt::AlignTop, it.text);
                    }
                    x += w + kGap;
                    rowHeight = std::max(rowHeight, s.height());
                    break;
                }
            }
        }
        endRow();
        if (pass == 0) {
            // The image can be made only now that y is final. Pass 1 begins its painter on it, and
            // that painter ends with the loop body, before the image is returned.
            out = QImage(width_, y + kMargin, QImage::Format_RGB32);
            out.fill(QColor(0x06, 0x13, 0x1d));
        }
    }
    return out;
}
