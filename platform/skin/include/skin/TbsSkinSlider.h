// Skinned slider (track bar). Setting the value clamps it to the range and
// runs OnChange only when the value changes; so does a range change that
// moves the value, and every user move by mouse, wheel or key.
#pragma once

#include "skin/TbsSkinControl.h"

namespace velmo::skin {

class TbsSkinSlider : public SkinWidget<QWidget> {
  public:
    explicit TbsSkinSlider(QWidget* parent = nullptr, const std::string& skinDataName = "slider");

    void SetValue(int value);
    int Value() const { return value_; }

    // A minimum above the maximum raises the maximum (and the reverse).
    void SetMinValue(int minValue);
    void SetMaxValue(int maxValue);
    void SetRange(int minValue, int maxValue);
    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }

    // Arrow keys and the wheel move by Step, Page Up and Page Down by PageSize.
    void SetStep(int step) { step_ = std::max(1, step); }
    void SetPageSize(int page) { page_ = std::max(1, page); }

    void SetVertical(bool vertical);
    [[nodiscard]] bool Vertical() const { return vertical_; }

    TNotifyEvent OnChange;

    // The thumb's rectangle for the current value.
    QRect ThumbRect() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    [[nodiscard]] bool HandleKeyPress(QKeyEvent* e) override;
    void HandleMousePress(QMouseEvent* e) override;
    void HandleMouseRelease(QMouseEvent* e) override;
    void HandleMouseMove(QMouseEvent* e) override;

  private:
    QSize ThumbSize() const;
    int ValueAt(const QPoint& pos) const;
    void ApplyClamped();

    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    int step_ = 1;
    int page_ = 10;
    bool vertical_ = false;
    bool dragging_ = false;
    int grabOffset_ = 0;
};

}  // namespace velmo::skin
