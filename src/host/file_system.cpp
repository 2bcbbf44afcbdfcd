/*
 * Measures the file systems under the import file and the work folder and words a verdict on each.
 * check_file_systems() climbs from a path to something that exists, merges paths on the same
 * device, then hands the figures of statvfs, the mount point and the size of a full listing to
 * judge_file_system(), which makes no system call itself. Figures that cannot be read become a
 * failed line.
 */
#include "host/file_system.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/request_options.h"
#include "common/work_folder.h"
#include "host/command_line.h"

namespace torvin::host {
namespace {

constexpr uint64_t kOwnFilesRoom = uint64_t{1} << 20;  // 1 MiB

}  // namespace

std::optional<FileSystemFigures> file_system_figures(const std::string& path, const Account& account) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return std::nullopt;
  const bool root = account.uid == 0;
  FileSystemFigures figures;
  figures.read_only = (fs.f_flag & ST_RDONLY) != 0;
  // f_frsize is the unit of both block counts. With 100 blocks free, 95 of them open to ordinary
  // accounts, and 4096 bytes a block, root gets 409600 bytes and another account 389120. The cast
  // makes the product 64 bits wide.
  figures.free_bytes = uint64_t{root ? fs.f_bfree : fs.f_bavail} * fs.f_frsize;
  figures.inodes = fs.f_files;
  figures.free_inodes = root ? fs.f_ffree : fs.f_favail;
  return figures;
}

std::string mount_point(const std::string& path) {
  char resolved[PATH_MAX];
  // Links are resolved first because parent_of() merely cuts the text: the parent of a link's name
  // may lie on another device than the parent of its target.
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  std::string at = resolved;
  struct stat st {};
  if (::stat(at.c_str(), &st) != 0) return at;
  // "/" is its own parent and so on its own device; without this condition the climb would not end
  // there.
  while (at != "/") {
    const std::string up = parent_of(at);
    struct stat above {};
    if (::stat(up.c_str(), &above) != 0 || above.st_dev != st.st_dev) break;
    at = up;
  }
  return at;
}

uint64_t room_wanted(uint64_t answer_bytes) { return answer_bytes + kOwnFilesRoom; }

Finding judge_file_system(const FileSystemFigures& figures, const std::string& mounted_at, const std::string& account,
                          uint64_t answer_bytes, const std::string& answer_words) {
  const std::string make_room = "; fix: make room on the file system mounted at " + mounted_at;
  if (figures.read_only)
    return {Verdict::fail, "read-only (mounted at " + mounted_at +
                               "): every run fails before its first byte and appends nothing; fix: mount -o "
                               "remount,rw " +
                               mounted_at + ", or keep the files on a writable file system"};
  // This stands before the test against `wanted`, which zero bytes would also meet, but with a
  // mere warning.
  if (figures.free_bytes == 0)
    return {Verdict::fail, "full, no space left for " + account +
                               ": every run fails before its first byte and appends nothing" + make_room};
  const uint64_t wanted = room_wanted(answer_bytes);
  if (figures.free_bytes < wanted) {
    const std::string own = size_words(kOwnFilesRoom) + " for torvin's own files";
    const std::string less = answer_words.empty() ? "the " + own
                                                  : size_words(wanted) + " (" + answer_words + ", " +
                                                        size_words(answer_bytes) + ", and " + own + ")";
    return {Verdict::warning, "nearly full, only " + size_words(figures.free_bytes) + " free for " + account +
                                  ", less than " + less + ": a run that finds it full fails and appends nothing" +
                                  make_room};
  }
  // A total of 0 means that the file system keeps no count of inodes, so its 0 free ones say
  // nothing.
  if (figures.inodes != 0 && figures.free_inodes == 0)
    return {Verdict::warning, "no free inodes for " + account +
                                  ": torvin cannot create a file there (a saved filter; its lock, mark or bookmark "
                                  "store when one is missing)" +
                                  make_room};
  return {Verdict::ok, "writable, " + size_words(figures.free_bytes) + " free for " + account};
}

std::vector<CheckLine> check_file_systems(const FolderAccess& access, const std::string& import, size_t messages) {
  struct Place {
    std::string names;
    std::string path;
    bool answers = false;
    dev_t device = 0;
  };
  std::vector<Place> places;
  // Climbs to the nearest path that exists: a missing host/TORVIN is measured at host. The climb
  // ends at "/" or ".", each its own parent; when even that cannot be examined, the item gets no
  // line.
  auto place_of = [&](const std::string& item, bool answers) {
    std::string path = access.full(item);
    struct stat st {};
    while (stat_of(path, st) != 0 && path != parent_of(path)) path = parent_of(path);
    if (stat_of(path, st) != 0) return;
    for (Place& p : places) {
      // Items on one device draw on the same free space, so they share a line, and one of them
      // taking the answer is enough to ask room for it.
      if (p.device == st.st_dev) {
        p.names += " and " + item;
        p.answers = p.answers || answers;
        return;
      }
    }
    places.push_back(Place{item, path, answers, st.st_dev});
  };
  if (!import.empty()) place_of(import, true);
  place_of(kWorkDir, false);

  // The added byte is the line end: at 78 characters a line, 2000 messages take 2000 * 79 = 158000
  // bytes.
  const uint64_t line_bytes = static_cast<uint64_t>(RequestOptions{}.linelen) + 1;
  const uint64_t listing = messages * line_bytes;
  const std::string listing_words = "a listing of all " + std::to_string(messages) + " messages at " +
                                    std::to_string(line_bytes - 1) + " characters a line";
  std::vector<CheckLine> lines;
  for (const Place& p : places) {
    const std::string item = "file system of " + p.names;
    const std::optional<FileSystemFigures> figures = file_system_figures(p.path, access.account());
    if (!figures) {
      lines.push_back({Verdict::fail, item, "cannot examine it: " + error_words(errno)});
      continue;
    }
    const Finding v = judge_file_system(*figures, mount_point(p.path), access.account().name, p.answers ? listing : 0,
                                        p.answers ? listing_words : "");
    lines.push_back({v.verdict, item, v.text});
  }
  return lines;
}

std::string size_words(uint64_t bytes) {
  static constexpr std::string_view kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  auto value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // 85368709120 bytes enter as 83367880 KiB, become 81413.9 MiB and stop at 79.5 GiB. The second
  // condition keeps `unit` inside the table.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit].data());
  return text;
}

}  // namespace torvin::host
