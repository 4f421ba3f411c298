// Skinned menu button: a button with a drop arrow. In track-button mode the
// arrow is a part of its own (the track button) with its own hover and press
// looks and its own click; otherwise the whole button is one target.
#pragma once

#include "skin/TbsSkinButton.h"

class QMenu;

namespace velmo::skin {

class TbsSkinMenuButton : public TbsSkinButton {
  public:
    explicit TbsSkinMenuButton(QWidget* parent = nullptr,
                               const std::string& skinDataName = "toolmenubutton");

    void SetTrackButtonMode(bool on);
    [[nodiscard]] bool TrackButtonMode() const { return trackButtonMode_; }

    // A menu dropped below the button by a click on the arrow (track mode)
    // or on the button; none by default. The button does not own it.
    void SetSkinPopupMenu(QMenu* menu);

    // The arrow part: the skin's TrackWidth, 14 pixels without one.
    QRect TrackRect() const;

    // A click on the track button (track-button mode only).
    TNotifyEvent OnTrackButtonClick;

  protected:
    void PaintFace(QPainter& painter, const QRect& rect) override;
    void HandleMousePress(QMouseEvent* e) override;
    void HandleMouseRelease(QMouseEvent* e) override;
    void HandleMouseMove(QMouseEvent* e) override;
    [[nodiscard]] bool HandleKeyPress(QKeyEvent* e) override;

  private:
    void DropMenu();

    bool trackButtonMode_ = false;
    bool trackPressed_ = false;
    bool trackHot_ = false;
    QPointer<QMenu> menu_;
};

}  // namespace velmo::skin
