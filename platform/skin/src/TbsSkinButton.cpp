// Skinned push button.
#include "skin/TbsSkinButton.h"

#include <QPainter>

namespace velmo::skin {

// Paints a push button and reports its clicks through OnClick. Presses handled by the base class
// end in Activate, which calls Click, the same path a program can use. Painting goes through
// PaintFace, which lays the caption over the skin picture or the plain face. Setters store a value
// and repaint, and SkinChanged also applies the skin's size when that is asked for.
TbsSkinButton::TbsSkinButton(QWidget* parent, const std::string& skinDataName)
    : SkinPushWidget(parent, skinDataName, true) {
    setAttribute(Qt::WA_Hover);
}

void TbsSkinButton::SetCaption(const QString& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
}

void TbsSkinButton::SetUseSkinSize(bool on) {
    useSkinSize_ = on;
    SkinChanged();
}

void TbsSkinButton::SetUseSkinFont(bool on) {
    useSkinFont_ = on;
    update();
}

void TbsSkinButton::SetFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}

void TbsSkinButton::SetGlyph(const QImage& glyph) {
    glyph_ = glyph;
    update();
}

void TbsSkinButton::SkinChanged() {
    if (useSkinSize_) {
        if (const TbsSkinElement* e = Element()) {
            QSize s = e->SizeValue("Size");
            // Without a valid Size entry the normal picture's own size is used; with neither, the
            // button keeps its present size.
            if (!s.isValid()) {
                if (const QImage* img = e->Image({}, kStateNormal))
                    s = img->size();
            }
            if (s.isValid())
                resize(s);
        }
    }
    update();
}

QSize TbsSkinButton::sizeHint() const {
    if (const TbsSkinElement* e = Element()) {
        QSize s = e->SizeValue("Size");
        if (s.isValid())
            return s;
    }
    QFontMetrics fm(useSkinFont_ ? SkinFont() : font());
    // A caption 100 pixels wide gives a width of 124, while one of 40 gives 64 and is raised to
    // 75.
    return QSize(std::max(75, fm.horizontalAdvance(caption_) + 24), std::max(25, fm.height() + 12));
}

void TbsSkinButton::Click() {
    if (!isEnabled())
        return;
    if (OnClick)
        OnClick(this);
}

void TbsSkinButton::Activate() {
    Click();
}

void TbsSkinButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    PaintFace(p, rect());
}

void TbsSkinButton::PaintFace(QPainter& p, const QRect& r) {
    PaintState s = PushState();
    // The focus ring comes last so that neither picture nor caption covers it.
    if (!PaintPicture(p, r, {}, s))
        DrawPlainFace(p, r, s);
    PaintCaption(p, r);
    if (s.focused)
        DrawFocusRing(p, r, FocusColor());
}

void TbsSkinButton::PaintCaption(QPainter& p, const QRect& r) {
    PaintState s = PushState();
    QRect area = r;
    if (s.down)
        area.translate(0, 1);
    if (!glyph_.isNull()) {
        // Width and height are limited separately, so a 40 by 20 glyph in a 30 by 30 area is
        // squeezed to 30 by 20.
        QSize g = glyph_.size().boundedTo(area.size());
        QRect gr(QPoint(0, 0), g);
        if (caption_.isEmpty()) {
            gr.moveCenter(area.center());
        } else {
            gr.moveLeft(area.left() + 6);
            gr.moveTop(area.top() + (area.height() - g.height()) / 2);
            // The caption is centred in what remains: a 16-pixel glyph in an area starting at 0
            // covers 6 to 21, and the text area starts at 25.
            area.setLeft(gr.right() + 4);
        }
        p.save();
        if (!s.enabled)
            p.setOpacity(0.45);
        p.drawImage(gr, glyph_);
        p.restore();
    }
    if (caption_.isEmpty())
        return;
    SetCaptionFont(p, useSkinFont_, fontColor_);
    p.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, caption_);
}

}  // namespace velmo::skin
