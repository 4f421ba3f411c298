// The art generator: draws the skin, the bitmaps and the shot sound into the
// data folder given on the command line, and the application icon into the
// icon theme folder given after it (run on Qt's offscreen platform).
#include "ArtWriters.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

#include <cstdio>

namespace art {

bool SaveBmp(const QImage& img, const QString& path, QString* error) {
    if (!img.convertToFormat(QImage::Format_RGB888).save(path, "BMP")) {
        *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

bool SavePng(const QImage& img, const QString& path, QString* error) {
    if (!img.save(path, "PNG")) {
        *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

}  // namespace art

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER ICON_THEME_FOLDER\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The art's text uses DejaVu Sans; register the files so that the result
    // does not depend on the font configuration of the machine.
    for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}) {
        if (QFileInfo::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "art: cannot create %s\n", argv[1]);
        return 1;
    }
    QString error;
    if (!art::WriteSkin(out, &error) || !art::WriteMainWindowArt(out, &error) ||
        !art::WriteDialogArt(out, &error) || !art::WriteShotSound(out, &error) ||
        !art::WriteAppIcon(QString::fromLocal8Bit(argv[2]), &error)) {
        std::fprintf(stderr, "art: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
