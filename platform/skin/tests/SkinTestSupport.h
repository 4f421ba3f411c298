// Helpers of the skin tests: a skin written into a temporary folder from
// solid-colour pictures, and reading a widget's painted pixels.
#pragma once

#include <skin/TbsSkinData.h>
#include <testsupport/TempFolder.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QWidget>

#include <map>
#include <string>

namespace skintest {

// A folder holding lumen/skin.ini and the pictures it names.
class TempSkin {
  public:
    TempSkin() { QDir(Folder()).mkpath(QStringLiteral("lumen")); }

    QString Folder() const { return QString::fromStdString(dir_.Path()); }
    QString IniPath() const { return Folder() + QStringLiteral("/lumen/skin.ini"); }

    // A picture of one colour under lumen/name.
    void Picture(const QString& name, const QColor& color, QSize size = QSize(20, 20)) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(color);
        img.save(Folder() + QStringLiteral("/lumen/") + name, "PNG");
    }

    void Ini(const std::string& text) {
        QFile f(IniPath());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.data(), static_cast<qint64>(text.size()));
    }

  private:
    velmo::testsupport::TempFolder dir_{"skin-test"};
};

// The colour the widget paints at a point (over a black background).
inline QColor PixelAt(QWidget* w, QPoint at) {
    QImage img(w->size(), QImage::Format_RGB32);
    img.fill(Qt::black);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img.pixelColor(at);
}

inline QColor CentreColor(QWidget* w) {
    return PixelAt(w, w->rect().center());
}

}  // namespace skintest
