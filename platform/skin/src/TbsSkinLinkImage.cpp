// Skinned picture and link.
#include "skin/TbsSkinLinkImage.h"

#include <QDesktopServices>
#include <QPainter>
#include <QUrl>

namespace velmo::skin {

// Shows a picture, centred or stretched over the widget, that works as a link. An image given
// through SetPicture wins over the skin element's image, and Picture makes that choice for both
// the size hint and the painting. A left release inside the widget and the Enter or Space key end
// in Activate, which runs OnClick before it opens the URL. With no picture from either source a
// thin line is painted.
TbsSkinLinkImage::TbsSkinLinkImage(QWidget* parent, const std::string& skinDataName)
    : SkinWidget<QWidget>(parent, skinDataName, false) {}

void TbsSkinLinkImage::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void TbsSkinLinkImage::SetStretch(bool on) {
    stretch_ = on;
    update();
}

void TbsSkinLinkImage::SetUrl(const QString& url) {
    url_ = url;
    setCursor(url.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

// The result may point at picture_ itself, so don't hold it across a SetPicture call. Null means
// that neither source has an image.
const QImage* TbsSkinLinkImage::Picture() const {
    if (!picture_.isNull())
        return &picture_;
    const TbsSkinElement* e = Element();
    return e ? e->Image({}, isEnabled() ? kStateNormal : kStateDisabled) : nullptr;
}

QSize TbsSkinLinkImage::sizeHint() const {
    const QImage* pic = Picture();
    return pic ? pic->size() : QSize(16, 16);
}

void TbsSkinLinkImage::Activate() {
    if (!isEnabled())
        return;
    // OnClick may delete this widget. The guarded pointer then turns null and url_ is not read
    // from a destroyed object.
    QPointer<QWidget> alive(this);
    if (OnClick)
        OnClick(this);
    if (alive && !url_.isEmpty())
        QDesktopServices::openUrl(QUrl(url_));
}

void TbsSkinLinkImage::HandleMouseRelease(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Activate();
}

bool TbsSkinLinkImage::HandleKeyPress(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        // A held key activates once, yet its repeats still count as handled.
        if (!e->isAutoRepeat())
            Activate();
        return true;
    }
    return false;
}

void TbsSkinLinkImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage* pic = Picture();
    if (pic) {
        p.save();
        if (!isEnabled() && picture_.isNull() && Element() &&
            !Element()->ExactImage({}, kStateDisabled))
            p.setOpacity(0.45);
        else if (!isEnabled() && !picture_.isNull())
            p.setOpacity(0.45);
        if (stretch_) {
            // The nine-slice margins belong to the skin's image, so a picture set by the caller
            // gets none.
            QMargins m = picture_.isNull() && Element() ? Element()->Margins() : QMargins();
            DrawNineSlice(p, rect(), *pic, m);
        } else {
            QRect r(QPoint(0, 0), pic->size());
            r.moveCenter(rect().center());
            p.drawImage(r, *pic);
        }
        p.restore();
    } else {
        // Plain look: a thin separator line along the longer side.
        p.setPen(QPen(PlainPalette::Border(), 1));
        if (width() >= height())
            p.drawLine(0, height() / 2, width() - 1, height() / 2);
        else
            p.drawLine(width() / 2, 0, width() / 2, height() - 1);
    }
    if (CurrentState().focused)
        DrawFocusRing(p, rect(), FocusColor());
}

}  // namespace velmo::skin
