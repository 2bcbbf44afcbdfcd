#include "host/folder_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "common/append_mark.h"
#include "common/bookmark_record.h"
#include "common/dir_record.h"
#include "common/fatal.h"
#include "common/line_reader.h"
#include "common/posix_io.h"
#include "common/printable.h"
#include "common/records.h"
#include "common/work_folder.h"
#include "filter/filter_section.h"
#include "filter/saved_filter.h"
#include "host/command_line.h"
#include "host/file_system.h"
#include "host/host_folder.h"
#include "host/whole_file.h"
#include "request/host_config.h"

namespace torvin::host {
namespace {

Ownership ownership_of(const struct stat& st) {
  return Ownership{st.st_uid, st.st_gid, st.st_mode, user_name(st.st_uid), group_name(st.st_gid)};
}

// 0, or the error number of a failed stat().
int stat_of(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0 ? 0 : errno; }

std::string parent_of(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

// The resolved path of an existing `path`; empty when it cannot be told.
std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// What a file of this type is, in words: "a folder", "a FIFO", ...
std::string type_words(mode_t mode) {
  if (S_ISREG(mode)) return "a plain file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a file";
}

// What stands at a path, as torvin's open finds it.
struct Found {
  bool exists = false;    // something stands there: a file, or a link (even to nothing)
  bool link = false;      // a symbolic link
  std::string target;     // the link's text
  bool dangling = false;  // a link to a missing file
  struct stat st {};      // of the file a lookup reaches: for a link, its target
};

// Runs the checks one after the other, collecting their lines.
class Checker {
 public:
  Checker(std::string dir, const Account& account) : dir_(std::move(dir)), account_(account) {
    host_real_ = resolved(dir_);
  }

  std::vector<CheckLine> run() {
    if (account_.uid == 0)
      add(Verdict::warning, "account root",
          "root passes every mode, so this check cannot show what the BBS's own account may do, and files that "
          "torvin creates as root are root's; fix: run the BBS as its own account and check with --user ACCOUNT");
    check_init_srv();
    if (!import_path_.empty()) {
      check_directory();
      check_import_file();
    }
    if (check_work_folder()) {
      check_lock();
      check_bookmarks();
      check_mark();
      check_help();
      check_log();
      check_saved_filters();
    } else {
      check_help();
    }
    check_file_systems();
    return std::move(lines_);
  }

 private:
  // The path of `rel` (as torvin, run in the host folder, names it) from
  // where the check runs.
  std::string full(const std::string& rel) const {
    if (rel.starts_with("/")) return rel;
    std::string_view inside = rel;
    while (inside.starts_with("./")) inside.remove_prefix(2);
    return dir_ + "/" + std::string(inside);
  }

  // A resolved folder as the lines show it: inside the host folder from
  // where the check runs, like every file; elsewhere as it is.
  std::string shown(const std::string& folder) const {
    if (host_real_.empty()) return folder;
    if (folder == host_real_) return dir_;
    if (folder.starts_with(host_real_ + "/")) return dir_ + folder.substr(host_real_.size());
    return folder;
  }

  void add(Verdict verdict, std::string item, std::string text) {
    lines_.push_back(CheckLine{verdict, std::move(item), std::move(text)});
  }

  // Judges `need` on the existing `path` for the account, with the search
  // permission of every folder on its way; the work folder, judged by a
  // line of its own, is passed over on the way to its files.
  Permission judge(const std::string& path, int need) const {
    const std::string way = resolved(parent_of(path));
    if (way.empty())
      return {Verdict::fail, "cannot find the folders on the way to " + path + ": " + error_words(errno)};
    // "/", then each folder below it down to the resolved parent.
    std::vector<std::string> folders{"/"};
    for (size_t at = way.find('/', 1); way.size() > 1; at = way.find('/', at + 1)) {
      folders.push_back(way.substr(0, at));
      if (at == std::string::npos) break;
    }
    Permission worst;
    for (const std::string& folder : folders) {
      if (folder == work_real_) continue;
      struct stat st {};
      if (const int error = stat_of(folder, st); error != 0)
        return {Verdict::fail, "cannot examine the folder " + shown(folder) + ": " + error_words(error)};
      Permission p = judge_permission(account_, shown(folder), ownership_of(st), kSearch, Reach::on_the_way);
      if (p.verdict == Verdict::fail) return p;
      if (p.verdict == Verdict::warning && worst.verdict == Verdict::ok) worst = std::move(p);
    }
    struct stat st {};
    if (const int error = stat_of(path, st); error != 0)
      return {Verdict::fail, "cannot examine " + path + ": " + error_words(error)};
    Permission p = judge_permission(account_, path, ownership_of(st), need, Reach::file);
    return p.verdict != Verdict::ok ? p : worst;
  }

  // Adds the line of an existing file that the account needs `need` on:
  // `found` when the account may; otherwise `facts` (when given) and the
  // refusal. True unless it failed.
  bool add_judged(const std::string& item, int need, const std::string& found, const std::string& facts = "") {
    const Permission p = judge(full(item), need);
    add(p.verdict, item, p.verdict == Verdict::ok ? found : facts.empty() ? p.why : facts + "; " + p.why);
    return p.verdict != Verdict::fail;
  }

  // Adds the line of a missing file that torvin creates: `found` when the
  // account may create it in its folder. A link to a missing file makes
  // torvin create its target.
  void add_creatable(const std::string& item, const Found& f, const std::string& found) {
    std::string path = full(item);
    std::string what = found;
    if (f.dangling) {
      path = f.target.starts_with("/") ? f.target : parent_of(path) + "/" + f.target;
      what = "a symbolic link to " + f.target + ", which is missing; torvin creates it there";
    }
    const std::string folder = parent_of(path);
    struct stat st {};
    if (const int error = stat_of(folder, st); error != 0) {
      add(Verdict::fail, item, "missing, and so is its folder " + folder + " (" + error_words(error) + ")");
      return;
    }
    if (!S_ISDIR(st.st_mode)) {
      add(Verdict::fail, item, "missing, and its folder " + folder + " is " + type_words(st.st_mode));
      return;
    }
    const Permission p = judge(folder, kWrite | kSearch);
    add(p.verdict, item, p.verdict == Verdict::ok ? what : "missing, and torvin must create it, but " + p.why);
  }

  // What stands at `item`; false, with a failed line, when it is there but
  // cannot be examined.
  bool look(const std::string& item, Found& f) {
    const std::string path = full(item);
    if (::lstat(path.c_str(), &f.st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return true;
      add(Verdict::fail, item, "cannot examine it: " + error_words(errno));
      return false;
    }
    f.exists = true;
    if (!S_ISLNK(f.st.st_mode)) return true;
    f.link = true;
    std::error_code ec;
    f.target = std::filesystem::read_symlink(path, ec).string();
    if (const int error = stat_of(path, f.st); error != 0) {
      if (error == ENOENT || error == ENOTDIR) {
        f.dangling = true;
        return true;
      }
      add(Verdict::fail, item, "a symbolic link to " + f.target + " that cannot be examined: " + error_words(error));
      return false;
    }
    return true;
  }

  // Adds a failed line when `f` is not a plain file, as torvin needs at
  // `item`: `what_happens` to the runs, and the fix. True when it did.
  bool not_plain(const std::string& item, const Found& f, const std::string& what_happens, const std::string& fix) {
    if (S_ISREG(f.st.st_mode)) return false;
    add(Verdict::fail, item, type_words(f.st.st_mode) + ", not a plain file: " + what_happens + "; fix: " + fix);
    return true;
  }

  // The fix for a file of torvin's own that is not a plain file.
  std::string move_away(const std::string& item) const { return "move " + full(item) + " away; torvin creates it"; }

  void check_init_srv() {
    const std::string item = kHostConfig;
    Found f;
    if (!look(item, f)) return;
    if (!f.exists || f.dangling) {
      add(Verdict::fail, item,
          "missing: torvin fails with \"Error opening init.srv: #2\"; fix: put the BBS's init.srv in " + dir_ +
              " (torvin-host init makes a new host folder)");
      return;
    }
    if (not_plain(item, f, "every run hangs or fails on it", "put the BBS's init.srv in its place")) return;
    const Permission p = judge(full(item), kRead);
    if (p.verdict == Verdict::fail) {
      add(p.verdict, item, p.why);
      return;
    }
    const Stream stream = open_file(full(item), "rt");
    if (!stream) {
      add(Verdict::fail, item, "cannot read it: " + error_words(errno));
      return;
    }
    HostPaths paths;
    try {
      paths = read_host_paths(stream);
    } catch (const FatalError& e) {
      add(Verdict::fail, item, "cannot read it: torvin fails with \"" + printable_text(e.line()) + "\"");
      return;
    }
    if (paths.import_path.empty()) {
      add(Verdict::fail, item,
          "no import file on data line 14: torvin fails with \"Error reading init.srv: no import file on data "
          "line 14\"; fix: name the import file on data line 14 (a line that starts with \"#\" is a comment and "
          "not counted)");
      return;
    }
    const std::string folder = paths.dirmes_path.substr(0, paths.dirmes_path.size() - kDirmesName.size());
    const std::string found = "data line 5 names the folder of dirmes.sys " +
                              (folder.empty() ? std::string("(empty: the host folder)") : "\"" + folder + "\"") +
                              ", data line 14 the import file \"" + paths.import_path + "\"";
    add(p.verdict, item, p.verdict == Verdict::ok ? found : found + "; " + p.why);
    dirmes_path_ = paths.dirmes_path;
    import_path_ = paths.import_path;
  }

  void check_directory() {
    const std::string& item = dirmes_path_;
    Found f;
    if (!look(item, f)) return;
    if (!f.exists || f.dangling) {
      add(Verdict::fail, item,
          "missing: torvin fails on every listing; fix: data line 5 of init.srv must name the folder of dirmes.sys, "
          "ending in \"/\"");
      return;
    }
    if (not_plain(item, f, "every listing hangs or fails on it",
                  "data line 5 of init.srv must name the folder of the BBS's dirmes.sys"))
      return;
    const Permission p = judge(full(item), kRead);
    if (p.verdict == Verdict::fail) {
      add(p.verdict, item, p.why);
      return;
    }
    size_t partial = 0;
    std::vector<Message> messages;
    try {
      messages = read_directory(full(item), &partial);
    } catch (const HostError& e) {
      add(Verdict::fail, item, e.text());
      return;
    }
    messages_ = messages.size();
    Verdict verdict = p.verdict;
    std::string shared;  // the first number that stands in two records
    for (size_t k = 1; k < messages.size(); ++k) {
      if (messages[k].number < messages[k - 1].number) {
        add(Verdict::fail, item,
            "message " + std::to_string(messages[k].number) + " (record " + std::to_string(k + 1) +
                ") comes after message " + std::to_string(messages[k - 1].number) +
                ": a listing stops at the first number below its start; fix: the records must stand in the order "
                "of their numbers");
        return;
      }
      if (messages[k].number == messages[k - 1].number && shared.empty()) {
        shared = ", but message " + std::to_string(messages[k].number) + " (record " + std::to_string(k + 1) +
                 ") has the number of the record before it: a listing shows both, and a user's bookmark cannot "
                 "tell them apart; fix: the BBS must give every message a number of its own";
        verdict = Verdict::warning;
      }
    }
    std::string found = messages.empty()
                            ? std::string("no messages")
                            : std::to_string(messages.size()) + " message" + (messages.size() == 1 ? "" : "s") +
                                  ", numbers " + std::to_string(messages.front().number) + " to " +
                                  std::to_string(messages.back().number);
    if (f.st.st_size < static_cast<off_t>(dirmes::kRecordSize)) found = "no header record, so no messages";
    if (partial != 0) {
      found += ", then " + std::to_string(partial) +
               " bytes of a partial record, which torvin skips (the host may be appending it)";
      verdict = Verdict::warning;
    }
    found += shared;
    add(verdict, item, p.verdict == Verdict::ok ? found : found + "; " + p.why);
  }

  void check_import_file() {
    const std::string& item = import_path_;
    Found f;
    if (!look(item, f)) return;
    if (!f.exists || f.dangling) {
      add_creatable(item, f, "missing; torvin creates it");
      return;
    }
    if (not_plain(item, f, "no run can lock it or take a killed run's bytes back from it, and a run may hang on it",
                  "data line 14 of init.srv must name a plain file, which the BBS imports"))
      return;
    add_judged(item, kRead | kWrite, "readable and writable");
  }

  // True when the work folder is there, so that its files can be checked.
  bool check_work_folder() {
    const std::string item = kWorkDir;
    Found f;
    if (!look(item, f)) return false;
    if (!f.exists) {
      add_creatable(item, f, "missing; torvin creates it on its first run");
      return false;
    }
    if (f.dangling || !S_ISDIR(f.st.st_mode)) {
      add(Verdict::fail, item,
          (f.dangling ? "a symbolic link to " + f.target + ", which is missing" : type_words(f.st.st_mode)) +
              ", not a folder; fix: move it away, torvin then makes the folder");
      return false;
    }
    add_judged(item, kWrite | kSearch, "searchable and writable");
    work_real_ = resolved(full(item));
    return true;
  }

  void check_lock() {
    const std::string item = kLockPath;
    Found f;
    if (!look(item, f)) return;
    if (!f.exists || f.dangling) {
      add_creatable(item, f, "missing; torvin creates it");
      return;
    }
    if (not_plain(item, f, "every run hangs or fails on it", move_away(item))) return;
    add_judged(item, kRead, "readable");
  }

  void check_bookmarks() {
    const std::string item = kBookmarkPath;
    Found f;
    if (!look(item, f)) return;
    if (!f.exists || f.dangling) {
      add_creatable(item, f, "missing; torvin creates it");
      return;
    }
    if (not_plain(item, f, "every run for a numbered title hangs or fails on it", move_away(item))) return;
    const auto size = static_cast<size_t>(f.st.st_size);
    const size_t records = size / bookmark::kRecordSize;
    const size_t tail = size % bookmark::kRecordSize;
    std::string found = std::to_string(records) + (records == 1 ? " bookmark" : " bookmarks");
    if (tail != 0)
      found += ", then " + std::to_string(tail) +
               " bytes of a partial record, which torvin never reads and replaces with its next new bookmark";
    if (add_judged(item, kRead | kWrite, found, found) && tail != 0) lines_.back().verdict = Verdict::warning;
  }

  // The mark stays in the work folder between runs, empty; a run writes it
  // in place, so the account must read and write it. A link or a FIFO in
  // its place is removed by the next run, never followed or read. Anything
  // else but a plain file fails: a folder or a socket there stops every run,
  // and a device has no business there.
  void check_mark() {
    const std::string item = kMarkPath;
    Found f;
    if (!look(item, f)) return;
    if (!f.exists) {
      add(Verdict::ok, item, "none: no run was killed while appending");
      return;
    }
    if (f.link || S_ISFIFO(f.st.st_mode)) {
      add(Verdict::warning, item,
          (f.link ? "a symbolic link to " + f.target : std::string("a FIFO")) +
              " where torvin keeps its mark; torvin never follows or reads it, and the next run removes it; fix: rm " +
              full(item));
      return;
    }
    if (not_plain(item, f, "every run fails on it", move_away(item))) return;
    if (f.st.st_size == 0) {
      add_judged(item, kRead | kWrite, "empty: no run was killed while appending");
      return;
    }
    const std::string found = "a mark left by a run that was killed while appending; " + mark_outcome(full(item));
    const Permission p = judge(full(item), kRead | kWrite);
    add(p.verdict == Verdict::fail ? Verdict::fail : Verdict::warning, item,
        p.verdict == Verdict::ok ? found : found + "; " + p.why);
  }

  // What the next run does with the mark at `path`, by the server's own
  // rule, on the import file as it is now.
  std::string mark_outcome(const std::string& path) const {
    constexpr const char* kDeals = "the next run deals with it before its own answer";
    std::string text;
    if (read_whole(path, text) != 0) return kDeals;
    const std::optional<AppendMark> mark = AppendMark::parse(text);
    if (!mark) return "it is no mark the server can read, and the next run removes it";
    if (import_path_.empty()) return kDeals;
    const std::string import = full(import_path_);
    const UniqueFd fd(::open(import.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return kDeals;
    Recovery recovery;
    try {
      recovery = judge_recovery(*mark, fd.get(), import);
    } catch (const FatalError&) {
      return kDeals;
    }
    struct stat st {};
    const int64_t size = ::fstat(fd.get(), &st) == 0 ? st.st_size : 0;
    switch (recovery) {
      case Recovery::kTakeBack:
        return "the next run takes back its " + std::to_string(size - mark->start) + " bytes at the end of " +
               import_path_ + " before its own answer";
      case Recovery::kAppendedAfter:
        return "its bytes stay in " + import_path_ +
               ": another program appended after them, and what it left of its answer stands in front of that "
               "program's bytes";
      case Recovery::kWholeMessage:
        return "its bytes stay in " + import_path_ +
               ": the file ends in a whole message where the mark names no end (another program's, or one of the "
               "dead run's that the user may get twice)";
      case Recovery::kInterleaved:
        return "its bytes stay in " + import_path_ + ": another program's bytes came between its writes";
      case Recovery::kOtherBytes:
      case Recovery::kNothingLeft:
        break;
    }
    return "none of its bytes are in " + import_path_ + " any more, and the next run only empties the mark";
  }

  void check_help() {
    const std::string item = kHelpPath;
    Found f;
    if (!look(item, f)) return;
    if (!f.exists || f.dangling) {
      add(Verdict::warning, item,
          "missing: users who ask for HELP get \"Can't open TORVIN/torvin.hlp!\"; fix: copy the help text there "
          "(share/torvin/torvin.hlp of the installation)");
      return;
    }
    if (not_plain(item, f, "every HELP request hangs or fails on it",
                  "move " + full(item) +
                      " away and copy the help text there (share/torvin/torvin.hlp of the "
                      "installation)"))
      return;
    const Permission p = judge(full(item), kRead);
    if (p.verdict == Verdict::fail) {
      add(Verdict::fail, item,
          "present, but HELP fails with \"Error opening " + item + ": #" + std::to_string(EACCES) + "\": " + p.why);
      return;
    }
    add(p.verdict, item, p.verdict == Verdict::ok ? "readable" : "readable; " + p.why);
  }

  // The log may be a plain file or a FIFO; without one, or with one that no
  // run can write, the runs go on without their lines.
  void check_log() {
    const std::string item = kLogPath;
    Found f;
    if (!look(item, f)) return;
    if (!f.exists || f.dangling) {
      add(Verdict::ok, item, "none: torvin keeps no run log (torvin-host init --log makes one)");
      return;
    }
    if (!S_ISREG(f.st.st_mode) && !S_ISFIFO(f.st.st_mode)) {
      add(Verdict::warning, item,
          type_words(f.st.st_mode) + ", not a plain file or a FIFO: no run can add its line; fix: move " + full(item) +
              " away (torvin-host init --log makes the log)");
      return;
    }
    const Permission p = judge(full(item), kWrite);
    const std::string found = S_ISFIFO(f.st.st_mode) ? "a FIFO, writable: each run's line goes to its reader"
                                                     : "writable: every run adds a line";
    if (p.verdict == Verdict::fail)
      add(Verdict::warning, item, "present, but no run can add its line: " + p.why);
    else
      add(p.verdict, item, p.verdict == Verdict::ok ? found : found + "; " + p.why);
  }

  // The saved filters, each loaded as torvin loads it, and the new files
  // of saves that never finished.
  void check_saved_filters() {
    const std::string folder = full(kWorkDir);
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) {
      add(Verdict::fail, std::string(kWorkDir) + "/*" + std::string(kSavedFilterSuffix),
          "cannot list the saved filters: " + error_words(errno));
      return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(d)) names.emplace_back(entry->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());

    size_t filters = 0;
    const size_t before = lines_.size();
    for (const std::string& name : names) {
      const std::string item = std::string(kWorkDir) + "/" + name;
      if (name.ends_with(kNewFilterSuffix)) {
        add(Verdict::warning, item,
            "the new file of a save that never finished; torvin never reads it; fix: rm " + full(item));
        continue;
      }
      if (!name.ends_with(kSavedFilterSuffix)) continue;
      const std::string callsign = name.substr(0, name.size() - kSavedFilterSuffix.size());
      if (!is_plain_callsign(callsign)) {
        add(Verdict::warning, item,
            "not the saved filter of a plain callsign (1 to 6 letters, digits or \"-\"); torvin never reads it");
        continue;
      }
      ++filters;
      check_saved_filter(item, callsign);
    }
    if (lines_.size() == before)
      add(Verdict::ok, std::string(kWorkDir) + "/*" + std::string(kSavedFilterSuffix),
          filters == 0 ? std::string("no saved filters")
                       : std::to_string(filters) + (filters == 1 ? " saved filter" : " saved filters") +
                             ", each loads without a filter error");
  }

  // Adds a line for the saved filter `item` of `callsign` when it cannot be
  // read or raises a filter error.
  void check_saved_filter(const std::string& item, const std::string& callsign) {
    Found f;
    if (!look(item, f)) return;
    if (f.dangling) {
      add(Verdict::warning, item,
          "a symbolic link to " + f.target + ", which is missing: " + callsign +
              " has no saved filter, and a save replaces the link; fix: rm " + full(item));
      return;
    }
    if (not_plain(item, f, "every listing for " + callsign + " hangs or fails on it",
                  "move " + full(item) + " away (" + callsign + " then has no saved filter)"))
      return;
    const Permission p = judge(full(item), kRead);
    if (p.verdict != Verdict::ok) {
      add(p.verdict, item, p.why);
      if (p.verdict == Verdict::fail) return;
    }
    const Stream stream = open_file(full(item), "rt");
    if (!stream) {
      add(Verdict::fail, item, "cannot read it: " + error_words(errno));
      return;
    }
    FilterRun run;
    try {
      parse_filter_section(run, stream);
    } catch (const FatalError& e) {
      add(Verdict::fail, item, "cannot read it: " + printable_text(e.line()));
      return;
    }
    if (run.error_text.empty()) return;
    std::string error = run.error_text;
    if (error.ends_with('\n')) error.pop_back();
    add(Verdict::warning, item,
        callsign + "'s saved filter raises the filter error \"" + printable_text(error) + "\": every listing " +
            callsign + " asks for gets this error instead; fix: " + callsign +
            " sends a new filter with SAVE (or DELETE), or rm " + full(item));
  }

  // The file systems that the runs write on: the import file's (where the
  // answers go) and the work folder's, one line for both when they are the
  // same. For a file that is missing, the folder where torvin creates it.
  void check_file_systems() {
    struct Place {
      std::string names;
      std::string path;
      bool answers = false;
      dev_t device = 0;
    };
    std::vector<Place> places;
    auto place_of = [&](const std::string& item, bool answers) {
      std::string path = full(item);
      struct stat st {};
      while (stat_of(path, st) != 0 && path != parent_of(path)) path = parent_of(path);
      if (stat_of(path, st) != 0) return;
      for (Place& p : places) {
        if (p.device == st.st_dev) {
          p.names += " and " + item;
          p.answers = p.answers || answers;
          return;
        }
      }
      places.push_back(Place{item, path, answers, st.st_dev});
    };
    if (!import_path_.empty()) place_of(import_path_, true);
    place_of(kWorkDir, false);

    const uint64_t line_bytes = static_cast<uint64_t>(RequestOptions{}.linelen) + 1;
    const uint64_t listing = messages_ * line_bytes;
    const std::string listing_words = "a listing of all " + std::to_string(messages_) + " messages at " +
                                      std::to_string(line_bytes - 1) + " characters a line";
    for (const Place& p : places) {
      const std::string item = "file system of " + p.names;
      const std::optional<FileSystemFigures> figures = file_system_figures(p.path, account_);
      if (!figures) {
        add(Verdict::fail, item, "cannot examine it: " + error_words(errno));
        continue;
      }
      const FileSystemVerdict v = judge_file_system(*figures, mount_point(p.path), account_.name,
                                                    p.answers ? listing : 0, p.answers ? listing_words : "");
      add(v.verdict, item, v.text);
    }
  }

  std::string dir_;
  const Account& account_;
  std::string host_real_;  // the host folder, resolved
  std::string work_real_;  // the work folder, resolved, once it was judged
  std::string dirmes_path_;
  std::string import_path_;
  size_t messages_ = 0;  // in the message directory, once it was read
  std::vector<CheckLine> lines_;
};

}  // namespace

Account account_named(const std::string& name) {
  const passwd* pw = ::getpwnam(name.c_str());
  if (pw == nullptr) throw UsageError("no account named \"" + name + "\"");
  Account account{pw->pw_name, pw->pw_uid, pw->pw_gid, {}};
  int count = 16;
  for (;;) {
    account.groups.resize(static_cast<size_t>(count));
    const int wanted = count;
    if (::getgrouplist(name.c_str(), account.gid, account.groups.data(), &count) >= 0) break;
    if (count <= wanted) count = wanted * 2;
  }
  account.groups.resize(static_cast<size_t>(count));
  return account;
}

Account running_account() {
  Account account{user_name(::geteuid()), ::geteuid(), ::getegid(), {}};
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    account.groups.resize(static_cast<size_t>(count));
    account.groups.resize(static_cast<size_t>(std::max(0, ::getgroups(count, account.groups.data()))));
  }
  return account;
}

std::vector<CheckLine> check_host_folder(const std::string& dir, const Account& account) {
  return Checker(dir, account).run();
}

std::string format_check_line(const CheckLine& line) {
  const char* verdict = line.verdict == Verdict::ok ? "ok" : line.verdict == Verdict::warning ? "warning" : "FAIL";
  char head[16];
  (void)std::snprintf(head, sizeof head, "%-8s", verdict);
  // Names from init.srv and the work folder may hold any byte: each line
  // stays one line.
  return head + printable_text(line.item) + ": " + printable_text(line.text) + "\n";
}

}  // namespace torvin::host
