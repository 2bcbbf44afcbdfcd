#include "common/mark_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace torvin {
namespace {

// The longest file name the file systems of a host take.
constexpr size_t kNameMax = 255;
// What a long name keeps of itself before its hash.
constexpr size_t kKeptOfLongName = 200;
// How many links in a row are followed, as the kernel does.
constexpr int kMaxLinks = 40;

// Splits `path` at its last "/": the folder with its "/" (empty for none)
// and the name.
std::pair<std::string, std::string> split(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace

std::string mark_name(std::string_view name) {
  std::string mark(kMarkPrefix);
  if (kMarkPrefix.size() + name.size() + kMarkSuffix.size() <= kNameMax) {
    mark.append(name);
  } else {
    char hash[17];
    (void)std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a64(name)));
    mark.append(name.substr(0, kKeptOfLongName));
    mark += '~';
    mark.append(hash, 16);
  }
  mark.append(kMarkSuffix);
  return mark;
}

std::string import_mark_path(const std::string& import_path) {
  std::string path = import_path;
  for (int links = 0; links < kMaxLinks; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) break;
      return {};
    }
    if (!S_ISLNK(st.st_mode)) break;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return {};
    if (n == 0 || static_cast<size_t>(n) >= target.size()) break;  // changed under the look: as it was
    target.resize(static_cast<size_t>(n));
    if (target.front() != '/') target.insert(0, split(path).first);
    path = std::move(target);
  }
  return mark_path_beside(path);
}

std::string mark_path_beside(const std::string& path) {
  const auto [folder, name] = split(path);
  return folder + mark_name(name);
}

}  // namespace torvin
