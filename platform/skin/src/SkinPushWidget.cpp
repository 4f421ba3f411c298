// Press handling shared by the push button and the check and radio boxes.
#include "skin/SkinPushWidget.h"

namespace velmo::skin {

// Turns mouse and keyboard input into a pressed look and a call to Activate. A left press or Space
// sets pressed_, and the release activates; Enter activates at once. PushState shows the control
// as down only while the pointer is over it or Space is held, so a press dragged outside looks
// released though pressed_ stays set.
PaintState SkinPushWidget::PushState() const {
    PaintState s = CurrentState();
    s.down = s.down && (hot_ || keyDown_);
    return s;
}

bool SkinPushWidget::HandleKeyPress(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space) {
        if (!e->isAutoRepeat()) {
            keyDown_ = true;
            pressed_ = true;
            update();
        }
        return true;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (!e->isAutoRepeat())
            Activate();
        return true;
    }
    return false;
}

bool SkinPushWidget::HandleKeyRelease(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        bool wasDown = keyDown_;
        keyDown_ = false;
        pressed_ = false;
        update();
        // Losing the focus clears keyDown_, so a Space release that arrives after that does not
        // activate.
        if (wasDown)
            Activate();
        return true;
    }
    return false;
}

void SkinPushWidget::HandleFocusOut() {
    // The Space release may go to another widget now, which would leave this one stuck down.
    if (keyDown_) {
        keyDown_ = false;
        pressed_ = false;
        update();
    }
}

void SkinPushWidget::HandleMousePress(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    hot_ = true;
    update();
}

void SkinPushWidget::HandleMouseMove(QMouseEvent* e) {
    // Dragging off the control releases the look; dragging back presses again.
    if (!(e->buttons() & Qt::LeftButton))
        return;
    bool inside = rect().contains(e->position().toPoint());
    if (inside != hot_) {
        hot_ = inside;
        update();
    }
}

void SkinPushWidget::HandleMouseRelease(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_)
        return;
    // Cleared before Activate, so code run by the click already sees the button released.
    pressed_ = false;
    update();
    if (rect().contains(e->position().toPoint()))
        Activate();
}

}  // namespace velmo::skin
