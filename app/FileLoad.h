// Loading the program's own files by the relative names the program gives
// them ("BmpImage\Preview_b1.bmp"), against the current directory, which
// start-up makes the program folder. A file that cannot be loaded during
// start-up raises FileLoadError, which the program entry shows in one box
// naming the file before it ends.
#pragma once

#include <QImage>

#include <exception>
#include <string>
#include <string_view>

namespace velmo::app {

class FileLoadError : public std::exception {
  public:
    explicit FileLoadError(std::string fileName);
    // The name as the program gave it.
    const std::string& FileName() const { return fileName_; }
    const char* what() const noexcept override { return what_.c_str(); }

  private:
    std::string fileName_;
    std::string what_;
};

// The path of a program-relative name: backslashes become slashes and a
// relative name is taken from the current directory.
std::string ProgramRelativePath(std::string_view name);

// The bitmap of a program-relative name; throws FileLoadError when the file
// is missing or is not a picture.
QImage LoadBitmapFile(std::string_view name);

}  // namespace velmo::app
