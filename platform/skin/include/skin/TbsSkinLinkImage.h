// Skinned picture: shows a picture given by the program or its element's
// picture (separators, logos), and can act as a link (OnClick, and an
// address opened with the desktop's handler).
#pragma once

#include "skin/TbsSkinControl.h"

#include <QString>

namespace velmo::skin {

class TbsSkinLinkImage : public SkinWidget<QWidget> {
  public:
    explicit TbsSkinLinkImage(QWidget* parent = nullptr,
                              const std::string& skinDataName = "linkimage");

    // A picture of the program's own; it wins over the element's picture.
    void SetPicture(const QImage& picture);
    // Stretch the picture to the control (nine-slice with the element's
    // margins) instead of centring it.
    void SetStretch(bool on);
    // An address opened on click; empty (the default) opens nothing.
    void SetUrl(const QString& url);
    const QString& Url() const { return url_; }

    TNotifyEvent OnClick;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void HandleMouseRelease(QMouseEvent* e) override;
    [[nodiscard]] bool HandleKeyPress(QKeyEvent* e) override;

  private:
    void Activate();
    const QImage* Picture() const;

    QImage picture_;
    QString url_;
    bool stretch_ = true;
};

}  // namespace velmo::skin
