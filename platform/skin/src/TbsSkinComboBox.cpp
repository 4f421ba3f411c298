// Skinned drop-down list over QComboBox with list-box style change rules.
#include "skin/TbsSkinComboBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QSignalBlocker>

namespace velmo::skin {

TbsSkinComboBox::TbsSkinComboBox(QWidget* parent, const std::string& skinDataName)
    : SkinWidget<QComboBox>(parent, skinDataName, true) {
    setAttribute(Qt::WA_Hover);
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int i) { IndexChanged(i); });
    StyleList();
}

void TbsSkinComboBox::IndexChanged(int index) {
    QString text = index >= 0 ? itemText(index) : QString();
    // Losing the selection (list cleared or entry removed) is not a change
    // the owner has to act on.
    if (index < 0) {
        shownText_ = text;
        return;
    }
    if (text == shownText_)
        return;
    shownText_ = text;
    update();
    if (OnChange)
        OnChange(this);
}

void TbsSkinComboBox::Clear() {
    QSignalBlocker block(this);
    clear();
    shownText_.clear();
    update();
}

void TbsSkinComboBox::Add(const QString& text) {
    Insert(count(), text);
}

void TbsSkinComboBox::Insert(int index, const QString& text) {
    QSignalBlocker block(this);
    int current = currentIndex();
    index = std::clamp(index, 0, count());
    insertItem(index, text);
    // QComboBox selects the first entry of an empty list; a list box does not.
    if (current < 0)
        setCurrentIndex(-1);
    else
        setCurrentIndex(index <= current ? current + 1 : current);
    update();
}

void TbsSkinComboBox::Delete(int index) {
    if (index < 0 || index >= count())
        return;
    QSignalBlocker block(this);
    int current = currentIndex();
    removeItem(index);
    if (current == index)
        setCurrentIndex(-1);
    else if (current > index)
        setCurrentIndex(current - 1);
    else
        setCurrentIndex(current);
    shownText_ = currentIndex() >= 0 ? itemText(currentIndex()) : QString();
    update();
}

QString TbsSkinComboBox::Item(int index) const {
    return index >= 0 && index < count() ? itemText(index) : QString();
}

QStringList TbsSkinComboBox::Items() const {
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

void TbsSkinComboBox::SetItemIndex(int index) {
    if (index < -1 || index >= count())
        index = -1;
    if (index == currentIndex())
        return;
    setCurrentIndex(index);  // IndexChanged runs OnChange when the text differs
}

int TbsSkinComboBox::IndexOf(const QString& text, Qt::CaseSensitivity cs) const {
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(text, cs) == 0)
            return i;
    return -1;
}

void TbsSkinComboBox::SetUseSkinFont(bool on) {
    useSkinFont_ = on;
    update();
}

void TbsSkinComboBox::SkinChanged() {
    StyleList();
    update();
}

void TbsSkinComboBox::StyleList() {
    const TbsSkinElement* e = Element();
    QColor bg = e ? e->Color("ListColor", {}, PlainPalette::FaceDown()) : PlainPalette::FaceDown();
    QColor fg = e ? e->Color("ListFontColor", {}, PlainPalette::Text()) : PlainPalette::Text();
    QColor sel = e ? e->Color("ListSelColor", {}, PlainPalette::Accent()) : PlainPalette::Accent();
    QColor border =
        e ? e->Color("ListBorderColor", {}, PlainPalette::Border()) : PlainPalette::Border();
    view()->setStyleSheet(QStringLiteral("QAbstractItemView { background: %1; color: %2; "
                                         "border: 1px solid %4; outline: 0; "
                                         "selection-background-color: %3; "
                                         "selection-color: #ffffff; }")
                              .arg(bg.name(), fg.name(), sel.name(), border.name()));
    view()->setFont(useSkinFont_ ? SkinFont() : font());
}

void TbsSkinComboBox::showPopup() {
    StyleList();
    QComboBox::showPopup();
}

bool TbsSkinComboBox::HandleKeyPress(QKeyEvent* e) {
    // Enter drops the list as Space does (the list itself takes Enter to pick).
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat() &&
        !view()->isVisible()) {
        showPopup();
        return true;
    }
    return false;
}

void TbsSkinComboBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    PaintState s = CurrentState();
    s.down = view()->isVisible();
    const TbsSkinElement* e = Element();
    if (!PaintPicture(p, rect(), {}, s)) {
        PaintState plain = s;
        plain.down = false;
        DrawPlainFace(p, rect(), plain);
    }
    int buttonWidth = e ? e->IntValue("ButtonWidth", 18) : 18;
    buttonWidth = std::clamp(buttonWidth, 0, width());
    QRect button(width() - buttonWidth, 0, buttonWidth, height());
    if (!PaintPicture(p, button, "Button", s))
        DrawChevron(p, button, s.enabled ? TextColor() : PlainPalette::TextDisabled());

    QMargins m = e ? e->Margins() : QMargins(6, 0, 0, 0);
    QRect textRect = rect().adjusted(std::max(6, m.left()), 0, -buttonWidth - 2, 0);
    p.setFont(useSkinFont_ ? SkinFont() : font());
    p.setPen(useSkinFont_
                 ? TextColor()
                 : (s.enabled ? palette().color(QPalette::Text) : PlainPalette::TextDisabled()));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(currentText(), Qt::ElideRight, textRect.width()));
    if (s.focused)
        DrawFocusRing(p, rect(), FocusColor());
}

}  // namespace velmo::skin
