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
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace velmo::skin {

namespace {

// Asks the X window manager to drop a move of the window that it began, or
// is about to begin, on our request (_NET_WM_MOVERESIZE_CANCEL). Does
// nothing on another platform.
void CancelWindowManagerMove(QWindow* window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    static constexpr char kMoveResize[] = "_NET_WM_MOVERESIZE";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(kMoveResize), kMoveResize), nullptr);
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (atom && geometry) {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = atom->atom;
        message.data.data32[2] = 11;  // _NET_WM_MOVERESIZE_CANCEL
        message.data.data32[3] = XCB_BUTTON_INDEX_1;
        message.data.data32[4] = 1;  // from an application
        xcb_send_event(connection, 0, geometry->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection);
    }
    std::free(atom);
    std::free(geometry);
}

}  // namespace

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
    if (window && window->startSystemMove()) {
        // The window manager takes the pointer only when our request reaches
        // it; a quick click (a touchpad's tap) may release the button
        // before. That release then comes to us, and the manager's move would
        // go on with no button held until the next click, which it would
        // swallow.
        systemMoveWindow_ = window;
        window->installEventFilter(this);
        return;
    }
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
    if (watched == systemMoveWindow_ && watched != form_) {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            CancelWindowManagerMove(systemMoveWindow_);
            systemMoveWindow_->removeEventFilter(this);
            systemMoveWindow_ = nullptr;
        } else if (event->type() == QEvent::MouseButtonPress ||
                   event->type() == QEvent::MouseMove) {
            // Events of ours while the button is held: the manager did not
            // take the pointer yet; events after its move: the move is over.
            if (event->type() == QEvent::MouseButtonPress ||
                !(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
                systemMoveWindow_->removeEventFilter(this);
                systemMoveWindow_ = nullptr;
            }
        }
        return false;
    }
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
