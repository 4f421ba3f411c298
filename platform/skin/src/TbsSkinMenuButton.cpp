// Skinned menu button with the optional track-button part.
#include "skin/TbsSkinMenuButton.h"

#include <QMenu>
#include <QPainter>

namespace velmo::skin {

// A button that opens a menu from its whole face or, in track-button mode, from a strip at the
// right edge. TrackRect defines the strip for the mouse handlers and the painting alike, so the
// hit area and the picture stay together. A left press on the strip sets trackPressed_ and is kept
// from the base class until its release is dealt with here. Other presses go to TbsSkinButton.
TbsSkinMenuButton::TbsSkinMenuButton(QWidget* parent, const std::string& skinDataName)
    : TbsSkinButton(parent, skinDataName) {
    // Without tracking, moves arrive only while a button is held and trackHot_ would not follow a
    // hovering pointer.
    setMouseTracking(true);
}

void TbsSkinMenuButton::SetTrackButtonMode(bool on) {
    trackButtonMode_ = on;
    update();
}

void TbsSkinMenuButton::SetSkinPopupMenu(QMenu* menu) {
    menu_ = menu;
}

QRect TbsSkinMenuButton::TrackRect() const {
    int w = 14;
    if (const TbsSkinElement* e = Element())
        w = e->IntValue("TrackWidth", w);
    // The strip may not be wider than the button. At the default 14 a button 100 wide gets columns
    // 86 to 99, and one 10 wide is all strip.
    w = std::clamp(w, 0, width());
    return QRect(width() - w, 0, w, height());
}

void TbsSkinMenuButton::DropMenu() {
    if (menu_)
        menu_->popup(mapToGlobal(QPoint(0, height())));
}

void TbsSkinMenuButton::HandleMousePress(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && trackButtonMode_ &&
        TrackRect().contains(e->position().toPoint())) {
        trackPressed_ = true;
        trackHot_ = true;
        update();
        // The base class must not see this press, or it would treat it as a press on the main
        // face.
        return;
    }
    TbsSkinButton::HandleMousePress(e);
}

void TbsSkinMenuButton::HandleMouseMove(QMouseEvent* e) {
    bool overTrack = trackButtonMode_ && TrackRect().contains(e->position().toPoint());
    if (overTrack != trackHot_) {
        trackHot_ = overTrack;
        update();
    }
    TbsSkinButton::HandleMouseMove(e);
}

void TbsSkinMenuButton::HandleMouseRelease(QMouseEvent* e) {
    // The release is used up even when the pointer has left the strip, so dragging off cancels the
    // click without reaching the base class.
    if (trackPressed_ && e->button() == Qt::LeftButton) {
        trackPressed_ = false;
        update();
        if (TrackRect().contains(e->position().toPoint()) && isEnabled()) {
            // The callback may destroy the button, so the menu is dropped only if it still exists.
            QPointer<QWidget> alive(this);
            if (OnTrackButtonClick)
                OnTrackButtonClick(this);
            if (alive)
                DropMenu();
        }
        return;
    }
    // Read before the base handler runs, since that may clear pressed_.
    bool wasPressed = pressed_;
    TbsSkinButton::HandleMouseRelease(e);
    if (wasPressed && !trackButtonMode_ && rect().contains(e->position().toPoint()))
        DropMenu();
}

bool TbsSkinMenuButton::HandleKeyPress(QKeyEvent* e) {
    // Alt+Down drops the menu as it does on a combo box.
    if (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier) && menu_) {
        DropMenu();
        return true;
    }
    return TbsSkinButton::HandleKeyPress(e);
}

void TbsSkinMenuButton::PaintFace(QPainter& p, const QRect& r) {
    PaintState s = PushState();
    if (!PaintPicture(p, r, {}, s))
        DrawPlainFace(p, r, s);

    QRect track = TrackRect();
    if (trackButtonMode_) {
        PaintState ts;
        ts.enabled = s.enabled;
        ts.hot = s.enabled && trackHot_ && (!SkinData() || SkinData()->SkinEffects());
        // Needs both flags, so the strip looks released while the pointer is dragged off it with
        // the button held.
        ts.down = s.enabled && trackPressed_ && trackHot_;
        if (!PaintPicture(p, track, "Track", ts) && (ts.hot || ts.down)) {
            p.fillRect(track.adjusted(1, 1, -1, -1),
                       ts.down ? QColor(0, 0, 0, 70) : QColor(255, 255, 255, 28));
        }
        const TbsSkinElement* e = Element();
        // A skin with its own normal track picture is expected to show the division itself, so the
        // line is drawn only without one.
        if (!e || !e->ExactImage("Track", kStateNormal)) {
            p.setPen(QColor(255, 255, 255, 40));
            p.drawLine(track.left(), r.top() + 6, track.left(), r.bottom() - 6);
        }
    }
    const TbsSkinElement* e = Element();
    const QImage* arrow =
        e ? e->Image("Arrow", s.enabled ? kStateNormal : kStateDisabled) : nullptr;
    // The skin's arrow picture comes first. Without it a chevron is drawn, unless the skin element
    // sets ShowArrow to 0.
    if (arrow) {
        QRect ar(QPoint(0, 0), arrow->size());
        ar.moveCenter(track.center());
        p.drawImage(ar, *arrow);
    } else if (!e || e->IntValue("ShowArrow", 1) != 0) {
        DrawChevron(p, track, TextColor());
    }

    QRect captionArea = r;
    // QRect's right edge is inclusive, hence the -1. The strip is kept free of text even outside
    // track-button mode, because the arrow sits there.
    captionArea.setRight(track.left() - 1);
    PaintCaption(p, captionArea);
    if (s.focused)
        DrawFocusRing(p, r, FocusColor());
}

}  // namespace velmo::skin
