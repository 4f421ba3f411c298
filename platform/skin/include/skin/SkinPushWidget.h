// The press handling a push button and a check or radio box share: Space
// presses and its release acts, Enter acts at once, a left click acts when
// released over the control, and the down look follows the mouse off and on.
#pragma once

#include "skin/TbsSkinControl.h"

namespace velmo::skin {

class SkinPushWidget : public SkinWidget<QWidget> {
  public:
    using SkinWidget<QWidget>::SkinWidget;

  protected:
    // What a finished press does: a button clicks, a box toggles.
    virtual void Activate() = 0;

    // The state to paint: down only while the press would still act.
    PaintState PushState() const;

    [[nodiscard]] bool HandleKeyPress(QKeyEvent* e) override;
    [[nodiscard]] bool HandleKeyRelease(QKeyEvent* e) override;
    void HandleFocusOut() override;
    void HandleMousePress(QMouseEvent* e) override;
    void HandleMouseRelease(QMouseEvent* e) override;
    void HandleMouseMove(QMouseEvent* e) override;

    bool keyDown_ = false;
};

}  // namespace velmo::skin
