// Shared state of the skinned controls and the key-code mapping.
#include "skin/TbsSkinControl.h"

namespace velmo::skin {

int VirtualKeyFromQt(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
            return 18;
        case Qt::Key_Pause:
            return 19;
        case Qt::Key_CapsLock:
            return 20;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Menu:
            return 93;
        default:
            return 0;
    }
}

TbsSkinControl::TbsSkinControl(QWidget* self, std::string defaultName, bool canFocused)
    : self_(self), skinDataName_(std::move(defaultName)) {
    SetCanFocused(canFocused);
}

TbsSkinControl::~TbsSkinControl() {
    QObject::disconnect(skinConnection_);
}

void TbsSkinControl::SetSkinData(TbsSkinData* skin) {
    if (skin_ == skin)
        return;
    QObject::disconnect(skinConnection_);
    skin_ = skin;
    if (skin) {
        skinConnection_ = QObject::connect(skin, &TbsSkinData::Changed, self_, [this] {
            elementResolved_ = false;
            SkinChanged();
        });
    }
    elementResolved_ = false;
    SkinChanged();
}

void TbsSkinControl::SetSkinDataName(const std::string& name) {
    if (name == skinDataName_)
        return;
    skinDataName_ = name;
    elementResolved_ = false;
    SkinChanged();
}

const TbsSkinElement* TbsSkinControl::Element() const {
    // A skin that has gone away takes its elements with it.
    if (!skin_) {
        element_ = nullptr;
        elementResolved_ = false;
        return nullptr;
    }
    if (!elementResolved_) {
        element_ = skin_ ? skin_->Find(skinDataName_) : nullptr;
        elementResolved_ = true;
    }
    return element_;
}

void TbsSkinControl::SetCanFocused(bool on) {
    canFocused_ = on;
    self_->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    if (!on && self_->hasFocus())
        self_->clearFocus();
}

PaintState TbsSkinControl::CurrentState() const {
    PaintState s;
    s.enabled = self_->isEnabled();
    bool effects = !skin_ || skin_->SkinEffects();
    s.hot = s.enabled && hot_ && effects;
    s.down = s.enabled && pressed_;
    s.focused = showFocus_;
    return s;
}

void TbsSkinControl::SkinChanged() {
    self_->update();
}

bool TbsSkinControl::PaintPicture(QPainter& painter, const QRect& rect, std::string_view part,
                                  const PaintState& s) const {
    const TbsSkinElement* e = Element();
    if (!e)
        return false;
    std::string state;
    if (s.checked)
        state = "Checked";
    if (!s.enabled)
        state += "Disabled";
    else if (s.down)
        state += "Down";
    else if (s.hot)
        state += "Hot";
    else if (s.focused && e->ExactImage(part, s.checked ? "CheckedFocused" : "Focused"))
        state += "Focused";
    const QImage* img = e->Image(part, state);
    if (!img)
        return false;
    const bool dim = !s.enabled && !e->ExactImage(part, state);
    painter.save();
    if (dim)
        painter.setOpacity(0.45);
    DrawNineSlice(painter, rect, *img, e->Margins(part));
    painter.restore();
    return true;
}

QColor TbsSkinControl::FocusColor() const {
    const TbsSkinElement* e = Element();
    return e ? e->Color("FocusColor", {}, PlainPalette::Accent()) : PlainPalette::Accent();
}

QFont TbsSkinControl::SkinFont() const {
    const TbsSkinElement* e = Element();
    return e ? e->Font(self_->font()) : self_->font();
}

QColor TbsSkinControl::TextColor() const {
    PaintState s = CurrentState();
    const TbsSkinElement* e = Element();
    QColor plain = s.enabled ? PlainPalette::Text() : PlainPalette::TextDisabled();
    if (!e)
        return plain;
    std::string_view state = !s.enabled ? kStateDisabled
                             : s.down   ? kStateDown
                             : s.hot    ? kStateHot
                                        : kStateNormal;
    return e->Color("FontColor", state, plain);
}

void TbsSkinControl::SetCaptionFont(QPainter& painter, bool useSkinFont,
                                    const QColor& fontColor) const {
    if (useSkinFont) {
        painter.setFont(SkinFont());
        painter.setPen(TextColor());
    } else {
        painter.setFont(self_->font());
        painter.setPen(self_->isEnabled() ? fontColor : PlainPalette::TextDisabled());
    }
}

}  // namespace velmo::skin
