// The skinned form.
#include "skin/TbsBusinessSkinForm.h"

#include "skin/SkinPainter.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace velmo::skin {

TbsBusinessSkinForm::TbsBusinessSkinForm(QWidget* form) : QObject(form), form_(form) {
    form_->setWindowFlag(Qt::FramelessWindowHint, true);
    form_->setWindowIcon(QIcon());
    form_->installEventFilter(this);
}

TbsBusinessSkinForm::~TbsBusinessSkinForm() = default;

void TbsBusinessSkinForm::SetAlphaBlend(bool on) {
    alphaBlend_ = on;
    form_->setWindowOpacity(on ? alphaBlendValue_ / 255.0 : 1.0);
}

void TbsBusinessSkinForm::SetAlphaBlendValue(int value) {
    alphaBlendValue_ = std::clamp(value, 0, 255);
    if (alphaBlend_)
        form_->setWindowOpacity(alphaBlendValue_ / 255.0);
}

void TbsBusinessSkinForm::SetStayOnTop(bool on) {
    const bool visible = form_->isVisible();
    form_->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible)
        form_->show();  // changing flags hides a window
}

bool TbsBusinessSkinForm::SetWindowRegion(const QPolygon& polygon, Qt::FillRule rule) {
    if (polygon.size() < 3)
        return false;
    region_ = QRegion(polygon, rule);
    form_->setMask(region_);
    return true;
}

bool TbsBusinessSkinForm::SetTransparentColorKey(const QImage& surface, const QColor& keyColor) {
    if (surface.isNull())
        return false;
    QImage rgb = surface.convertToFormat(QImage::Format_RGB32);
    // The region is the bitmap's set pixels; with MaskInColor those are
    // the pixels that do not carry the key.
    QImage mask = rgb.createMaskFromColor(keyColor.rgb(), Qt::MaskInColor);
    region_ = QRegion(QBitmap::fromImage(mask));
    form_->setMask(region_);
    return true;
}

void TbsBusinessSkinForm::ClearWindowRegion() {
    region_ = QRegion();
    form_->clearMask();
}

void TbsBusinessSkinForm::StartMoveByCaption() {
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QWindow* window = form_->windowHandle();
    if (window && window->startSystemMove())
        return;
    dragging_ = true;
    dragOffset_ = QCursor::pos() - form_->frameGeometry().topLeft();
    form_->grabMouse();
}

void TbsBusinessSkinForm::SetSkinData(TbsSkinData* skin, const std::string& skinDataName) {
    skin_ = skin;
    skinDataName_ = skinDataName;
    if (skin)
        connect(skin, &TbsSkinData::Changed, form_, qOverload<>(&QWidget::update));
    form_->update();
}

void TbsBusinessSkinForm::SetPaintBackground(bool on) {
    paintBackground_ = on;
    form_->update();
}

bool TbsBusinessSkinForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != form_)
        return false;
    switch (event->type()) {
        case QEvent::Paint:
            // Runs before the form's own painting, which draws over it.
            if (paintBackground_ && skin_) {
                if (const TbsSkinElement* e = skin_->Find(skinDataName_)) {
                    if (const QImage* img = e->Image({}, kStateNormal)) {
                        QPainter p(form_);
                        DrawNineSlice(p, form_->rect(), *img, e->Margins());
                    }
                }
            }
            break;
        case QEvent::MouseMove:
            if (dragging_) {
                auto* me = static_cast<QMouseEvent*>(event);
                QPoint target = me->globalPosition().toPoint() - dragOffset_;
                if (magnetic_) {
                    if (QScreen* screen = form_->screen()) {
                        QRect area = screen->availableGeometry();
                        QRect frame(target, form_->frameGeometry().size());
                        if (std::abs(frame.left() - area.left()) < 10)
                            target.setX(area.left());
                        if (std::abs(frame.top() - area.top()) < 10)
                            target.setY(area.top());
                        if (std::abs(frame.right() - area.right()) < 10)
                            target.setX(area.right() - frame.width() + 1);
                        if (std::abs(frame.bottom() - area.bottom()) < 10)
                            target.setY(area.bottom() - frame.height() + 1);
                    }
                }
                form_->move(target);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (dragging_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                dragging_ = false;
                form_->releaseMouse();
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace velmo::skin
