// Skinned text label: the skin font and colours of its element ("stdlabel")
// unless told to use its own font and colour (UseSkinFont off).
#pragma once

#include "skin/TbsSkinControl.h"

#include <QString>

namespace velmo::skin {

class TbsSkinStdLabel : public SkinWidget<QWidget> {
  public:
    explicit TbsSkinStdLabel(QWidget* parent = nullptr,
                             const std::string& skinDataName = "stdlabel");

    void SetCaption(const QString& caption);
    const QString& Caption() const { return caption_; }

    void SetUseSkinFont(bool on);
    [[nodiscard]] bool UseSkinFont() const { return useSkinFont_; }
    // Text colour while the skin font is off (white by default).
    void SetFontColor(const QColor& color);
    QColor FontColor() const { return fontColor_; }

    void SetAlignment(Qt::Alignment alignment);
    void SetWordWrap(bool on);
    // With auto size on, the label fits its width and height to the text.
    void SetAutoSize(bool on);

    TNotifyEvent OnClick;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void HandleMouseRelease(QMouseEvent* e) override;
    void SkinChanged() override;

  private:
    void Fit();

    QString caption_;
    bool useSkinFont_ = true;
    QColor fontColor_ = QColor(Qt::white);
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap_ = false;
    bool autoSize_ = false;
};

}  // namespace velmo::skin
