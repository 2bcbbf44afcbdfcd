/*
 * Finds out whether an account can reach, use or create the files of a host folder, and words the
 * result as a Finding. look() tells what stands at a path; judge() then checks the folders on the
 * way and the path itself, while creatable() handles a missing file by judging its folder. The
 * system calls supply owners and modes, and judge_permission weighs them for the account. Folders
 * are compared in resolved form and shown under the name the caller gave.
 */
#include "host/file_access.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "host/accounts.h"
#include "host/check_facts.h"
#include "host/command_line.h"
#include "host/host_folder.h"

namespace torvin::host {
namespace {

// Filled by position, so the order must follow the members of Ownership.
Ownership ownership_of(const struct stat& st) {
  return Ownership{st.st_uid, st.st_gid, st.st_mode, user_name(st.st_uid), group_name(st.st_gid)};
}

// The resolved path of an existing `path`; empty when it cannot be told.
std::string resolved(const std::string& path) {
  // realpath needs room for PATH_MAX bytes. On failure errno stays set, and judge() puts it into
  // its sentence.
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace

// A bare "import.txt" has an empty parent, which stands for the current folder and becomes ".".
std::string parent_of(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

// The link flag is tested first because look() replaces the link's own mode with its target's.
std::string what_stands(const Found& f) { return f.link ? "a symbolic link to " + f.target : type_words(f.st.st_mode); }

int stat_of(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0 ? 0 : errno; }

// Resolves dir_, not `dir`, which has been moved from; dir_ must therefore be declared before
// host_real_.
FolderAccess::FolderAccess(std::string dir, const Account& account)
    : dir_(std::move(dir)), account_(account), host_real_(resolved(dir_)) {}

std::string FolderAccess::full(const std::string& rel) const { return path_in(dir_, rel); }

// With dir_ "host" resolved to "/srv/bbs", "/srv/bbs/in" is shown as "host/in". The added "/"
// keeps "/srv/bbs2" from matching. An empty host_real_ must leave first, or every absolute path
// would match.
std::string FolderAccess::shown(const std::string& folder) const {
  if (host_real_.empty()) return folder;
  if (folder == host_real_) return dir_;
  if (folder.starts_with(host_real_ + "/")) return dir_ + folder.substr(host_real_.size());
  return folder;
}

// Holds one folder; a second call replaces it. judge() skips it, and an unresolved path is empty
// and matches no folder.
void FolderAccess::pass_over(const std::string& rel) { work_real_ = resolved(full(rel)); }

// An empty result means only that nothing prevented the look; whether the file is there stands in
// `f`. The flags are set but not cleared, so `f` must come in fresh.
std::optional<Finding> FolderAccess::look(const std::string& item, Found& f) const {
  const std::string path = full(item);
  if (::lstat(path.c_str(), &f.st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return Finding{Verdict::fail, "cannot examine it: " + error_words(errno)};
  }
  f.exists = true;
  if (!S_ISLNK(f.st.st_mode)) return std::nullopt;
  f.link = true;
  std::error_code ec;
  f.target = std::filesystem::read_symlink(path, ec).string();
  // From here f.st describes the target. A dangling link keeps `exists` true and sets `dangling`
  // as well.
  if (const int error = stat_of(path, f.st); error != 0) {
    if (error != ENOENT && error != ENOTDIR)
      return Finding{Verdict::fail,
                     "a symbolic link to " + f.target + " that cannot be examined: " + error_words(error)};
    f.dangling = true;
  }
  return std::nullopt;
}

Finding FolderAccess::judge(const std::string& path, int need) const {
  const std::string way = resolved(parent_of(path));
  if (way.empty()) return {Verdict::fail, "cannot find the folders on the way to " + path + ": " + error_words(errno)};
  // "/", then each folder below it down to the resolved parent.
  std::vector<std::string> folders{"/"};
  // For "/srv/bbs" this adds "/srv", then the whole path when no further "/" is found. The break
  // must come before at + 1, which would wrap npos to 0 and start over. A parent of "/" skips the
  // loop.
  for (size_t at = way.find('/', 1); way.size() > 1; at = way.find('/', at + 1)) {
    folders.push_back(way.substr(0, at));
    if (at == std::string::npos) break;
  }
  Finding worst;
  for (const std::string& folder : folders) {
    if (folder == work_real_) continue;
    struct stat st {};
    if (const int error = stat_of(folder, st); error != 0)
      return {Verdict::fail, "cannot examine the folder " + shown(folder) + ": " + error_words(error)};
    Finding p = judge_permission(account_, shown(folder), ownership_of(st), kSearch, Reach::on_the_way);
    if (p.verdict == Verdict::fail) return p;
    // Keeps the first warning but walks on, since a folder further down may still fail.
    if (p.verdict == Verdict::warning && worst.verdict == Verdict::ok) worst = std::move(p);
  }
  struct stat st {};
  if (const int error = stat_of(path, st); error != 0)
    return {Verdict::fail, "cannot examine " + path + ": " + error_words(error)};
  Finding p = judge_permission(account_, path, ownership_of(st), need, Reach::file);
  // A finding on the path itself goes before a warning from the way to it.
  return p.verdict != Verdict::ok ? p : worst;
}

Finding FolderAccess::creatable(const std::string& item, const Found& f, const std::string& found) const {
  std::string path = full(item);
  std::string what = found;
  if (f.dangling) {
    // A relative target counts from the folder that holds the link: "../x" in "host" becomes
    // "host/../x".
    path = f.target.starts_with("/") ? f.target : parent_of(path) + "/" + f.target;
    what = "a symbolic link to " + f.target + ", which is missing; torvin creates it there";
  }
  const std::string folder = parent_of(path);
  struct stat st {};
  if (const int error = stat_of(folder, st); error != 0)
    return {Verdict::fail, "missing, and so is its folder " + folder + " (" + error_words(error) + ")"};
  if (!S_ISDIR(st.st_mode))
    return {Verdict::fail, "missing, and its folder " + folder + " is " + type_words(st.st_mode)};
  // Creating a file needs write and search permission on its folder; judge() checks the folders
  // above it too.
  const Finding p = judge(folder, kWrite | kSearch);
  return {p.verdict, p.verdict == Verdict::ok ? what : "missing, and torvin must create it, but " + p.text};
}

}  // namespace torvin::host
