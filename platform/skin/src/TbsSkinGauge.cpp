// Skinned gauge.
#include "skin/TbsSkinGauge.h"

#include <QPainter>

#include <cstdint>

namespace velmo::skin {

TbsSkinGauge::TbsSkinGauge(QWidget* parent, const std::string& skinDataName)
    : SkinWidget<QWidget>(parent, skinDataName, false) {}

void TbsSkinGauge::SetValue(int value) {
    value = std::clamp(value, min_, max_);
    if (value == value_)
        return;
    value_ = value;
    update();
}

void TbsSkinGauge::SetMinValue(int minValue) {
    min_ = minValue;
    if (max_ < min_)
        max_ = min_;
    value_ = std::clamp(value_, min_, max_);
    update();
}

void TbsSkinGauge::SetMaxValue(int maxValue) {
    max_ = maxValue;
    if (min_ > max_)
        min_ = max_;
    value_ = std::clamp(value_, min_, max_);
    update();
}

void TbsSkinGauge::SetShowPercent(bool on) {
    showPercent_ = on;
    update();
}

void TbsSkinGauge::SetVertical(bool vertical) {
    vertical_ = vertical;
    update();
}

int TbsSkinGauge::Percent() const {
    const std::int64_t span = static_cast<std::int64_t>(max_) - min_;
    if (span <= 0)
        return 0;
    return static_cast<int>((static_cast<std::int64_t>(value_) - min_) * 100 / span);
}

void TbsSkinGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    PaintState s = CurrentState();
    s.hot = false;
    const TbsSkinElement* e = Element();
    if (!PaintPicture(p, rect(), {}, s)) {
        p.setPen(QPen(PlainPalette::Border(), 1));
        p.setBrush(PlainPalette::Trough());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
    QMargins inset = e ? e->Margins("Frame") : QMargins(2, 2, 2, 2);
    if (!e || !e->Has("Frame.Margins"))
        inset = QMargins(2, 2, 2, 2);
    QRect inner = rect().marginsRemoved(inset);
    const std::int64_t span = static_cast<std::int64_t>(max_) - min_;
    const std::int64_t filled = span > 0 ? static_cast<std::int64_t>(value_) - min_ : 0;
    QRect bar = inner;
    if (vertical_) {
        int h = span > 0 ? static_cast<int>(filled * inner.height() / span) : 0;
        bar.setTop(inner.bottom() - h + 1);
    } else {
        int w = span > 0 ? static_cast<int>(filled * inner.width() / span) : 0;
        bar.setWidth(w);
    }
    if (bar.width() > 0 && bar.height() > 0 && !PaintPicture(p, bar, "Bar", s)) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.enabled ? PlainPalette::Accent() : PlainPalette::Border());
        p.drawRoundedRect(bar, 2, 2);
    }
    if (showPercent_) {
        p.setFont(SkinFont());
        p.setPen(TextColor());
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1%").arg(Percent()));
    }
}

}  // namespace velmo::skin
