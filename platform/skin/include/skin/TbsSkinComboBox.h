// Skinned drop-down list. Items are managed through Clear/Add/Insert/Delete
// and ItemIndex; OnChange runs whenever the shown text changes, whether the
// user picked an entry or the program set ItemIndex. Clearing the list or
// adding to an empty one selects nothing and runs no OnChange.
#pragma once

#include "skin/TbsSkinControl.h"

#include <QComboBox>
#include <QString>
#include <QStringList>

namespace velmo::skin {

class TbsSkinComboBox : public SkinWidget<QComboBox> {
  public:
    explicit TbsSkinComboBox(QWidget* parent = nullptr,
                             const std::string& skinDataName = "combobox");

    void Clear();
    void Add(const QString& text);
    // Inserts before index (clamped to 0..Count()).
    void Insert(int index, const QString& text);
    // Removes one entry; an index outside the list does nothing. Removing the
    // shown entry leaves no selection.
    void Delete(int index);
    int Count() const { return count(); }
    QString Item(int index) const;
    QStringList Items() const;

    // -1 or an index outside the list selects nothing.
    void SetItemIndex(int index);
    int ItemIndex() const { return currentIndex(); }
    QString Text() const { return currentText(); }
    // Index of the first entry equal to text, -1 when none.
    int IndexOf(const QString& text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    void SetUseSkinFont(bool on);

    TNotifyEvent OnChange;

  protected:
    void paintEvent(QPaintEvent*) override;
    void showPopup() override;
    [[nodiscard]] bool HandleKeyPress(QKeyEvent* e) override;
    void SkinChanged() override;

  private:
    void IndexChanged(int index);
    void StyleList();

    QString shownText_;
    bool useSkinFont_ = true;
};

}  // namespace velmo::skin
