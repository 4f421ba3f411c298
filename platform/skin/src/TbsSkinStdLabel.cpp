// Skinned text label.
#include "skin/TbsSkinStdLabel.h"

#include <QPainter>

namespace velmo::skin {

// Draws a text label that can size itself to its text and report clicks. Changes of caption, font
// choice or skin go through Fit because they can alter the measured size, while colour, alignment
// and wrapping only repaint. Fit resizes to sizeHint, and only while autoSize_ is on.
TbsSkinStdLabel::TbsSkinStdLabel(QWidget* parent, const std::string& skinDataName)
    : SkinWidget<QWidget>(parent, skinDataName, false) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void TbsSkinStdLabel::SetCaption(const QString& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    Fit();
    update();
}

void TbsSkinStdLabel::SetUseSkinFont(bool on) {
    useSkinFont_ = on;
    Fit();
    update();
}

void TbsSkinStdLabel::SetFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}

void TbsSkinStdLabel::SetAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void TbsSkinStdLabel::SetWordWrap(bool on) {
    wordWrap_ = on;
    update();
}

void TbsSkinStdLabel::SetAutoSize(bool on) {
    autoSize_ = on;
    Fit();
}

// A new skin may bring another font, which makes the old fitted size stale.
void TbsSkinStdLabel::SkinChanged() {
    Fit();
    update();
}

void TbsSkinStdLabel::Fit() {
    if (autoSize_)
        resize(sizeHint());
}

QSize TbsSkinStdLabel::sizeHint() const {
    // Follows the same useSkinFont_ switch as the painting, so the measured font matches the
    // choice made there. The height is always one line, even with word wrap on.
    QFontMetrics fm(useSkinFont_ ? SkinFont() : font());
    return QSize(fm.horizontalAdvance(caption_) + 2, fm.height());
}

void TbsSkinStdLabel::HandleMouseRelease(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled() &&
        OnClick)
        OnClick(this);
}

void TbsSkinStdLabel::paintEvent(QPaintEvent*) {
    if (caption_.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    SetCaptionFont(p, useSkinFont_, fontColor_);
    int flags = static_cast<int>(alignment_) | (wordWrap_ ? Qt::TextWordWrap : Qt::TextSingleLine);
    p.drawText(rect(), flags, caption_);
}

}  // namespace velmo::skin
