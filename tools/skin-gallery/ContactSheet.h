// A contact sheet: captioned pictures laid out in titled sections on one
// image, in the colours of the skin.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

#include <vector>

class ContactSheet {
  public:
    explicit ContactSheet(int width) : width_(width) {}

    void Section(const QString& title);
    // A row of cells starts on a new line; a cell that does not fit wraps.
    void NewRow(const QString& label = {});
    void Cell(const QPixmap& picture, const QString& caption);
    void Cell(const QImage& picture, const QString& caption) {
        Cell(QPixmap::fromImage(picture), caption);
    }

    // The finished sheet.
    QImage Render() const;

  private:
    struct Item {
        enum Kind { kSection, kRow, kCell } kind;
        QString text;
        QPixmap picture;
    };
    int width_;
    std::vector<Item> items_;
};
