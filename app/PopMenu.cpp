// The shared rows, colours, hidden keyboard buttons and deactivation of the
// popup menus.
#include "PopMenu.h"

#include "Forms.h"
#include "Main.h"

#include <os/LanguageModule.h>
#include <skin/TbsSkinControl.h>

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QWindow>

#include <string>

namespace velmo::app {

namespace {

QFont MenuFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    return font;
}

// Where the hidden buttons sit: beyond the right edge of the widest menu, so
// they take the focus without being seen.
constexpr int kHiddenButtonLeft = 400;

}  // namespace

// ---------------------------------------------------------------- TMenuLabel

TMenuLabel::TMenuLabel(QWidget* parent, const QString& name, const QString& caption, int tag)
    : QWidget(parent), caption_(caption), color_(kMenuRowColor), tag_(tag) {
    setObjectName(name);
    setFont(MenuFont());
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(CaptionWidth(), TPopMenu::kRowHeight);
}

void TMenuLabel::SetColor(const QColor& color) {
    if (color_ == color)
        return;
    color_ = color;
    update();
}

int TMenuLabel::CaptionWidth() const {
    return QFontMetrics(font()).horizontalAdvance(caption_);
}

void TMenuLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    painter.setFont(font());
    painter.setPen(isEnabled() ? QColor(Qt::white) : QColor(Qt::gray));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
}

void TMenuLabel::mouseMoveEvent(QMouseEvent*) {
    if (OnMouseMove)
        OnMouseMove(this);
}

void TMenuLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        leftPressed_ = true;
}

void TMenuLabel::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const bool click =
        event->button() == Qt::LeftButton && leftPressed_ && rect().contains(p) && isEnabled();
    if (event->button() == Qt::LeftButton)
        leftPressed_ = false;
    // The handlers may hide the menu or run a dialog; the label stays alive
    // (the menu owns it for the run), so reading it afterwards is safe.
    if (OnMouseUp)
        OnMouseUp(this, event->button(), p.x(), p.y());
    if (click && OnClick)
        OnClick(this);
}

// ---------------------------------------------------------------- TPopMenu

TPopMenu::TPopMenu(const char* formClass, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), formClass_(formClass) {
    setObjectName(QString::fromLatin1(formClass));
    setWindowTitle(QStringLiteral("Velmo Webcam"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kMenuRowColor);
    setPalette(pal);
}

TMenuLabel* TPopMenu::AddRow(const char* labelName, const char* buttonName) {
    const int tag = static_cast<int>(rows_.size());
    auto* label = new TMenuLabel(this, QString::fromLatin1(labelName),
                                 os::FormCaption(formClass_, labelName), tag);
    label->OnMouseMove = [this](TMenuLabel* sender) { RowMouseMove(sender->Tag()); };
    rows_.push_back(label);

    auto* button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(buttonName));
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoDefault(false);
    button->setGeometry(kHiddenButtonLeft, kRowHeight * tag, 75, 25);
    button->installEventFilter(this);
    buttons_.push_back(button);
    // The first row's button takes the focus given to the menu.
    if (tag == 0)
        setFocusProxy(button);
    return label;
}

void TPopMenu::LayoutRows(int windowWidth, int windowHeight, int labelWidth) {
    resize(windowWidth, windowHeight);
    int visibleRows = 0;
    for (TMenuLabel* row : rows_)
        if (!row->isHidden())
            ++visibleRows;
    // The rows sit in the middle of the window, one pixel in from the left.
    const int top = std::max(0, (windowHeight - visibleRows * kRowHeight) / 2);
    int y = top;
    for (TMenuLabel* row : rows_) {
        const int width = labelWidth > 0 ? labelWidth : row->width();
        row->setGeometry(1, y, width, kRowHeight);
        if (!row->isHidden())
            y += kRowHeight;
    }
}

void TPopMenu::ColorRows(int n) {
    for (TMenuLabel* row : rows_)
        row->SetColor(row->Tag() == n ? kMenuHighlightColor : kMenuRowColor);
}

int TPopMenu::HighlightedRow() const {
    for (TMenuLabel* row : rows_)
        if (row->Color() == kMenuHighlightColor)
            return row->Tag();
    return -1;
}

void TPopMenu::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    FormShow();
    // Shown like a form: the menu takes the activation, so that it goes away
    // again when the user turns to another window.
    activateWindow();
}

void TPopMenu::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A menu that goes away while it holds the activation hands it back to
    // the main window, as the desktop gives it to the window below.
    QWindow* own = windowHandle();
    if (!event->spontaneous() && own && QGuiApplication::focusWindow() == own && MainForm &&
        MainForm->isVisible())
        MainForm->activateWindow();
}

void TPopMenu::FormDeactivate() {
    hide();
}

void TPopMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        FormDeactivate();
    QWidget::changeEvent(event);
}

bool TPopMenu::eventFilter(QObject* watched, QEvent* event) {
    for (std::size_t tag = 0; tag < buttons_.size(); ++tag) {
        if (watched != buttons_[tag])
            continue;
        const int t = static_cast<int>(tag);
        switch (event->type()) {
            case QEvent::FocusIn:
                ButtonEnter(t);
                break;
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
                    break;
                if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right) {
                    MoveFocus(t, true);
                    return true;
                }
                if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left) {
                    MoveFocus(t, false);
                    return true;
                }
                // Enter and Space do their work on release only.
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                    key->key() == Qt::Key_Space)
                    return true;
                break;
            }
            case QEvent::KeyRelease: {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->isAutoRepeat())
                    return true;
                const int vk = skin::VirtualKeyFromQt(key->key());
                if (vk != 0)
                    Button1KeyUp(t, vk);
                return true;
            }
            default:
                break;
        }
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TPopMenu::MoveFocus(int tag, bool forward) {
    const int count = static_cast<int>(buttons_.size());
    for (int step = 1; step <= count; ++step) {
        const int next = ((forward ? tag + step : tag - step) % count + count) % count;
        if (!buttons_[next]->isHidden() && buttons_[next]->isEnabled()) {
            buttons_[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

}  // namespace velmo::app
