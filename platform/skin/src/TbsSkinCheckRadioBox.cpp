// Skinned check box and radio button with the group rules.
#include "skin/TbsSkinCheckRadioBox.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmo::skin {

namespace {
constexpr const char* kCheckName = "checkbox";
constexpr const char* kRadioName = "radiobox";
constexpr int kGap = 6;
constexpr int kInset = 2;  // room for the focus ring left of the box
}  // namespace

TbsSkinCheckRadioBox::TbsSkinCheckRadioBox(QWidget* parent, bool radio)
    : SkinPushWidget(parent, radio ? kRadioName : kCheckName, true), radio_(radio) {
    setAttribute(Qt::WA_Hover);
}

void TbsSkinCheckRadioBox::SetChecked(bool checked) {
    if (!radio_) {
        checked_ = checked;
        update();
        if (OnClick)
            OnClick(this);
        return;
    }
    if (!checked) {
        if (checked_) {
            checked_ = false;
            update();
        }
        return;
    }
    if (checked_)
        return;
    for (TbsSkinCheckRadioBox* other : Group()) {
        if (other != this && other->checked_) {
            other->checked_ = false;
            other->update();
        }
    }
    checked_ = true;
    update();
    if (OnClick)
        OnClick(this);
}

void TbsSkinCheckRadioBox::SetRadio(bool radio) {
    if (radio == radio_)
        return;
    radio_ = radio;
    if (SkinDataName() == (radio ? kCheckName : kRadioName))
        SetSkinDataName(radio ? kRadioName : kCheckName);
    update();
}

void TbsSkinCheckRadioBox::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TbsSkinCheckRadioBox::SetUseSkinFont(bool on) {
    useSkinFont_ = on;
    update();
}

void TbsSkinCheckRadioBox::SetFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}

void TbsSkinCheckRadioBox::Activate() {
    if (!isEnabled())
        return;
    SetChecked(radio_ ? true : !checked_);
}

QSize TbsSkinCheckRadioBox::BoxSize() const {
    if (const TbsSkinElement* e = Element()) {
        if (const QImage* img = e->Image({}, kStateNormal))
            return img->size();
    }
    return QSize(14, 14);
}

QSize TbsSkinCheckRadioBox::sizeHint() const {
    QFontMetrics fm(useSkinFont_ ? SkinFont() : font());
    QSize box = BoxSize();
    int w =
        kInset + box.width() + (caption_.isEmpty() ? 0 : kGap + fm.horizontalAdvance(caption_)) + 4;
    return QSize(w, std::max(box.height(), fm.height()) + 4);
}

std::vector<TbsSkinCheckRadioBox*> TbsSkinCheckRadioBox::Group() const {
    std::vector<TbsSkinCheckRadioBox*> group;
    if (QWidget* parent = parentWidget()) {
        for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            auto* r = dynamic_cast<TbsSkinCheckRadioBox*>(w);
            if (r && r->radio_ && r->groupIndex_ == groupIndex_)
                group.push_back(r);
        }
    }
    return group;
}

bool TbsSkinCheckRadioBox::HandleKeyPress(QKeyEvent* e) {
    // Arrow keys walk a radio group, checking the radio they reach.
    if (radio_ && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() == Qt::Key_Left ||
                   e->key() == Qt::Key_Right)) {
        std::vector<TbsSkinCheckRadioBox*> group;
        for (TbsSkinCheckRadioBox* r : Group())
            if (r->isEnabled() && r->isVisible() && r->CanFocused())
                group.push_back(r);
        auto self = std::find(group.begin(), group.end(), this);
        if (group.size() < 2 || self == group.end())
            return true;
        const bool back = e->key() == Qt::Key_Up || e->key() == Qt::Key_Left;
        std::ptrdiff_t i = self - group.begin();
        std::ptrdiff_t n = static_cast<std::ptrdiff_t>(group.size());
        TbsSkinCheckRadioBox* next = group[static_cast<std::size_t>((i + (back ? n - 1 : 1)) % n)];
        next->setFocus(Qt::TabFocusReason);
        next->SetChecked(true);
        return true;
    }
    return SkinPushWidget::HandleKeyPress(e);
}

void TbsSkinCheckRadioBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    PaintState s = PushState();
    s.checked = checked_;
    QSize box = BoxSize();
    QRect boxRect(QPoint(kInset, (height() - box.height()) / 2), box);

    if (!PaintPicture(p, boxRect, {}, s)) {
        QRectF b = QRectF(boxRect).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor border = !s.enabled ? PlainPalette::Border().darker(130)
                        : s.hot    ? PlainPalette::Accent()
                                   : PlainPalette::Border();
        p.setPen(QPen(border, 1));
        p.setBrush(s.down ? PlainPalette::FaceDown() : PlainPalette::Trough());
        if (radio_)
            p.drawEllipse(b);
        else
            p.drawRoundedRect(b, 3, 3);
        if (checked_) {
            QColor mark = s.enabled ? PlainPalette::Accent() : PlainPalette::TextDisabled();
            if (radio_) {
                p.setPen(Qt::NoPen);
                p.setBrush(mark);
                p.drawEllipse(b.center(), b.width() * 0.25, b.height() * 0.25);
            } else {
                QPainterPath tick;
                tick.moveTo(b.left() + b.width() * 0.22, b.top() + b.height() * 0.52);
                tick.lineTo(b.left() + b.width() * 0.43, b.top() + b.height() * 0.72);
                tick.lineTo(b.left() + b.width() * 0.78, b.top() + b.height() * 0.30);
                p.setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                p.drawPath(tick);
            }
        }
    }

    QRect textRect = rect().adjusted(kInset + box.width() + kGap, 0, 0, 0);
    if (!caption_.isEmpty()) {
        SetCaptionFont(p, useSkinFont_, fontColor_);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
    }
    if (s.focused) {
        QRect ring = caption_.isEmpty() ? boxRect.adjusted(-2, -2, 2, 2) : rect();
        DrawFocusRing(p, ring, FocusColor());
    }
}

}  // namespace velmo::skin
