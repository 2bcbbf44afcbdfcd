#include "support/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace torvin::test {
namespace {

// Gives the owner full access to `dir` and every folder below it, so that
// folders a test made unwritable or unsearchable can be removed.
void open_up(const fs::path& dir) {
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) open_up(it->path());
  }
}

}  // namespace

std::string temp_root() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

TempFolder::TempFolder(const std::string& what) {
  std::string pattern = temp_root() + "/torvin-" + what + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a folder " + pattern + ": " + std::strerror(errno));
  dir_ = pattern;
}

TempFolder::~TempFolder() {
  open_up(dir_);
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

}  // namespace torvin::test
