// Skinned check box and radio button. Setting Checked on a check box runs
// OnClick every time, whether or not the state changes; a radio button runs it
// only when it becomes checked, after the others of its group (same parent,
// same GroupIndex) have been unchecked.
#pragma once

#include "skin/SkinPushWidget.h"

#include <QString>

#include <vector>

namespace velmo::skin {

class TbsSkinCheckRadioBox : public SkinPushWidget {
  public:
    // A check box ("checkbox"), or a radio button ("radiobox") when radio.
    explicit TbsSkinCheckRadioBox(QWidget* parent = nullptr, bool radio = false);

    void SetChecked(bool checked);
    [[nodiscard]] bool Checked() const { return checked_; }

    // Switching the kind also switches a default skin data name.
    void SetRadio(bool radio);
    [[nodiscard]] bool Radio() const { return radio_; }

    void SetGroupIndex(int group) { groupIndex_ = group; }
    int GroupIndex() const { return groupIndex_; }

    void SetCaption(const QString& caption);
    const QString& Caption() const { return caption_; }

    void SetUseSkinFont(bool on);
    void SetFontColor(const QColor& color);

    TNotifyEvent OnClick;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;
    [[nodiscard]] bool HandleKeyPress(QKeyEvent* e) override;
    // Toggles a check box; checks a radio button.
    void Activate() override;

  private:
    // The radios of this one's group (same parent and group index), itself
    // included, in the parent's child order.
    std::vector<TbsSkinCheckRadioBox*> Group() const;
    QSize BoxSize() const;

    bool checked_ = false;
    bool radio_ = false;
    int groupIndex_ = 0;
    QString caption_;
    bool useSkinFont_ = true;
    QColor fontColor_ = QColor(Qt::white);
};

}  // namespace velmo::skin
