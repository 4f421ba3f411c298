// Program-relative files and the start-up error for a file that is missing.
#include "FileLoad.h"

#include <os/Paths.h>
#include <os/ProgramFile.h>

#include <QString>

namespace velmo::app {

FileLoadError::FileLoadError(std::string fileName)
    : fileName_(std::move(fileName)), what_("cannot open file \"" + fileName_ + "\"") {}

std::string ProgramRelativePath(std::string_view name) {
    const std::string path = os::NativePath(name);
    if (!path.empty() && path.front() == '/')
        return path;
    std::string dir = os::GetCurrentDirectory();
    if (dir.empty())
        return path;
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
