#include "host/folder_check.h"

#include <dirent.h>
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

#include "common/bookmark_record.h"
#include "common/dir_record.h"
#include "common/fatal.h"
#include "common/line_reader.h"
#include "common/printable.h"
#include "common/work_folder.h"
#include "filter/filter_section.h"
#include "filter/saved_filter.h"
#include "host/command_line.h"
#include "host/host_folder.h"
#include "request/host_config.h"

namespace torvin::host {
namespace {

// Permission bits, as they stand in each third of a mode.
constexpr int kRead = 4;
constexpr int kWrite = 2;
constexpr int kSearch = 1;

std::string user_name(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  return pw != nullptr ? pw->pw_name : std::to_string(uid);
}

std::string group_name(gid_t gid) {
  const group* gr = ::getgrgid(gid);
  return gr != nullptr ? gr->gr_name : std::to_string(gid);
}

bool in_groups(const Account& account, gid_t gid) {
  return gid == account.gid || std::find(account.groups.begin(), account.groups.end(), gid) != account.groups.end();
}

// The third of the mode that the kernel applies to the account.
int shift_for(const Account& account, const struct stat& st) {
  if (st.st_uid == account.uid) return 6;
  return in_groups(account, st.st_gid) ? 3 : 0;
}

std::string letters(int bits) {
  std::string text;
  if ((bits & kRead) != 0) text += 'r';
  if ((bits & kWrite) != 0) text += 'w';
  if ((bits & kSearch) != 0) text += 'x';
  return text;
}

std::string verbs(int bits) {
  std::vector<std::string> words;
  if ((bits & kRead) != 0) words.emplace_back("read");
  if ((bits & kWrite) != 0) words.emplace_back("write");
  if ((bits & kSearch) != 0) words.emplace_back("search");
  std::string text;
  for (size_t k = 0; k < words.size(); ++k) text += (k == 0 ? "" : " and ") + words[k];
  return text;
}

std::string owner_and_mode(const struct stat& st) {
  char mode[8];
  (void)std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "owner " + user_name(st.st_uid) + ", group " + group_name(st.st_gid) + ", mode " + mode;
}

// 0, or the error number of a failed stat().
int stat_of(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0 ? 0 : errno; }

// What the account may do, from the modes alone or by root's override.
struct Permission {
  Verdict verdict = Verdict::ok;  // warning: only by root's override
  std::string why;                // when not ok: what refuses it, and the fix
};

// Judges `need` on the existing `path` (st its stat) for the account,
// without the folders on the way.
Permission judge_one(const Account& account, const std::string& path, const struct stat& st, int need,
                     bool on_the_way) {
  const int shift = shift_for(account, st);
  const int missing = need & ~static_cast<int>((st.st_mode >> shift) & 7);
  if (missing == 0) return {};
  const std::string what = (on_the_way ? "search the folder " : verbs(missing) + " ") + path;
  if (account.uid == 0)
    return {Verdict::warning,
            "only root's override lets root " + what + " (" + owner_and_mode(st) + "); the BBS should not run as root"};
  std::string fix;
  if (on_the_way || st.st_uid == account.uid) {
    fix = "chmod " + std::string(shift == 6 ? "u" : shift == 3 ? "g" : "o") + "+" + letters(missing) + " " + path;
  } else {
    fix = "chown " + account.name + " " + path;
    const int owner_missing = need & ~static_cast<int>((st.st_mode >> 6) & 7);
    if (owner_missing != 0) fix += " && chmod u+" + letters(owner_missing) + " " + path;
  }
  return {Verdict::fail,
          "the account " + account.name + " cannot " + what + " (" + owner_and_mode(st) + "); fix: " + fix};
}

// Judges `need` on the existing `path` for the account, with the search
// permission of every folder on its way.
Permission judge(const Account& account, const std::string& path, int need) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  char resolved[PATH_MAX];
  if (::realpath(parent.empty() ? "." : parent.c_str(), resolved) == nullptr)
    return {Verdict::fail, "cannot find the folders on the way to " + path + ": " + error_words(errno)};
  // "/", then each folder below it down to the resolved parent.
  const std::string way = resolved;
  std::vector<std::string> folders{"/"};
  for (size_t at = way.find('/', 1); way.size() > 1; at = way.find('/', at + 1)) {
    folders.push_back(way.substr(0, at));
    if (at == std::string::npos) break;
  }
  Permission worst;
  for (const std::string& folder : folders) {
    struct stat st {};
    if (const int error = stat_of(folder, st); error != 0)
      return {Verdict::fail, "cannot examine the folder " + folder + ": " + error_words(error)};
    Permission p = judge_one(account, folder, st, kSearch, true);
    if (p.verdict == Verdict::fail) return p;
    if (p.verdict == Verdict::warning && worst.verdict == Verdict::ok) worst = std::move(p);
  }
  struct stat st {};
  if (const int error = stat_of(path, st); error != 0)
    return {Verdict::fail, "cannot examine " + path + ": " + error_words(error)};
  const Permission p = judge_one(account, path, st, need, false);
  return p.verdict != Verdict::ok ? p : worst;
}

// Runs the checks one after the other, collecting their lines.
class Checker {
 public:
  Checker(std::string dir, const Account& account) : dir_(std::move(dir)), account_(account) {}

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

  void add(Verdict verdict, std::string item, std::string text) {
    lines_.push_back(CheckLine{verdict, std::move(item), std::move(text)});
  }

  // Adds the line of an existing file that the account needs `need` on:
  // `found` when the account may; otherwise `facts` (when given) and the
  // refusal. True unless it failed.
  bool add_judged(const std::string& item, int need, const std::string& found, const std::string& facts = "") {
    const Permission p = judge(account_, full(item), need);
    add(p.verdict, item, p.verdict == Verdict::ok ? found : facts.empty() ? p.why : facts + "; " + p.why);
    return p.verdict != Verdict::fail;
  }

  // Adds the line of a missing file that torvin creates: `found` when the
  // account may create it in its folder.
  void add_creatable(const std::string& item, const std::string& found) {
    const std::string folder = std::filesystem::path(full(item)).parent_path().string();
    struct stat st {};
    if (const int error = stat_of(folder.empty() ? "." : folder, st); error != 0) {
      add(Verdict::fail, item, "missing, and so is its folder " + folder + " (" + error_words(error) + ")");
      return;
    }
    const Permission p = judge(account_, folder, kWrite | kSearch);
    add(p.verdict, item, p.verdict == Verdict::ok ? found : "missing, and torvin must create it, but " + p.why);
  }

  // The stat of `item`; false, with a failed line, when it is there but
  // cannot be examined. `exists` tells whether it is there.
  bool look(const std::string& item, struct stat& st, bool& exists) {
    const int error = stat_of(full(item), st);
    exists = error == 0;
    if (error == 0 || error == ENOENT) return true;
    add(Verdict::fail, item, "cannot examine it: " + error_words(error));
    return false;
  }

  void check_init_srv() {
    const std::string item = kHostConfig;
    struct stat st {};
    bool exists = false;
    if (!look(item, st, exists)) return;
    if (!exists) {
      add(Verdict::fail, item,
          "missing: torvin fails with \"Error opening init.srv: #2\"; fix: put the BBS's init.srv in " + dir_ +
              " (torvin-host init makes a new host folder)");
      return;
    }
    const Permission p = judge(account_, full(item), kRead);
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
    struct stat st {};
    bool exists = false;
    if (!look(item, st, exists)) return;
    if (!exists) {
      add(Verdict::fail, item,
          "missing: torvin fails on every listing; fix: data line 5 of init.srv must name the folder of dirmes.sys, "
          "ending in \"/\"");
      return;
    }
    const Permission p = judge(account_, full(item), kRead);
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
    for (size_t k = 1; k < messages.size(); ++k) {
      if (messages[k].number < messages[k - 1].number) {
        add(Verdict::fail, item,
            "message " + std::to_string(messages[k].number) + " (record " + std::to_string(k + 1) +
                ") comes after message " + std::to_string(messages[k - 1].number) +
                ": a listing stops at the first number below its start; fix: the records must stand in the order "
                "of their numbers");
        return;
      }
    }
    std::string found = messages.empty()
                            ? std::string("no messages")
                            : std::to_string(messages.size()) + " message" + (messages.size() == 1 ? "" : "s") +
                                  ", numbers " + std::to_string(messages.front().number) + " to " +
                                  std::to_string(messages.back().number);
    if (st.st_size < static_cast<off_t>(dirmes::kRecordSize)) found = "no header record, so no messages";
    Verdict verdict = p.verdict;
    if (partial != 0) {
      found += ", then " + std::to_string(partial) +
               " bytes of a partial record, which torvin skips (the host may be appending it)";
      verdict = Verdict::warning;
    }
    add(verdict, item, p.verdict == Verdict::ok ? found : found + "; " + p.why);
  }

  void check_import_file() {
    const std::string& item = import_path_;
    struct stat st {};
    bool exists = false;
    if (!look(item, st, exists)) return;
    if (exists)
      add_judged(item, kWrite, "writable");
    else
      add_creatable(item, "missing; torvin creates it");
  }

  // True when the work folder is there, so that its files can be checked.
  bool check_work_folder() {
    const std::string item = kWorkDir;
    struct stat st {};
    bool exists = false;
    if (!look(item, st, exists)) return false;
    if (!exists) {
      add_creatable(item, "missing; torvin creates it on its first run");
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      add(Verdict::fail, item, "not a folder; fix: move it away, torvin then makes the folder");
      return false;
    }
    add_judged(item, kWrite | kSearch, "searchable and writable");
    return true;
  }

  void check_lock() {
    const std::string item = kLockPath;
    struct stat st {};
    bool exists = false;
    if (!look(item, st, exists)) return;
    if (exists)
      add_judged(item, kRead, "readable");
    else
      add_creatable(item, "missing; torvin creates it");
  }

  void check_bookmarks() {
    const std::string item = kBookmarkPath;
    struct stat st {};
    bool exists = false;
    if (!look(item, st, exists)) return;
    if (!exists) {
      add_creatable(item, "missing; torvin creates it");
      return;
    }
    const auto size = static_cast<size_t>(st.st_size);
    const size_t records = size / bookmark::kRecordSize;
    const size_t tail = size % bookmark::kRecordSize;
    std::string found = std::to_string(records) + (records == 1 ? " bookmark" : " bookmarks");
    if (tail != 0)
      found += ", then " + std::to_string(tail) +
               " bytes of a partial record, which torvin never reads and replaces with its next new bookmark";
    if (add_judged(item, kRead | kWrite, found, found) && tail != 0) lines_.back().verdict = Verdict::warning;
  }

  void check_mark() {
    const std::string item = kMarkPath;
    struct stat st {};
    bool exists = false;
    if (!look(item, st, exists)) return;
    if (!exists) {
      add(Verdict::ok, item, "none: no run was killed while appending");
      return;
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
      add(Verdict::ok, item, "empty: no run was killed while appending");
      return;
    }
    const std::string found =
        "a mark left by a run that was killed while appending: the next run takes back its bytes while they are "
        "the import file's last";
    Permission p = judge(account_, full(item), kRead);
    if (p.verdict == Verdict::ok) p = judge(account_, full(kWorkDir), kWrite | kSearch);
    add(p.verdict == Verdict::fail ? Verdict::fail : Verdict::warning, item,
        p.verdict == Verdict::ok ? found : found + "; " + p.why);
  }

  void check_help() {
    const std::string item = kHelpPath;
    struct stat st {};
    bool exists = false;
    if (!look(item, st, exists)) return;
    if (!exists) {
      add(Verdict::warning, item,
          "missing: users who ask for HELP get \"Can't open TORVIN/torvin.hlp!\"; fix: copy the help text there "
          "(share/torvin/torvin.hlp of the installation)");
      return;
    }
    const Permission p = judge(account_, full(item), kRead);
    if (p.verdict == Verdict::fail) {
      add(Verdict::fail, item,
          "present, but HELP fails with \"Error opening " + item + ": #" + std::to_string(EACCES) + "\": " + p.why);
      return;
    }
    add(p.verdict, item, p.verdict == Verdict::ok ? "readable" : "readable; " + p.why);
  }

  void check_log() {
    const std::string item = kLogPath;
    struct stat st {};
    bool exists = false;
    if (!look(item, st, exists)) return;
    if (!exists) {
      add(Verdict::ok, item, "none: torvin keeps no run log (create the file empty to get one)");
      return;
    }
    const Permission p = judge(account_, full(item), kWrite);
    const std::string found = "writable: every run adds a line";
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
    const Permission p = judge(account_, full(item), kRead);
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
      parse_filter_section(run, stream, callsign, SectionSource::saved_filter);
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

  std::string dir_;
  const Account& account_;
  std::string dirmes_path_;
  std::string import_path_;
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
