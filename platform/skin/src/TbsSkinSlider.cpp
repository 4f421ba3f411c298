// Skinned slider: track, filled bar and thumb pictures, or the plain look.
#include "skin/TbsSkinSlider.h"

#include <QPainter>
#include <QWheelEvent>

#include <cstdint>

namespace velmo::skin {

// Lets the user choose an integer between min_ and max_ with the mouse, the wheel or the keyboard.
// Input goes through SetValue, which clamps, repaints and calls OnChange only for a real change,
// while the range setters finish in ApplyClamped. ThumbRect turns the value into a position and
// ValueAt turns a position back into a value. The two share thumb size, travel and direction, so
// they must be changed together.
TbsSkinSlider::TbsSkinSlider(QWidget* parent, const std::string& skinDataName)
    : SkinWidget<QWidget>(parent, skinDataName, true) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void TbsSkinSlider::SetValue(int value) {
    // std::clamp requires min_ <= max_, which the range setters maintain.
    int clamped = std::clamp(value, min_, max_);
    if (clamped == value_)
        return;
    value_ = clamped;
    update();
    if (OnChange)
        OnChange(this);
}

void TbsSkinSlider::ApplyClamped() {
    // Repaints even if the value stays, because the thumb's place depends on the range: 5 is in
    // the middle of 0 to 10 but near the start of 0 to 100.
    update();
    int clamped = std::clamp(value_, min_, max_);
    if (clamped != value_) {
        value_ = clamped;
        if (OnChange)
            OnChange(this);
    }
}

void TbsSkinSlider::SetMinValue(int minValue) {
    min_ = minValue;
    // The limit being set wins and pushes the other along. Setting a minimum of 20 on 0 to 10
    // gives 20 to 20, and the value becomes 20.
    if (max_ < min_)
        max_ = min_;
    ApplyClamped();
}

void TbsSkinSlider::SetMaxValue(int maxValue) {
    max_ = maxValue;
    if (min_ > max_)
        min_ = max_;
    ApplyClamped();
}

void TbsSkinSlider::SetRange(int minValue, int maxValue) {
    min_ = std::min(minValue, maxValue);
    max_ = std::max(minValue, maxValue);
    ApplyClamped();
}

void TbsSkinSlider::SetVertical(bool vertical) {
    vertical_ = vertical;
    update();
}

// The normal picture sets the size for every state, so the thumb does not change its geometry when
// hovered or pressed.
QSize TbsSkinSlider::ThumbSize() const {
    if (const TbsSkinElement* e = Element()) {
        if (const QImage* img = e->Image("Thumb", kStateNormal))
            return img->size();
    }
    return vertical_ ? QSize(16, 10) : QSize(10, 16);
}

QSize TbsSkinSlider::sizeHint() const {
    QSize t = ThumbSize();
    // The extra 4 leaves two pixels on each side of the thumb for the focus ring, which is drawn
    // that far outside it.
    return vertical_ ? QSize(t.width() + 4, 120) : QSize(120, t.height() + 4);
}

QRect TbsSkinSlider::ThumbRect() const {
    QSize t = ThumbSize();
    // Taken in 64 bits because the difference of two ints can exceed the int range.
    const std::int64_t span = static_cast<std::int64_t>(max_) - min_;
    if (vertical_) {
        int travel = std::max(0, height() - t.height());
        // The maximum sits at the top, as on a level meter.
        int y = span > 0
                    ? static_cast<int>((static_cast<std::int64_t>(max_) - value_) * travel / span)
                    : 0;
        return QRect((width() - t.width()) / 2, y, t.width(), t.height());
    }
    // With width 110 and a thumb of 10 the travel is 100, so value 50 in 0 to 200 lands at 50 *
    // 100 / 200 = 25. An empty range would divide by zero and puts the thumb at 0 instead.
    int travel = std::max(0, width() - t.width());
    int x =
        span > 0 ? static_cast<int>((static_cast<std::int64_t>(value_) - min_) * travel / span) : 0;
    return QRect(x, (height() - t.height()) / 2, t.width(), t.height());
}

int TbsSkinSlider::ValueAt(const QPoint& pos) const {
    QSize t = ThumbSize();
    const std::int64_t span = static_cast<std::int64_t>(max_) - min_;
    int travel = vertical_ ? height() - t.height() : width() - t.width();
    // With no room to move or an empty range there is nothing to map, and the division below needs
    // a travel above zero.
    if (travel <= 0 || span <= 0)
        return min_;
    int p = vertical_ ? pos.y() - grabOffset_ : pos.x() - grabOffset_;
    p = std::clamp(p, 0, travel);
    // Adding half the travel rounds to the nearest value. With travel 100 and span 10, position 26
    // gives (260 + 50) / 100 = 3, where plain division would give 2.
    std::int64_t v = (static_cast<std::int64_t>(p) * span + travel / 2) / travel;
    return vertical_ ? static_cast<int>(max_ - v) : static_cast<int>(min_ + v);
}

void TbsSkinSlider::HandleMousePress(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled())
        return;
    QRect thumb = ThumbRect();
    QPoint pos = e->position().toPoint();
    // A press on the thumb keeps the grab point; elsewhere the thumb jumps
    // under the pointer and follows it from there.
    if (thumb.contains(pos)) {
        grabOffset_ = vertical_ ? pos.y() - thumb.top() : pos.x() - thumb.left();
    } else {
        // Half the thumb as the offset brings its centre under the pointer. It must be set before
        // ValueAt, which subtracts it.
        grabOffset_ = vertical_ ? thumb.height() / 2 : thumb.width() / 2;
        SetValue(ValueAt(pos));
    }
    dragging_ = true;
    pressed_ = true;
    update();
}

void TbsSkinSlider::HandleMouseMove(QMouseEvent* e) {
    if (dragging_)
        SetValue(ValueAt(e->position().toPoint()));
    // Also repaints without a drag, so the hover look can follow the pointer.
    update();
}

void TbsSkinSlider::HandleMouseRelease(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !dragging_)
        return;
    // The release point counts even if no move event reported it. OnChange still runs with
    // dragging_ set here.
    SetValue(ValueAt(e->position().toPoint()));
    dragging_ = false;
    pressed_ = false;
    update();
}

void TbsSkinSlider::wheelEvent(QWheelEvent* e) {
    if (!isEnabled())
        return;
    // Some wheels report only sideways movement, so x is used when y is zero. Only the sign
    // matters: a delta of 240 moves one step, just as 120 does.
    int delta = e->angleDelta().y();
    if (delta == 0)
        delta = e->angleDelta().x();
    if (delta > 0)
        SetValue(value_ + step_);
    else if (delta < 0)
        SetValue(value_ - step_);
    // Accepted even at the end of the range, so a parent does not start scrolling there.
    e->accept();
}

// Up and Right raise the value in both orientations. Returning false leaves other keys to the
// caller.
bool TbsSkinSlider::HandleKeyPress(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            SetValue(value_ - step_);
            return true;
        case Qt::Key_Right:
        case Qt::Key_Up:
            SetValue(value_ + step_);
            return true;
        case Qt::Key_PageDown:
            SetValue(value_ - page_);
            return true;
        case Qt::Key_PageUp:
            SetValue(value_ + page_);
            return true;
        case Qt::Key_Home:
            SetValue(min_);
            return true;
        case Qt::Key_End:
            SetValue(max_);
            return true;
        default:
            return false;
    }
}

void TbsSkinSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    PaintState s = CurrentState();
    QRect thumb = ThumbRect();
    const TbsSkinElement* e = Element();

    // Track across the whole length, its thickness from the track picture.
    int thickness = 4;
    if (e) {
        if (const QImage* img = e->Image("Track", kStateNormal))
            thickness = vertical_ ? img->width() : img->height();
    }
    // The track is inset by half a thumb at each end, so it spans the thumb centre's path. Width
    // 120 with a thumb of 10 gives a track from 5 that is 110 long.
    QRect track = vertical_ ? QRect((width() - thickness) / 2, thumb.height() / 2, thickness,
                                    std::max(0, height() - thumb.height()))
                            : QRect(thumb.width() / 2, (height() - thickness) / 2,
                                    std::max(0, width() - thumb.width()), thickness);
    PaintState ts;
    ts.enabled = s.enabled;
    if (!PaintPicture(p, track, "Track", ts)) {
        p.setPen(Qt::NoPen);
        p.setBrush(PlainPalette::Trough());
        p.drawRoundedRect(track, thickness / 2.0, thickness / 2.0);
    }
    // The bar runs from the minimum end to the thumb's centre, which in a vertical slider means up
    // from the bottom. The +1 is there because bottom() is the last row inside the rectangle.
    QRect bar = vertical_ ? QRect(track.left(), thumb.center().y(), track.width(),
                                  track.bottom() - thumb.center().y() + 1)
                          : QRect(track.left(), track.top(), thumb.center().x() - track.left(),
                                  track.height());
    // At the minimum the bar can be empty: a thumb 10 wide at 0 has its centre at 4 while the
    // track starts at 5, giving width -1.
    if (bar.width() > 0 && bar.height() > 0 && !PaintPicture(p, bar, "Bar", ts)) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.enabled ? PlainPalette::Accent() : PlainPalette::Border());
        p.drawRoundedRect(bar, thickness / 2.0, thickness / 2.0);
    }

    PaintState th = s;
    // A drag may leave the widget, so the thumb stays highlighted until the release.
    th.hot = s.hot || dragging_;
    th.down = dragging_;
    if (!PaintPicture(p, thumb, "Thumb", th)) {
        QColor face = !s.enabled ? PlainPalette::Border()
                      : th.down  ? PlainPalette::Accent().darker(115)
                      : th.hot   ? PlainPalette::Accent().lighter(115)
                                 : PlainPalette::Text();
        p.setPen(QPen(PlainPalette::Trough(), 1));
        p.setBrush(face);
        p.drawRoundedRect(QRectF(thumb).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
    if (s.focused)
        DrawFocusRing(p, thumb.adjusted(-2, -2, 2, 2), FocusColor());
}

}  // namespace velmo::skin
