// Temporary folders for the tests.
#pragma once

#include <string>

namespace torvin::test {

// The folder that holds the tests' temporary folders: $TMPDIR when it is
// set and not empty, else /tmp.
std::string temp_root();

// A fresh, empty folder below temp_root(), named "torvin-<what>-XXXXXX",
// mode 0700. It is removed with everything in it, folders that a test made
// unwritable included. Throws std::runtime_error when it cannot be made.
class TempFolder {
 public:
  explicit TempFolder(const std::string& what = "test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& dir() const { return dir_; }
  // The path of `rel` below the folder.
  std::string path(const std::string& rel) const { return dir_ + "/" + rel; }

 private:
  std::string dir_;
};

}  // namespace torvin::test
