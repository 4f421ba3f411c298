// Skinned panel.
#include "skin/TbsSkinPanel.h"

#include <QPainter>

namespace velmo::skin {

// Paints a background with an optional caption on it. The setters only store a value and ask for a
// repaint, and paintEvent works from what they stored. The background is the skin picture or,
// failing that, a rounded box; transparent mode drops it but keeps the caption.
TbsSkinPanel::TbsSkinPanel(QWidget* parent, const std::string& skinDataName)
    : SkinWidget<QWidget>(parent, skinDataName, false) {}

void TbsSkinPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TbsSkinPanel::SetTransparent(bool on) {
    transparent_ = on;
    update();
}

void TbsSkinPanel::SetCaptionAlignment(Qt::Alignment alignment) {
    captionAlignment_ = alignment;
    update();
}

void TbsSkinPanel::SetUseSkinFont(bool on) {
    useSkinFont_ = on;
    update();
}

void TbsSkinPanel::SetFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}

void TbsSkinPanel::paintEvent(QPaintEvent*) {
    if (transparent_ && caption_.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    PaintState s = CurrentState();
    // The panel does not react to the pointer, so the hover state is removed before the picture is
    // chosen.
    s.hot = false;
    if (!transparent_ && !PaintPicture(p, rect(), {}, s)) {
        const TbsSkinElement* e = Element();
        QColor fill = e ? e->Color("Color", {}, PlainPalette::Face()) : PlainPalette::Face();
        p.setPen(QPen(PlainPalette::Border(), 1));
        p.setBrush(fill);
        // The half-pixel inset puts the one-pixel border on pixel centres, so antialiasing does
        // not spread it over two rows.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
    if (!caption_.isEmpty()) {
        SetCaptionFont(p, useSkinFont_, fontColor_);
        // Only a top-aligned caption is moved down by 6. Otherwise the area keeps the full height,
        // so vertical centring stays true.
        const QRect area = (captionAlignment_ & Qt::AlignTop) ? rect().adjusted(10, 6, -10, 0)
                                                              : rect().adjusted(10, 0, -10, 0);
        p.drawText(area, static_cast<int>(captionAlignment_) | Qt::TextSingleLine, caption_);
    }
}

}  // namespace velmo::skin
