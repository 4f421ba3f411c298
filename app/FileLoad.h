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

// The class library's exception: what the application's standard exception
// display shows. An error of the program's own (a file that will not load,
// a stream that cannot be read) is one of these.
class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

// Its message is the catalogue's "cannot open file" text with the name.
class FileLoadError : public Exception {
  public:
    explicit FileLoadError(std::string fileName);
    // The name as the program gave it.
    const std::string& FileName() const { return fileName_; }

  private:
    std::string fileName_;
};

// The application's standard exception display: one box with the message
// and the program's title.
void ShowException(const Exception& error);

// The path of a program-relative name: backslashes become slashes and a
// relative name is taken from the current directory.
std::string ProgramRelativePath(std::string_view name);

// The bitmap of a program-relative name; throws FileLoadError when the file
// is missing or is not a picture.
QImage LoadBitmapFile(std::string_view name);

}  // namespace velmo::app
