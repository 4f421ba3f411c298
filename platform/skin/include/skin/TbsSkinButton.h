// Skinned push button: a caption over the pictures of its skin data name
// (normal, hot, down, disabled, focused), clicked by mouse, Enter or Space.
#pragma once

#include "skin/SkinPushWidget.h"

#include <QString>

namespace velmo::skin {

class TbsSkinButton : public SkinPushWidget {
  public:
    explicit TbsSkinButton(QWidget* parent = nullptr, const std::string& skinDataName = "button");

    void SetCaption(const QString& caption);
    const QString& Caption() const { return caption_; }

    // With skin size on, the button takes the size of its normal picture.
    void SetUseSkinSize(bool on);
    [[nodiscard]] bool UseSkinSize() const { return useSkinSize_; }

    // With the skin font on (the default) the caption uses the element's font
    // and colours; off, the widget's own font and FontColor.
    void SetUseSkinFont(bool on);
    [[nodiscard]] bool UseSkinFont() const { return useSkinFont_; }
    void SetFontColor(const QColor& color);

    // A picture drawn left of the caption (or centred without one).
    void SetGlyph(const QImage& glyph);

    // Runs OnClick as a user click would (the button must be enabled).
    void Click();

    TNotifyEvent OnClick;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void Activate() override;
    void SkinChanged() override;

    // The face of the button; the menu button adds its arrow part.
    virtual void PaintFace(QPainter& painter, const QRect& rect);
    void PaintCaption(QPainter& painter, const QRect& rect);

  private:
    QString caption_;
    QImage glyph_;
    QColor fontColor_ = QColor(Qt::white);
    bool useSkinSize_ = false;
    bool useSkinFont_ = true;
};

}  // namespace velmo::skin
