// What the three popup menus of the main window share: a borderless window of
// plain label rows on a dark background, one hidden push button per row that
// carries the keyboard focus for it, the two row colours, and hiding as soon
// as the window loses the activation.
#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace velmo::app {

// A colour given as the class library writes it: 0x00BBGGRR.
constexpr QColor ColorFromBgr(unsigned bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}
// The highlighted row (red 4, green 118, blue 182) and the other rows and the
// window (red 1, green 23, blue 37).
inline const QColor kMenuHighlightColor = ColorFromBgr(11957764);
inline const QColor kMenuRowColor = ColorFromBgr(2430721);

// A plain label: an opaque rectangle in its colour with the caption in white
// Arial of 13 pixels, drawn from the left edge. It never takes the focus.
class TMenuLabel : public QWidget {
  public:
    TMenuLabel(QWidget* parent, const QString& name, const QString& caption, int tag);

    const QString& Caption() const { return caption_; }
    int Tag() const { return tag_; }
    void SetColor(const QColor& color);
    QColor Color() const { return color_; }
    // The width the caption needs, as an auto-sized label takes it.
    int CaptionWidth() const;

    // The mouse moved over the label.
    std::function<void(TMenuLabel* sender)> OnMouseMove;
    // Any button released over the label (x, y inside it or not).
    std::function<void(TMenuLabel* sender, Qt::MouseButton button, int x, int y)> OnMouseUp;
    // The left button pressed and released over the label.
    std::function<void(TMenuLabel* sender)> OnClick;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QString caption_;
    QColor color_;
    int tag_;
    bool leftPressed_ = false;
};

class TPopMenu : public QWidget {
  public:
    // Rows are 17 pixels high, as every label of the menus is.
    static constexpr int kRowHeight = 17;
    static constexpr int kLabelWidth = 77;

    // The rows in Tag order, and their hidden buttons.
    const std::vector<TMenuLabel*>& Rows() const { return rows_; }
    const std::vector<QPushButton*>& Buttons() const { return buttons_; }
    // Row n highlighted, every other row normal; n outside the rows colours
    // them all normal.
    void ColorRows(int n);
    // The row that is highlighted, -1 for none.
    int HighlightedRow() const;

  protected:
    // formClass names the form in the translations ("TFolderPopMenu").
    TPopMenu(const char* formClass, QWidget* parent);

    // Adds the next row: its label with the translated caption of
    // labelName, and its hidden button buttonName; the Tag is the row
    // number.
    TMenuLabel* AddRow(const char* labelName, const char* buttonName);
    // Places the rows one below the other in the window of the given size,
    // each kRowHeight high and as wide as it is now (labelWidth when
    // given), and keeps the hidden buttons beyond the right edge.
    void LayoutRows(int windowWidth, int windowHeight, int labelWidth = -1);

    // The handlers of the rows and buttons: the mouse over a row and the
    // focus arriving on a row's button colour that row (a menu may do more);
    // a key released on a row's button is each menu's own.
    virtual void RowMouseMove(int tag) { ColorRows(tag); }
    virtual void ButtonEnter(int tag) { ColorRows(tag); }

  public:
    // The key-up handler the row buttons share; key is the virtual-key code.
    virtual void Button1KeyUp(int tag, int key) = 0;

  protected:
    // FormShow: what a menu does each time it is shown (nothing here).
    virtual void FormShow() {}
    // FormDeactivate: the menu hides when it loses the activation.
    virtual void FormDeactivate();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The arrow keys move the focus to the next or previous visible row
    // button, around the ends, as the dialog keys do.
    void MoveFocus(int tag, bool forward);

    const char* formClass_;
    std::vector<TMenuLabel*> rows_;
    std::vector<QPushButton*> buttons_;
};

}  // namespace velmo::app
