// TAudioOnlyForm: the overlay window and its placement.
#include "AudioOnly.h"

#include "Forms.h"
#include "Main.h"

#include <os/LanguageModule.h>

#include <QBitmap>
#include <QEvent>
#include <QPainter>

namespace velmo::app {

TAudioOnlyForm::TAudioOnlyForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("TAudioOnlyForm"));
    setWindowTitle(os::FormCaption("TAudioOnlyForm", "TAudioOnlyForm"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    resize(177, 49);

    Label1 = new QLabel(this);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(36);
    Label1->setFont(font);
    QPalette labelPal = Label1->palette();
    labelPal.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(labelPal);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setText(os::FormCaption("TAudioOnlyForm", "Label1"));
    Label1->move(0, 0);
    FitToCaption();
    if (MainForm)
        move((MainForm->width() - Label1->width()) / 2 + MainForm->x(), y());
    UpdateShape();
}

bool TAudioOnlyForm::StayOnTop() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TAudioOnlyForm::SetStayOnTop(bool on) {
    if (StayOnTop() == on)
        return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window flag hides the window; it was visible, so it stays so.
    if (shown)
        show();
}

void TAudioOnlyForm::FitToCaption() {
    // The label sizes itself to its caption, as the form's label does; the
    // window is the label's width + 10.
    Label1->resize(Label1->sizeHint().width(), std::max(41, Label1->sizeHint().height()));
    resize(Label1->width() + 10, height());
}

void TAudioOnlyForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && Label1) {
        FitToCaption();
        UpdateShape();
    }
}

void TAudioOnlyForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateShape();
}

void TAudioOnlyForm::UpdateShape() {
    if (!Label1)
        return;
    QImage surface(size(), QImage::Format_RGB32);
    surface.fill(Qt::black);
    {
        // The label's text as the label draws it: its font, left and
        // vertically centred in its rectangle.
        QPainter painter(&surface);
        painter.setFont(Label1->font());
        painter.setPen(Qt::white);
        painter.drawText(Label1->geometry(), static_cast<int>(Label1->alignment()), Label1->text());
    }
    // Every pixel that is not the transparent black belongs to the window: a
    // region made from a bitmap holds its cleared pixels, so the black ones
    // are the ones marked.
    const QImage mask = surface.createMaskFromColor(QColor(Qt::black).rgb(), Qt::MaskInColor);
    QBitmap bitmap = QBitmap::fromImage(mask);
    if (!bitmap.isNull())
        setMask(bitmap);
}

}  // namespace velmo::app
