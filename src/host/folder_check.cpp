#include "host/folder_check.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include "common/append_mark.h"
#include "common/dir_record.h"
#include "common/fatal.h"
#include "common/line_reader.h"
#include "common/mark_path.h"
#include "common/printable.h"
#include "common/replies.h"
#include "common/work_folder.h"
#include "filter/filter_section.h"
#include "filter/saved_filter.h"
#include "host/check_facts.h"
#include "host/command_line.h"
#include "host/file_access.h"
#include "host/file_system.h"
#include "host/host_folder.h"
#include "host/whole_file.h"
#include "request/host_config.h"

namespace torvin::host {
namespace {

// What torvin does with a file of the host folder, by which the check
// judges it: what a missing one means, which type it must be, what a
// refusal of the account's access does, what one holds, and how those
// words stand together on the file's one line. By default torvin needs a
// plain file there, or a link to one.
struct FileRule {
  std::string item{};  // the file as torvin names it
  int need = kRead;    // the access that torvin needs to it; 0: none is judged
  // A missing file: its line; without text, `created` when the account may
  // create it, and no line when that is empty too.
  Finding missing{};
  std::string created = "missing; torvin creates it";
  std::string odd{};     // after the type of a file of another type: what it does, and the fix
  bool fifo_ok = false;  // a FIFO is as good as a plain file
  bool folder = false;   // torvin needs a folder there, not a plain file
  // A link to a missing file is a missing file, as torvin opens through it;
  // false: a link to nothing is judged as what stands there.
  bool dangling_missing = true;
  // What else stands there that torvin cannot use (a link it does not
  // follow, say), judged before the type.
  std::function<std::optional<Finding>(const Found&)> misfit{};
  Finding refused{Verdict::fail, ""};            // a refusal: its verdict, and the words before its reason
  std::string found{};                           // the line of a usable file when that is all there is to say
  std::function<Finding(const Found&)> facts{};  // otherwise what the check finds in it
  bool told = false;          // the facts stand before the reason of a pass by root's override, as a warning's do
  bool told_refused = false;  // the facts (of a rule that has them) stand before the words of a refusal
};

// Runs the checks one after the other, collecting their lines.
class Checker {
 public:
  Checker(const std::string& dir, const Account& account) : access_(dir, account) {}

  std::vector<CheckLine> run() {
    if (access_.account().uid == 0)
      add(Verdict::warning, "account root",
          "root passes every mode, so this check cannot show what the BBS's own account may do, and files that "
          "torvin creates as root are root's; fix: run the BBS as its own account and check with --user ACCOUNT");
    check_init_srv();
    if (!import_path_.empty()) {
      check_directory();
      check_file(import_file_rule());
      check_import_links();
      check_mark();
    }
    const bool work_folder = check_work_folder();
    // Without the work folder only the help text has a line: torvin makes
    // the folder and the files it needs there.
    for (const FileRule& rule : work_folder_rules())
      if (work_folder || rule.item == kHelpPath) check_file(rule);
    if (work_folder) check_older_mark();
    if (work_folder) check_saved_filters();
    for (CheckLine& line :
         check_file_systems(access_, import_path_, import_path_.empty() ? "" : mark_item(), messages_))
      lines_.push_back(std::move(line));
    return std::move(lines_);
  }

 private:
  // The path of `rel`, as torvin names it, from where the check runs.
  std::string full(const std::string& rel) const { return access_.full(rel); }

  // Adds a line; a second finding on a folder that already has a line
  // (init.srv naming the work folder as the import file, say) joins that
  // line, so that each folder has one.
  void add(Verdict verdict, std::string item, std::string text) {
    for (CheckLine& line : lines_) {
      if (!same_folder(line.item, item)) continue;
      line.finding.verdict = std::max(line.finding.verdict, verdict);
      line.finding.text += line.item == item ? "; also " : "; as " + item + ", ";
      line.finding.text += text;
      return;
    }
    lines_.push_back(CheckLine{std::move(item), {verdict, std::move(text)}});
  }
  void add(const std::string& item, const Finding& finding) { add(finding.verdict, item, finding.text); }

  // True when the items `a` and `b` name one existing folder.
  bool same_folder(const std::string& a, const std::string& b) const {
    struct stat sa {};
    struct stat sb {};
    return stat_of(full(a), sa) == 0 && stat_of(full(b), sb) == 0 && S_ISDIR(sa.st_mode) && S_ISDIR(sb.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }

  // The one path of every file's check: looks at `rule.item`, tells whether
  // it stands there as torvin needs it, and judges the account's access to
  // it. Returns what stands there when torvin can use it, with `access` ok
  // or a pass by root's override only, for the line of what it holds
  // (add_judged). Otherwise adds the line that says why (none for a missing
  // file whose rule has none) and returns nothing; `access` is a failure
  // then only when the file is there but refused.
  std::optional<Found> examine(const FileRule& rule, Finding& access) {
    Found f;
    if (std::optional<Finding> fault = access_.look(rule.item, f)) return instead(rule.item, *fault);
    if (!f.exists || (f.dangling && rule.dangling_missing)) {
      if (!rule.missing.text.empty()) return instead(rule.item, rule.missing);
      if (rule.created.empty()) return std::nullopt;
      return instead(rule.item, access_.creatable(rule.item, f, rule.created));
    }
    if (std::optional<Finding> misfit = type_misfit(rule, f)) return instead(rule.item, *misfit);
    if (rule.need == 0) return f;
    access = access_.judge(full(rule.item), rule.need);
    if (access.verdict != Verdict::fail) return f;
    const std::string facts = rule.told_refused ? rule.facts(f).text + "; " : "";
    return instead(rule.item, {rule.refused.verdict, facts + rule.refused.text + access.text});
  }

  // Adds `finding` as the line of `item`, in place of what it holds:
  // nothing to use.
  std::optional<Found> instead(const std::string& item, const Finding& why) {
    add(item, why);
    return std::nullopt;
  }

  // What stands at `rule.item` when it is not of the type torvin needs.
  static std::optional<Finding> type_misfit(const FileRule& rule, const Found& f) {
    if (rule.misfit)
      if (std::optional<Finding> misfit = rule.misfit(f)) return misfit;
    const mode_t mode = f.st.st_mode;
    if (rule.folder) {
      if (!f.dangling && S_ISDIR(mode)) return std::nullopt;
      return Finding{Verdict::fail,
                     (f.dangling ? "a symbolic link to " + f.target + ", which is missing" : type_words(mode)) +
                         ", not a folder; " + rule.odd};
    }
    if (S_ISREG(mode) || (rule.fifo_ok && S_ISFIFO(mode))) return std::nullopt;
    return Finding{
        rule.fifo_ok ? Verdict::warning : Verdict::fail,
        type_words(mode) + (rule.fifo_ok ? ", not a plain file or a FIFO: " : ", not a plain file: ") + rule.odd};
  }

  // Adds the line of a file that torvin can use: its facts, with the
  // reason of a pass by root's override only (after the facts when they
  // are told; a failure of the facts stands alone).
  void add_judged(const FileRule& rule, const Finding& access, const Finding& facts) {
    if (access.verdict == Verdict::ok || facts.verdict == Verdict::fail) {
      add(rule.item, facts);
      return;
    }
    const bool told = rule.told || facts.verdict != Verdict::ok;
    add(std::max(access.verdict, facts.verdict), rule.item, told ? facts.text + "; " + access.text : access.text);
  }

  // The line of a file by its rule.
  void check_file(const FileRule& rule) {
    Finding access;
    if (const std::optional<Found> f = examine(rule, access))
      add_judged(rule, access, rule.facts ? rule.facts(*f) : Finding{Verdict::ok, rule.found});
  }

  // The fix for a file of torvin's own that is not a plain file.
  std::string move_away(const std::string& item) const { return "move " + full(item) + " away; torvin creates it"; }

  // The import file's mark, as torvin names it from the host folder (as
  // though the import path were no link when it cannot be looked at: the
  // import file's own line says why).
  std::string mark_item() const {
    std::string mark = import_mark_path(full(import_path_));
    if (mark.empty()) mark = mark_path_beside(full(import_path_));
    const std::string inside = access_.dir() + "/";
    return mark.starts_with(inside) ? mark.substr(inside.size()) : mark;
  }

  // The mark beside the import file, judged as a run meets it: it stays
  // there between runs, empty, and a run writes it in place. A run removes
  // and makes anew whatever stands there that it cannot use (a link, a
  // FIFO, a device, a file the account cannot write) when the account may
  // write the folder; only a folder there, or what the account can neither
  // use nor replace, stops every run. What it holds is as of this look,
  // taken without the import file's lock.
  void check_mark() {
    const std::string item = mark_item();
    const std::string path = full(item);
    const Finding folder = access_.judge(parent_of(path), kWrite | kSearch);
    const bool replaceable = folder.verdict != Verdict::fail;
    const FileRule rule{
        .item = item,
        .need = kRead | kWrite,
        .created = "none yet; the first run makes it (torvin-host init makes it at once)",
        .dangling_missing = false,
        .misfit = [&](const Found& f) -> std::optional<Finding> {
          if (!f.link && S_ISDIR(f.st.st_mode))
            return Finding{Verdict::fail, "a folder, not a plain file: every run fails on it; fix: rm -r " + path};
          if (!f.link && S_ISREG(f.st.st_mode)) return std::nullopt;
          const std::string where = what_stands(f) + " where torvin keeps the import file's mark";
          if (!replaceable) return Finding{Verdict::fail, where + ": every run fails on it, since " + folder.text};
          return Finding{Verdict::warning, where +
                                               "; torvin never follows or reads it, and the next run removes it and "
                                               "makes the mark anew; fix: rm " +
                                               path};
        },
        .refused = replaceable ? Finding{Verdict::warning,
                                         "the next run removes it and makes the mark anew, since the account may "
                                         "write its folder: "}
                               : Finding{Verdict::fail, "every run fails on it: "},
        .facts = [&](const Found& f) { return mark_facts(f, path); },
        .told_refused = true};
    check_file(rule);
  }

  // The mark that an older version kept in the work folder: the next run
  // acts on it once and removes it; what it cannot use there it leaves.
  void check_older_mark() {
    const std::string item = kOlderMarkPath;
    const std::string path = full(item);
    const FileRule rule{.item = item,
                        .need = 0,
                        .created = "",
                        .dangling_missing = false,
                        .misfit = [&](const Found& f) -> std::optional<Finding> {
                          if (!f.link && S_ISREG(f.st.st_mode)) return std::nullopt;
                          return Finding{Verdict::warning,
                                         what_stands(f) +
                                             " where an older version kept its mark; torvin leaves it alone; fix: "
                                             "rm -r " +
                                             path};
                        },
                        .facts = [&](const Found& f) { return older_mark_facts(f, path); }};
    check_file(rule);
  }

  // What the mark of an older version at `path` holds, as of this look.
  Finding older_mark_facts(const Found& f, const std::string& path) const {
    if (f.st.st_size == 0) return {Verdict::ok, "the empty mark of an older version; the next run removes it"};
    std::string text;
    if (read_whole(path, text) != 0)
      return {Verdict::warning, "a mark left by an older version that cannot be read; fix: rm " + path};
    const MarkOutcome next = mark_outcome(text, full(import_path_));
    if (!next.mark || !next.recovery)
      return {Verdict::warning, "a text left by an older version that is no mark; the next run removes it"};
    return {Verdict::warning,
            "as of now, a mark left by an older version's run that was killed while appending; the next run takes it "
            "over: " +
                recovery_words(*next.recovery, next.import_size - next.mark->start, import_path_)};
  }

  // An import file of several names has a mark for each: a run through one
  // name cannot take back what a run through another left.
  void check_import_links() {
    struct stat st {};
    if (stat_of(full(import_path_), st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) return;
    add(Verdict::warning, import_path_,
        "it has " + std::to_string(st.st_nlink) +
            " names (hard links), and each name has a mark of its own: a run through one name cannot take back the "
            "bytes of a killed run through another; fix: let the BBS and every host folder name it by one path");
  }

  FileRule import_file_rule() const {
    return {.item = import_path_,
            .need = kRead | kWrite,
            .odd =
                "no run can lock it or take a killed run's bytes back from it, and a run may hang on it; fix: data "
                "line 14 of init.srv must name a plain file, which the BBS imports",
            .found = "readable and writable"};
  }

  // The files in the work folder, in the order of their lines.
  std::vector<FileRule> work_folder_rules() const {
    const std::string help = "copy the help text there (share/torvin/torvin.hlp of the installation)";
    const std::string log = " (torvin-host init --log makes the log)";
    return {
        {.item = kLockPath, .odd = "every run hangs or fails on it; fix: " + move_away(kLockPath), .found = "readable"},
        {.item = kBookmarkPath,
         .need = kRead | kWrite,
         .odd = "every run for a numbered title hangs or fails on it; fix: " + move_away(kBookmarkPath),
         .facts = [](const Found& f) { return bookmark_facts(static_cast<uint64_t>(f.st.st_size)); },
         .told = true,
         .told_refused = true},
        {.item = kHelpPath,
         .missing = {Verdict::warning,
                     "missing: users who ask for HELP get " + quoted(missing_help_text()) + "; fix: " + help},
         .odd = "every HELP request hangs or fails on it; fix: move " + full(kHelpPath) + " away and " + help,
         .refused = {Verdict::fail, "present, but HELP fails with " +
                                        quoted(file_error_line(FileAction::opening, kHelpPath, EACCES)) + ": "},
         .found = "readable",
         .told = true},
        // The log may be a plain file or a FIFO; without one, or with one
        // that no run can write, the runs go on without their lines.
        {.item = kLogPath,
         .need = kWrite,
         .missing = {Verdict::ok, "none: torvin keeps no run log (torvin-host init --log makes one)"},
         .odd = "no run can add its line; fix: move " + full(kLogPath) + " away" + log,
         .fifo_ok = true,
         .refused = {Verdict::warning, "present, but no run can add its line: "},
         .facts =
             [](const Found& f) {
               return Finding{Verdict::ok, S_ISFIFO(f.st.st_mode)
                                               ? "a FIFO, writable: each run's line goes to its reader"
                                               : "writable: every run adds a line"};
             },
         .told = true},
    };
  }

  // What a mark holds, as of this look: nothing, or the mark of a killed
  // run, which the next run deals with as the server's rule says, on the
  // import file as it is now, or what the account cannot read of it.
  Finding mark_facts(const Found& f, const std::string& path) const {
    if (f.st.st_size == 0) return {Verdict::ok, "empty: no run was killed while appending"};
    static constexpr const char* kDeals = "the next run deals with it before its own answer";
    const std::string left = "as of now, a mark left by a run that was killed while appending; ";
    if (access_.judge(path, kRead).verdict == Verdict::fail)
      return {Verdict::warning, left +
                                    "the account cannot read it, so the next run takes nothing back and the "
                                    "killed run's bytes stay"};
    std::string text;
    if (read_whole(path, text) != 0) return {Verdict::warning, left + kDeals};
    const MarkOutcome next = mark_outcome(text, import_path_.empty() ? "" : full(import_path_));
    if (!next.mark) return {Verdict::warning, left + "it is no mark the server can read, and the next run empties it"};
    if (!next.recovery) return {Verdict::warning, left + kDeals};
    return {Verdict::warning, left + recovery_words(*next.recovery, next.import_size - next.mark->start, import_path_)};
  }

  void check_init_srv() {
    const FileRule rule{
        .item = kHostConfig,
        .missing = {Verdict::fail, "missing: torvin fails with " +
                                       quoted(file_error_line(FileAction::opening, kHostConfig, ENOENT)) +
                                       "; fix: put the BBS's init.srv in " + access_.dir() +
                                       " (torvin-host init makes a new host folder)"},
        .odd = "every run hangs or fails on it; fix: put the BBS's init.srv in its place",
        .told = true};
    Finding access;
    if (!examine(rule, access)) return;
    const Stream stream = open_file(full(rule.item), "rt");
    if (!stream) {
      add(Verdict::fail, rule.item, "cannot read it: " + error_words(errno));
      return;
    }
    HostPaths paths;
    try {
      paths = read_host_paths(stream);
    } catch (const FatalError& e) {
      add(Verdict::fail, rule.item, "cannot read it: torvin fails with \"" + printable_text(e.line()) + "\"");
      return;
    }
    const Finding facts = init_srv_facts(paths);
    add_judged(rule, access, facts);
    if (facts.verdict == Verdict::fail) return;
    // Named as torvin names them, less the "." pieces of a join.
    dirmes_path_ = path_in(".", paths.dirmes_path);
    import_path_ = paths.import_path.empty() ? "" : path_in(".", paths.import_path);
  }

  void check_directory() {
    const FileRule rule{
        .item = dirmes_path_,
        .missing = {Verdict::fail,
                    "missing: torvin fails on every listing; fix: data line 5 of init.srv must name the folder of "
                    "dirmes.sys, ending in \"/\""},
        .odd =
            "every listing hangs or fails on it; fix: data line 5 of init.srv must name the folder of the BBS's "
            "dirmes.sys",
        .told = true};
    Finding access;
    const std::optional<Found> f = examine(rule, access);
    if (!f) return;
    size_t partial = 0;
    std::vector<Message> messages;
    try {
      messages = read_directory(full(rule.item), &partial);
    } catch (const HostError& e) {
      add(Verdict::fail, rule.item, e.text());
      return;
    }
    messages_ = messages.size();
    add_judged(rule, access,
               directory_facts(messages, partial, f->st.st_size >= static_cast<off_t>(dirmes::kRecordSize)));
  }

  // True when the work folder is there, so that its files can be checked.
  bool check_work_folder() {
    const FileRule rule{.item = kWorkDir,
                        .need = kWrite | kSearch,
                        .created = "missing; torvin creates it on its first run",
                        .odd = "fix: move it away, torvin then makes the folder",
                        .folder = true,
                        .dangling_missing = false,
                        .found = "searchable and writable"};
    Finding access;
    if (const std::optional<Found> f = examine(rule, access))
      add_judged(rule, access, {Verdict::ok, rule.found});
    else if (access.verdict != Verdict::fail)  // a refused folder is there: its files have lines of their own
      return false;
    access_.pass_over(rule.item);
    return true;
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
  // read or raises a filter error, or when only root's override reads it.
  // One gone since the folder was listed has none.
  void check_saved_filter(const std::string& item, const std::string& callsign) {
    const std::string path = full(item);
    const FileRule rule{.item = item,
                        .created = "",
                        .odd = "every listing for " + callsign + " hangs or fails on it; fix: move " + path +
                               " away (" + callsign + " then has no saved filter)",
                        .dangling_missing = false,
                        .misfit = [&](const Found& f) -> std::optional<Finding> {
                          if (!f.dangling) return std::nullopt;
                          return Finding{Verdict::warning, "a symbolic link to " + f.target +
                                                               ", which is missing: " + callsign +
                                                               " has no saved filter, and a save replaces the link; "
                                                               "fix: rm " +
                                                               path};
                        }};
    Finding access;
    if (!examine(rule, access)) return;
    if (access.verdict != Verdict::ok) add(item, access);
    const Stream stream = open_file(path, "rt");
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
            " sends a new filter with SAVE (or DELETE), or rm " + path);
  }

  FolderAccess access_;
  std::string dirmes_path_;
  std::string import_path_;
  size_t messages_ = 0;  // in the message directory, once it was read
  std::vector<CheckLine> lines_;
};

}  // namespace

std::vector<CheckLine> check_host_folder(const std::string& dir, const Account& account) {
  return Checker(dir, account).run();
}

}  // namespace torvin::host
