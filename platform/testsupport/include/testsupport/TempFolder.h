// Temporary folders of the tests: private (mode 0700) under TMPDIR or /tmp,
// removed with everything in them when the test or the process ends, so that
// a test run leaves nothing behind.
#pragma once

#include <string>

namespace velmo::testsupport {

// A fresh folder for a scope, named after `tag`, under `base` (by default
// TMPDIR, else /tmp). Path() is empty when it could not be made.
class TempFolder {
  public:
    explicit TempFolder(const std::string& tag = "test", const std::string& base = {});
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string operator/(const std::string& name) const { return File(name); }

  private:
    std::string path_;
};

// The folder under which temporary folders are made: TMPDIR, else /tmp.
std::string TempBase();

// A fresh folder `base/tag-XXXXXX`, private to the user; empty on failure.
std::string MakeTempFolder(const std::string& tag, const std::string& base = {});

// Removes a folder and all in it, read-only folders inside included.
void RemoveFolder(const std::string& path);

// One folder for the whole test process, made at the first call (the tag of
// that call names it) and removed when the process that made it exits.
const std::string& ProcessFolder(const std::string& tag = "test");

// A whole file's bytes ("" when it cannot be read), and a file written anew.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace velmo::testsupport
