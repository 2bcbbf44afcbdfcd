#include "filter/saved_filter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/work_folder.h"

namespace torvin {
namespace {

// Forces the work folder's entries to the disk, so that a rename in it
// survives a crash. Its failure is not reported: the rename is done.
void sync_work_dir() {
  const int fd = ::open(kWorkDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  static_cast<void>(::fsync(fd));
  ::close(fd);
}

// Removes the new file of a save that did not finish, however it ended.
class FreshFile {
 public:
  explicit FreshFile(std::string path) : path_(std::move(path)) {}
  ~FreshFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  FreshFile(const FreshFile&) = delete;
  FreshFile& operator=(const FreshFile&) = delete;
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

}  // namespace

bool is_plain_callsign(std::string_view callsign) {
  if (callsign.empty() || callsign.size() > 6) return false;
  for (char c : callsign) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

void save_filter(const Stream& request, const std::string& sender) {
  const std::string path = saved_filter_path(sender);
  if (!is_plain_callsign(sender)) raise_filter_error("Can't save filter in %s: err #%d\n", path.c_str(), EINVAL);

  FreshFile fresh(path + ".new");
  Stream out = open_file(fresh.path(), "wt");
  if (!out) raise_filter_error("Can't save filter in %s: err #%d\n", path.c_str(), errno);

  int error = 0;
  auto put = [&](const char* text) {
    if (error == 0 && std::fputs(text, out.get()) == EOF) error = errno != 0 ? errno : EIO;
  };
  put("-----\n");
  LineBuffer line;
  while (line.read(request)) {
    if (line.starts_with("-----") || line.equals("/EX\n")) break;
    if (line.equals_ignoring_case("SAVE\n") || line.equals_ignoring_case("SHOW\n")) continue;
    if (line.is_empty_line()) continue;
    put(line.c_str());
  }
  if (error == 0 && std::fflush(out.get()) == EOF) error = errno;
  if (error == 0 && ::fdatasync(fileno(out.get())) != 0) error = errno;
  const int closed = out.close();
  if (error == 0) error = closed;
  if (error == 0 && std::rename(fresh.path().c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) raise_filter_error("Can't save filter in %s: err #%d\n", path.c_str(), error);
  fresh.keep();
  sync_work_dir();
}

void delete_filter(const std::string& sender) {
  if (!is_plain_callsign(sender)) return;
  const std::string path = saved_filter_path(sender);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    raise_filter_error("Can't delete filter in %s: err #%d\n", path.c_str(), errno);
}

Stream open_saved_filter(const std::string& sender) {
  if (!is_plain_callsign(sender)) return Stream();
  return open_if_present(saved_filter_path(sender), "rt");
}

void load_saved_filter(FilterRun& run, const std::string& sender) {
  const Stream saved = open_saved_filter(sender);
  if (saved) parse_filter_section(run, saved, sender, SectionSource::saved_filter);
}

}  // namespace torvin
