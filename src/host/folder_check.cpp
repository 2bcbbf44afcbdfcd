#include "host/folder_check.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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
    for (const CheckLine& line :
         check_file_systems(access_, import_path_, import_path_.empty() ? "" : mark_item(), messages_))
      lines_.push_back(line);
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
      line.verdict = std::max(line.verdict, verdict);
      line.text += line.item == item ? "; also " : "; as " + item + ", ";
      line.text += text;
      return;
    }
    lines_.push_back(CheckLine{verdict, std::move(item), std::move(text)});
  }

  // True when the items `a` and `b` name one existing folder.
  bool same_folder(const std::string& a, const std::string& b) const {
    struct stat sa {};
    struct stat sb {};
    return stat_of(full(a), sa) == 0 && stat_of(full(b), sb) == 0 && S_ISDIR(sa.st_mode) && S_ISDIR(sb.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  void add(const std::string& item, const Finding& finding) { add(finding.verdict, item, finding.text); }

  // What stands at `item`; false, with a failed line, when it is there but
  // cannot be examined.
  bool look(const std::string& item, Found& f) {
    const std::optional<Finding> fault = access_.look(item, f);
    if (fault) add(item, *fault);
    return !fault;
  }

  // Adds the line of what stands at `rule.item` and returns false when it
  // is not a file that torvin can use there.
  bool present(const FileRule& rule, const Found& f) {
    const std::optional<Finding> misfit = access_.misfit(rule, f);
    if (misfit) add(rule.item, *misfit);
    return !misfit;
  }

  // Adds the line of a present file: the facts when the account may use it
  // (the verdict at least `p`'s), and `p`'s reason otherwise.
  void add_judged(const std::string& item, const Permission& p, const Facts& facts) {
    if (p.verdict == Verdict::ok) {
      add(facts.finding.verdict, item, facts.finding.text);
      return;
    }
    add(std::max(p.verdict, facts.finding.verdict), item, facts.told ? facts.finding.text + "; " + p.why : p.why);
  }

  // Looks at `rule.item` and judges the account's access to it; false,
  // with the line that says why, when it is missing, of another type, or
  // refused.
  bool usable(const FileRule& rule, Found& f, Permission& p) {
    if (!look(rule.item, f) || !present(rule, f)) return false;
    p = access_.judge(full(rule.item), rule.need);
    if (p.verdict != Verdict::fail) return true;
    add(Verdict::fail, rule.item, p.why);
    return false;
  }

  // The line of a file by its rule.
  void check_file(const FileRule& rule) {
    Found f;
    if (!look(rule.item, f) || !present(rule, f)) return;
    const Permission p = access_.judge(full(rule.item), rule.need);
    if (p.verdict == Verdict::fail && !rule.refused.text.empty())
      add(rule.refused.verdict, rule.item, rule.refused.text + p.why);
    else
      add_judged(rule.item, p, rule.facts ? rule.facts(f) : Facts{{Verdict::ok, rule.found}, false});
  }

  // The fix for a file of torvin's own that is not a plain file.
  std::string move_away(const std::string& item) const { return "move " + full(item) + " away; torvin creates it"; }

  // The import file's mark, as torvin names it from the host folder (as
  // though the import path were no link when it cannot be looked at: the
  // import file's own line says why).
  std::string mark_item() const {
    std::string mark = import_mark_path(full(import_path_));
    if (mark.empty())
      mark = parent_of(full(import_path_)) + "/" + mark_name(import_path_.substr(import_path_.rfind('/') + 1));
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
    Found f;
    if (!look(item, f)) return;
    if (!f.exists) {
      add(item, access_.creatable(item, f, "none yet; the first run makes it (torvin-host init makes it at once)"));
      return;
    }
    const std::string path = full(item);
    if (!f.link && S_ISDIR(f.st.st_mode)) {
      add(Verdict::fail, item, "a folder, not a plain file: every run fails on it; fix: rm -r " + path);
      return;
    }
    const Permission folder = access_.judge(parent_of(path), kWrite | kSearch);
    const bool replaceable = folder.verdict != Verdict::fail;
    if (f.link || !S_ISREG(f.st.st_mode)) {
      const std::string what = f.link ? "a symbolic link to " + f.target : type_words(f.st.st_mode);
      if (replaceable)
        add(Verdict::warning, item,
            what +
                " where torvin keeps the import file's mark; torvin never follows or reads it, and the next run "
                "removes it and makes the mark anew; fix: rm " +
                path);
      else
        add(Verdict::fail, item,
            what + " where torvin keeps the import file's mark: every run fails on it, since " + folder.why);
      return;
    }
    const Permission p = access_.judge(path, kRead | kWrite);
    const Facts facts = mark_facts(f, access_.judge(path, kRead).verdict != Verdict::fail);
    if (p.verdict != Verdict::fail) {
      add_judged(item, p, facts);
    } else if (replaceable) {
      add(Verdict::warning, item,
          facts.finding.text +
              "; the next run removes it and makes the mark anew, since the account may write its "
              "folder: " +
              p.why);
    } else {
      add(Verdict::fail, item, facts.finding.text + "; every run fails on it: " + p.why);
    }
  }

  // The mark that an older version kept in the work folder: the next run
  // acts on it once and removes it; what it cannot use there it leaves.
  void check_older_mark() {
    const std::string item = kOlderMarkPath;
    Found f;
    if (!look(item, f) || !f.exists) return;
    const std::string path = full(item);
    if (f.link || !S_ISREG(f.st.st_mode)) {
      add(Verdict::warning, item,
          (f.link ? "a symbolic link to " + f.target : type_words(f.st.st_mode)) +
              " where an older version kept its mark; torvin leaves it alone; fix: rm -r " + path);
      return;
    }
    if (f.st.st_size == 0) {
      add(Verdict::ok, item, "the empty mark of an older version; the next run removes it");
      return;
    }
    std::string text;
    if (read_whole(path, text) != 0) {
      add(Verdict::warning, item, "a mark left by an older version that cannot be read; fix: rm " + path);
      return;
    }
    const MarkOutcome next = mark_outcome(text, full(import_path_));
    if (!next.mark || !next.recovery) {
      add(Verdict::warning, item, "a text left by an older version that is no mark; the next run removes it");
      return;
    }
    add(Verdict::warning, item,
        "as of now, a mark left by an older version's run that was killed while appending; the next run takes it "
        "over: " +
            recovery_words(*next.recovery, next.import_size - next.mark->start, import_path_));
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
         .facts = [](const Found& f) { return Facts{bookmark_facts(static_cast<uint64_t>(f.st.st_size))}; }},
        {.item = kHelpPath,
         .missing = {Verdict::warning,
                     "missing: users who ask for HELP get " + quoted(missing_help_text()) + "; fix: " + help},
         .odd = "every HELP request hangs or fails on it; fix: move " + full(kHelpPath) + " away and " + help,
         .refused = {Verdict::fail, "present, but HELP fails with " +
                                        quoted(file_error_line(FileAction::opening, kHelpPath, EACCES)) + ": "},
         .facts =
             [](const Found&) {
               return Facts{{Verdict::ok, "readable"}};
             }},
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
               return Facts{{Verdict::ok, S_ISFIFO(f.st.st_mode)
                                              ? "a FIFO, writable: each run's line goes to its reader"
                                              : "writable: every run adds a line"}};
             }},
    };
  }

  // What a mark holds, as of this look: nothing, or the mark of a killed
  // run, which the next run deals with as the server's rule says, on the
  // import file as it is now; `readable`: the account can read it.
  Facts mark_facts(const Found& f, bool readable) const {
    if (f.st.st_size == 0) return {{Verdict::ok, "empty: no run was killed while appending"}, false};
    static constexpr const char* kDeals = "the next run deals with it before its own answer";
    const std::string left = "as of now, a mark left by a run that was killed while appending; ";
    if (!readable)
      return {{Verdict::warning, left + "the account cannot read it, so the next run takes nothing back and the "
                                        "killed run's bytes stay"}};
    std::string text;
    if (read_whole(full(mark_item()), text) != 0) return {{Verdict::warning, left + kDeals}};
    const MarkOutcome next = mark_outcome(text, import_path_.empty() ? "" : full(import_path_));
    if (!next.mark)
      return {{Verdict::warning, left + "it is no mark the server can read, and the next run empties it"}};
    if (!next.recovery) return {{Verdict::warning, left + kDeals}};
    return {
        {Verdict::warning, left + recovery_words(*next.recovery, next.import_size - next.mark->start, import_path_)}};
  }

  void check_init_srv() {
    const FileRule rule{
        .item = kHostConfig,
        .missing = {Verdict::fail, "missing: torvin fails with " +
                                       quoted(file_error_line(FileAction::opening, kHostConfig, ENOENT)) +
                                       "; fix: put the BBS's init.srv in " + access_.dir() +
                                       " (torvin-host init makes a new host folder)"},
        .odd = "every run hangs or fails on it; fix: put the BBS's init.srv in its place"};
    Found f;
    Permission p;
    if (!usable(rule, f, p)) return;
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
    if (facts.verdict == Verdict::fail) {
      add(facts.verdict, rule.item, facts.text);
      return;
    }
    add_judged(rule.item, p, {facts});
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
            "dirmes.sys"};
    Found f;
    Permission p;
    if (!usable(rule, f, p)) return;
    size_t partial = 0;
    std::vector<Message> messages;
    try {
      messages = read_directory(full(rule.item), &partial);
    } catch (const HostError& e) {
      add(Verdict::fail, rule.item, e.text());
      return;
    }
    messages_ = messages.size();
    const Finding facts = directory_facts(messages, partial, f.st.st_size >= static_cast<off_t>(dirmes::kRecordSize));
    if (facts.verdict == Verdict::fail)
      add(facts.verdict, rule.item, facts.text);
    else
      add_judged(rule.item, p, {facts});
  }

  // True when the work folder is there, so that its files can be checked.
  bool check_work_folder() {
    const std::string item = kWorkDir;
    Found f;
    if (!look(item, f)) return false;
    if (!f.exists) {
      add(item, access_.creatable(item, f, "missing; torvin creates it on its first run"));
      return false;
    }
    if (f.dangling || !S_ISDIR(f.st.st_mode)) {
      add(Verdict::fail, item,
          (f.dangling ? "a symbolic link to " + f.target + ", which is missing" : type_words(f.st.st_mode)) +
              ", not a folder; fix: move it away, torvin then makes the folder");
      return false;
    }
    add_judged(item, access_.judge(full(item), kWrite | kSearch), {{Verdict::ok, "searchable and writable"}, false});
    access_.pass_over(item);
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
  // read or raises a filter error.
  void check_saved_filter(const std::string& item, const std::string& callsign) {
    Found f;
    if (!look(item, f) || !f.exists) return;  // gone since the folder was listed
    if (f.dangling) {
      add(Verdict::warning, item,
          "a symbolic link to " + f.target + ", which is missing: " + callsign +
              " has no saved filter, and a save replaces the link; fix: rm " + full(item));
      return;
    }
    const FileRule rule{.item = item,
                        .odd = "every listing for " + callsign + " hangs or fails on it; fix: move " + full(item) +
                               " away (" + callsign + " then has no saved filter)"};
    if (!present(rule, f)) return;
    const Permission p = access_.judge(full(item), kRead);
    if (p.verdict != Verdict::ok) add(p.verdict, item, p.why);
    if (p.verdict == Verdict::fail) return;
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
