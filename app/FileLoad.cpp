// Program-relative files and the start-up error for a file that is missing.
#include "FileLoad.h"

#include <os/Dialogs.h>
#include <os/LanguageModule.h>
#include <os/Paths.h>
#include <os/ProgramFile.h>

#include <QString>

namespace velmo::app {

// Resolves program-relative names and loads bitmaps from them, turning a failed load into an
// exception whose text can be shown in a message box. The base class is built before fileName is
// moved into the member, so the message still gets the name.
FileLoadError::FileLoadError(std::string fileName)
    : Exception(os::ResourceText("Message", "CannotOpenFile")
                    .arg(QString::fromStdString(fileName))
                    .toStdString()),
      fileName_(std::move(fileName)) {}

void ShowException(const Exception& error) {
    os::CurrentDialogs().MessageBox(nullptr, error.Message(), std::string("Velmo Webcam"));
}

std::string ProgramRelativePath(std::string_view name) {
    const std::string path = os::NativePath(name);
    if (!path.empty() && path.front() == '/')
        return path;
    std::string dir = os::GetCurrentDirectory();
    if (dir.empty())
        return path;
    // Adds the slash only where it is missing: "/" and "a.bmp" give "/a.bmp".
    if (dir.back() != '/')
        dir += '/';
    return dir + path;
}

QImage LoadBitmapFile(std::string_view name) {
    QImage image;
    if (!image.load(QString::fromStdString(ProgramRelativePath(name))))
        throw FileLoadError(std::string(name));
    return image;
}

}  // namespace velmo::app
