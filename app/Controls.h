// The plain (unskinned) controls of Kamview's forms: a panel with a colour
// and a centred caption, and a picture control that can size itself to its
// picture or stretch the picture over itself.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

namespace velmo::app {

class TPanel : public QWidget {
  public:
    explicit TPanel(QWidget* parent = nullptr);

    void SetColor(const QColor& color);
    QColor Color() const { return color_; }
    // The caption is drawn centred in the panel, in the panel's font colour.
    void SetCaption(const QString& caption);
    const QString& Caption() const { return caption_; }
    void SetFontColor(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_ = Qt::black;
    QColor fontColor_ = Qt::white;
    QString caption_;
};

class TImage : public QWidget {
  public:
    explicit TImage(QWidget* parent = nullptr);

    // With auto-size on the control takes the picture's size.
    void SetAutoSize(bool on);
    bool AutoSize() const { return autoSize_; }
    // With stretch on the picture fills the control; otherwise it is drawn
    // at the top left at its own size.
    void SetStretch(bool on);
    bool Stretch() const { return stretch_; }
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }
    QImage& Picture() { return picture_; }
    // Repaints after the picture was changed in place.
    void PictureChanged();

    std::function<void()> OnClick;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QImage picture_;
    bool autoSize_ = false;
    bool stretch_ = false;
};

}  // namespace velmo::app
