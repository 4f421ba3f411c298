// Skinned panel: a container painted with its element's picture (nine-slice),
// with an optional caption along its top edge.
#pragma once

#include "skin/TbsSkinControl.h"

#include <QString>

namespace velmo::skin {

class TbsSkinPanel : public SkinWidget<QWidget> {
  public:
    explicit TbsSkinPanel(QWidget* parent = nullptr, const std::string& skinDataName = "panel");

    void SetCaption(const QString& caption);
    const QString& Caption() const { return caption_; }

    // A transparent panel paints nothing of its own (its parent shows through).
    void SetTransparent(bool on);

    // Where the caption sits (top left by default; centred for status bars).
    void SetCaptionAlignment(Qt::Alignment alignment);
    // With the skin font off the caption uses the widget's font and FontColor.
    void SetUseSkinFont(bool on);
    void SetFontColor(const QColor& color);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString caption_;
    bool transparent_ = false;
    Qt::Alignment captionAlignment_ = Qt::AlignLeft | Qt::AlignTop;
    bool useSkinFont_ = true;
    QColor fontColor_ = QColor(Qt::white);
};

}  // namespace velmo::skin
