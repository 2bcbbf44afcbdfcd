/*
 * Finds which file systems hold the import file, its mark and the work folder, and turns the state
 * of each into lines of the check. check_file_systems groups the files by device, takes the
 * statvfs figures of each group for the account, and hands them with the group's use to
 * judge_file_system. That function touches no file system: it works on the figures, the room in
 * last blocks and the names it is given. size_words gives the sizes in the lines their form.
 */
#include "host/file_system.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/append_mark.h"
#include "common/request_options.h"
#include "common/work_folder.h"
#include "host/command_line.h"

namespace torvin::host {
namespace {

// Both the threshold in room_wanted() and the words of the warning take this figure, so the two
// change together.
constexpr uint64_t kOwnFilesRoom = uint64_t{1} << 20;  // 1 MiB

}  // namespace

std::optional<FileSystemFigures> file_system_figures(const std::string& path, const Account& account) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return std::nullopt;
  // Only uid 0 gets the counts that include the reserved blocks and inodes; another account gets
  // what is left to ordinary users.
  const bool root = account.uid == 0;
  FileSystemFigures figures;
  figures.read_only = (fs.f_flag & ST_RDONLY) != 0;
  // statvfs counts blocks in units of f_frsize, not f_bsize. The count is widened first so that
  // the product is computed in 64 bits.
  figures.free_bytes = uint64_t{root ? fs.f_bfree : fs.f_bavail} * fs.f_frsize;
  figures.inodes = fs.f_files;
  figures.free_inodes = root ? fs.f_ffree : fs.f_favail;
  return figures;
}

// Climbs from the resolved path while the folder above is on the same device: with /srv mounted
// apart from /, /srv/bbs gives /srv. Links are resolved first, since parent_of works on the path's
// text. A path that cannot be resolved is returned as given, and a failed stat ends the climb
// where it stands.
std::string mount_point(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  std::string at = resolved;
  struct stat st {};
  if (::stat(at.c_str(), &st) != 0) return at;
  while (at != "/") {
    const std::string up = parent_of(at);
    struct stat above {};
    if (::stat(up.c_str(), &above) != 0 || above.st_dev != st.st_dev) break;
    at = up;
  }
  return at;
}

uint64_t room_wanted(uint64_t answer_bytes) { return answer_bytes + kOwnFilesRoom; }

// A read-only file system gets its one finding at once. Otherwise space and inodes are judged
// separately, so one file system can get a finding for each, and ok is given only when neither
// found anything.
std::vector<Finding> judge_file_system(const FileSystemFigures& figures, const std::string& mounted_at,
                                       const std::string& account, const FileSystemUse& use) {
  const std::string make_room = "; fix: make room on the file system mounted at " + mounted_at;
  if (figures.read_only)
    return {{Verdict::fail, "read-only (mounted at " + mounted_at +
                                "): every run fails before its first byte and appends nothing; fix: mount -o "
                                "remount,rw " +
                                mounted_at + ", or keep the files on a writable file system"}};
  std::vector<Finding> findings;
  const std::string full = "full, no space left for " + account + ": ";
  if (figures.free_bytes == 0) {
    // The mark comes first because a run writes it before its answer. With room for the whole text
    // of the mark in its last block, the judgement moves on to the import file.
    if (!use.mark.empty() && use.mark_room < AppendMark::kTextSize) {
      findings.push_back({Verdict::fail, full +
                                             "every run fails before its first byte and appends nothing, since it "
                                             "cannot write its mark " +
                                             use.mark + make_room});
    } else if (!use.import.empty()) {
      const std::string room = "the last block of " + use.import + " has room for " + size_words(use.import_room);
      const std::string size = size_words(use.answer_bytes);
      // 0 bytes never counts as fitting: the caller also passes 0 messages when the directory
      // could not be read.
      if (use.answer_bytes > 0 && use.import_room >= use.answer_bytes)
        findings.push_back({Verdict::warning, full + room + ", enough for " + use.answer_words + " (" + size + ")" +
                                                  ", until the answers fill it: a run whose answer does not fit then "
                                                  "fails and appends nothing" +
                                                  make_room});
      else
        findings.push_back({Verdict::fail, full + room +
                                               ": a run whose answer does not fit fails and appends "
                                               "nothing (" +
                                               use.answer_words + ", " + size + ")" + make_room});
    } else if (use.work) {
      findings.push_back({Verdict::fail, full +
                                             "a filter cannot be saved (the user gets a filter error), and a run that "
                                             "adds a bookmark fails after its answer is in, with exit status 1" +
                                             make_room});
    }
  } else {
    // For 2000 lines of 79 bytes this is 158000 + 1048576 = 1206576 bytes; exactly that much free
    // raises no warning.
    const uint64_t wanted = room_wanted(use.answer_bytes);
    if (figures.free_bytes < wanted) {
      const std::string own = size_words(kOwnFilesRoom) + " for torvin's own files";
      const std::string less = use.answer_words.empty() ? "the " + own
                                                        : size_words(wanted) + " (" + use.answer_words + ", " +
                                                              size_words(use.answer_bytes) + ", and " + own + ")";
      findings.push_back({Verdict::warning, "nearly full, only " + size_words(figures.free_bytes) + " free for " +
                                                account + ", less than " + less +
                                                ": a run that finds it full fails and appends nothing" + make_room});
    }
  }
  // A total of 0 means that inodes are not counted, so 0 free ones say nothing then.
  if (figures.inodes != 0 && figures.free_inodes == 0)
    findings.push_back({Verdict::warning, "no free inodes for " + account +
                                              ": torvin cannot create a file there (a saved filter; its lock, mark or "
                                              "bookmark store when one is missing)" +
                                              make_room});
  if (findings.empty())
    findings.push_back({Verdict::ok, "writable, " + size_words(figures.free_bytes) + " free for " + account});
  return findings;
}

namespace {

// The bytes that the file at `path` may take without a new block: what
// its blocks hold beyond its length; 0 when it is missing.
uint64_t room_in_last_block(const std::string& path) {
  struct stat st {};
  if (stat_of(path, st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // st_blocks counts units of 512 bytes whatever the block size: 8 of them hold 4096 bytes, so a
  // file of 100 bytes leaves 3996.
  const auto allocated = static_cast<int64_t>(st.st_blocks) * 512;
  // A sparse file can be longer than its blocks; the comparison keeps the unsigned result from
  // wrapping to a huge room.
  return allocated > st.st_size ? static_cast<uint64_t>(allocated - st.st_size) : 0;
}

}  // namespace

std::vector<CheckLine> check_file_systems(const FolderAccess& access, const std::string& import,
                                          const std::string& mark, size_t messages) {
  // One file system: the device tells places apart, and the path is the one found for the first
  // item there, used later for statvfs and the mount point.
  struct Place {
    std::vector<std::string> names;
    std::string path;
    dev_t device = 0;
    FileSystemUse use;
  };
  // One byte more than the characters of a line, for its end.
  const uint64_t line_bytes = static_cast<uint64_t>(RequestOptions{}.linelen) + 1;
  std::vector<Place> places;
  // The place of `item`, its name added once; nothing when not even a
  // folder on its way can be examined.
  auto place_of = [&](const std::string& item) -> Place* {
    std::string path = access.full(item);
    struct stat st {};
    while (stat_of(path, st) != 0 && path != parent_of(path)) path = parent_of(path);
    // The climb also ends where a path is its own parent, so whether anything was reached must be
    // asked again.
    if (stat_of(path, st) != 0) return nullptr;
    for (Place& p : places) {
      if (p.device != st.st_dev) continue;
      if (std::find(p.names.begin(), p.names.end(), item) == p.names.end()) p.names.push_back(item);
      // The pointer leads into the vector and holds only until the next call, which may add a
      // place and move them all.
      return &p;
    }
    places.push_back(Place{{item}, path, st.st_dev, {}});
    return &places.back();
  };
  if (!import.empty()) {
    if (Place* p = place_of(import)) {
      p->use.import = import;
      p->use.import_room = room_in_last_block(access.full(import));
      p->use.answer_bytes = messages * line_bytes;
      p->use.answer_words = "a listing of all " + std::to_string(messages) + " messages at " +
                            std::to_string(line_bytes - 1) + " characters a line";
    }
  }
  // The work folder comes before the mark, so that the mark finds the place of either file it
  // shares a device with.
  if (Place* p = place_of(kWorkDir)) p->use.work = true;
  if (!mark.empty()) {
    // The mark is named by its file system's other names.
    const size_t before = places.size();
    Place* p = place_of(mark);
    if (p != nullptr) {
      // An unchanged count means that the mark joined an earlier place, and its name goes again:
      // the line reads "import.txt and TORVIN". Alone on its file system it keeps its name, else
      // the line would have none.
      if (places.size() == before) p->names.erase(std::find(p->names.begin(), p->names.end(), mark), p->names.end());
      p->use.mark = mark;
      p->use.mark_room = room_in_last_block(access.full(mark));
    }
  }

  std::vector<CheckLine> lines;
  for (const Place& p : places) {
    std::string item = "file system of ";
    for (size_t i = 0; i < p.names.size(); ++i) item += (i == 0 ? "" : " and ") + p.names[i];
    const std::optional<FileSystemFigures> figures = file_system_figures(p.path, access.account());
    if (!figures) {
      // errno is still the one of the failed statvfs; a call put in between could change it.
      lines.push_back({item, {Verdict::fail, "cannot examine it: " + error_words(errno)}});
      continue;
    }
    for (Finding& f : judge_file_system(*figures, mount_point(p.path), access.account().name, p.use))
      lines.push_back({item, std::move(f)});
  }
  return lines;
}

std::string size_words(uint64_t bytes) {
  static constexpr std::string_view kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  auto value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // Stops at the last unit, so the largest 64-bit number shows as 16.0 EiB.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  // The value is below 1024 in every unit here, so the text fits well. The %s relies on each unit
  // being a whole literal, with its terminating null.
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit].data());
  return text;
}

}  // namespace torvin::host
