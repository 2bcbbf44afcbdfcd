#include "filter/saved_filter.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/ascii.h"
#include "common/posix_io.h"
#include "common/work_folder.h"

namespace torvin {
namespace {

// Removes the new file of a save that did not finish, however it ended.
class FreshFile {
 public:
  explicit FreshFile(std::string path) : path_(std::move(path)) {}
  ~FreshFile() {
    if (made_ && !kept_) ::unlink(path_.c_str());
  }
  FreshFile(const FreshFile&) = delete;
  FreshFile& operator=(const FreshFile&) = delete;

  // Creates the file, never through a link in its place and never one
  // that is there already: a file of that name can only be the leftover of
  // a killed run that had this run's number, and is replaced. An empty
  // Stream when that fails, with errno set.
  Stream create() {
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
      fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0 && (errno != EEXIST || ::unlink(path_.c_str()) != 0)) break;
    }
    if (fd < 0) return Stream();
    made_ = true;
    std::FILE* const file = ::fdopen(fd, "w");
    if (file == nullptr) ::close(fd);
    return Stream(file, path_);
  }
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool made_ = false;
  bool kept_ = false;
};

// Removes the new files that killed runs left for `sender`'s saved filter:
// "<CALL>.flt.<PID>.new" in the work folder. They are never read.
void remove_leftovers(const std::string& sender) {
  DIR* const dir = ::opendir(kWorkDir);
  if (dir == nullptr) return;
  const std::string prefix = sender + std::string(kSavedFilterSuffix) + ".";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() > prefix.size() + kNewFilterSuffix.size() && name.starts_with(prefix) &&
        name.ends_with(kNewFilterSuffix))
      (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

bool is_plain_callsign(std::string_view callsign) {
  if (callsign.empty() || callsign.size() > 6) return false;
  for (char c : callsign) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string save_filter(std::string_view lines, const std::string& sender) {
  const std::string path = saved_filter_path(sender);
  auto failed = [&](int error) { return filter_error_text("Can't save filter in %s: err #%d\n", path.c_str(), error); };
  if (!is_plain_callsign(sender)) return failed(EINVAL);

  FreshFile fresh(new_filter_path(sender, static_cast<long>(::getpid())));
  Stream out = fresh.create();
  if (!out) return failed(errno);

  int error = 0;
  auto put = [&](std::string_view bytes) {
    if (error == 0 && std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size())
      error = errno != 0 ? errno : EIO;
  };
  put("-----\n");
  put(lines);
  if (error == 0 && std::fflush(out.get()) == EOF) error = errno;
  if (error == 0 && ::fdatasync(fileno(out.get())) != 0) error = errno;
  const int closed = out.close();
  if (error == 0) error = closed;
  if (error == 0 && std::rename(fresh.path().c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) return failed(error);
  fresh.keep();
  (void)sync_folder(kWorkDir);  // not reported: the rename is done
  remove_leftovers(sender);
  return {};
}

std::string delete_filter(const std::string& sender) {
  if (!is_plain_callsign(sender)) return {};
  const std::string path = saved_filter_path(sender);
  if (::unlink(path.c_str()) != 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      return filter_error_text("Can't delete filter in %s: err #%d\n", path.c_str(), errno);
    return {};
  }
  // On the disk before the answer that confirms it: a power cut after the
  // request file is gone must not bring the filter back.
  (void)sync_folder(kWorkDir);  // not reported: the file is removed
  return {};
}

void save_or_delete(FilterRun& run, const std::string& sender) {
  if (!run.error_text.empty()) return;
  if (run.options.remove) {
    run.error_text = delete_filter(sender);
    run.deleted = run.error_text.empty();
  } else if (run.options.save && run.section_found) {
    run.error_text = save_filter(run.kept_lines, sender);
    run.saved = run.error_text.empty();
  }
}

AppliedFilter applied_filter(const FilterRun& run) {
  if (!run.error_text.empty() || run.filters.count() > 0) return AppliedFilter::kSection;
  if (run.options.remove) return AppliedFilter::kNone;
  if (run.options.save) return AppliedFilter::kSavedSection;
  return AppliedFilter::kSavedFilter;
}

Stream open_saved_filter(const std::string& sender) {
  if (!is_plain_callsign(sender)) return Stream();
  return open_if_present(saved_filter_path(sender), "rt");
}

bool load_saved_filter(FilterRun& run, const std::string& sender) {
  const Stream saved = open_saved_filter(sender);
  if (!saved) return false;
  parse_filter_section(run, saved);
  return true;
}

}  // namespace torvin
