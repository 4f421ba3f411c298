// The plain panel and picture controls.
#include "Controls.h"

#include <QMouseEvent>
#include <QPainter>

namespace velmo::app {

// Two widgets that paint themselves from their fields: a filled panel with a caption, and a
// picture drawn at its own size or stretched. Setters store a value and ask for a repaint, which
// Qt delivers later through paintEvent. Code that edits the picture in place must call
// PictureChanged() itself.
TPanel::TPanel(QWidget* parent) : QWidget(parent) {
    // Qt skips erasing the background, so paintEvent has to cover the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanel::SetColor(const QColor& color) {
    color_ = color;
    update();
}

void TPanel::SetCaption(const QString& caption) {
    if (caption_ == caption)
        return;
    caption_ = caption;
    update();
}

void TPanel::SetFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    if (caption_.isEmpty())
        return;
    painter.setFont(font());
    // A factor of 160 divides the brightness by 1.6: white, 255, becomes 159.
    painter.setPen(isEnabled() ? fontColor_ : fontColor_.darker(160));
    painter.drawText(rect(), Qt::AlignCenter, caption_);
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetAutoSize(bool on) {
    autoSize_ = on;
    if (autoSize_ && !picture_.isNull())
        resize(picture_.size());
}

void TImage::SetStretch(bool on) {
    stretch_ = on;
    update();
}

void TImage::SetPicture(const QImage& picture) {
    picture_ = picture;
    PictureChanged();
}

void TImage::PictureChanged() {
    if (autoSize_ && !picture_.isNull() && size() != picture_.size())
        resize(picture_.size());
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    QPainter painter(this);
    if (stretch_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), picture_);
    } else {
        painter.drawImage(0, 0, picture_);
    }
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick)
        OnClick();
    // Runs after OnClick, so the handler must not delete this control directly.
    QWidget::mouseReleaseEvent(event);
}

}  // namespace velmo::app
