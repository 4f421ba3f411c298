// Skinned gauge: a frame with a bar filled in proportion to the value
// (level meters, the recording volume). The value is clamped to the range.
#pragma once

#include "skin/TbsSkinControl.h"

namespace velmo::skin {

class TbsSkinGauge : public SkinWidget<QWidget> {
  public:
    explicit TbsSkinGauge(QWidget* parent = nullptr, const std::string& skinDataName = "gauge");

    void SetValue(int value);
    int Value() const { return value_; }
    // A minimum above the maximum raises the maximum (and the reverse).
    void SetMinValue(int minValue);
    void SetMaxValue(int maxValue);
    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }

    // Shows the fill as a percentage over the bar.
    void SetShowPercent(bool on);
    void SetVertical(bool vertical);

    // The fill in percent (0 when the range is empty).
    int Percent() const;

    QSize sizeHint() const override { return vertical_ ? QSize(16, 100) : QSize(120, 16); }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    bool showPercent_ = false;
    bool vertical_ = false;
};

}  // namespace velmo::skin
