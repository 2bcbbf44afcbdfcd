// What a run that was failed or killed may leave: see expectations.h.
#include "expectations.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>

#include "e2e_expect.h"

namespace torvin::fault {

std::vector<std::string> split_messages(const std::string& bytes) {
  std::vector<std::string> messages;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = std::string::npos;
    // A message ends at a line "/EX": at the start, or after a newline.
    if (bytes.compare(start, 4, "/EX\n") == 0) {
      end = start + 4;
    } else {
      const size_t at = bytes.find("\n/EX\n", start);
      if (at != std::string::npos) end = at + 5;
    }
    if (end == std::string::npos) {
      messages.push_back(bytes.substr(start));
      break;
    }
    messages.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return messages;
}

namespace {

constexpr char kLock[] = "TORVIN/torvin.lck";

std::string filter_error_reply(const Scenario& s, const std::string& text) {
  return "SP " + s.error_address + "\nTorVin: Filter error\n" + text + "\n" + test::kHint + "/EX\n";
}

std::string saved_filter_path(const Scenario& s) { return "TORVIN/" + s.sender + ".flt"; }

std::optional<std::string> get(const Snapshot& files, const std::string& name) {
  auto it = files.find(name);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

std::string describe(const std::optional<std::string>& file) {
  return file ? shown(*file, 120) : std::string("missing");
}

// A file that neither the run's start nor its clean end holds, in the work
// directory: the new file of a save.
bool is_temporary(const Baseline& base, const std::string& file) {
  return file.starts_with("TORVIN/") && file != test::kMarkPath && file != kLock && !base.before.count(file) &&
         !base.after.count(file);
}

// Every file of `after` and of the clean run's files before and after it.
std::set<std::string> names_in(const Snapshot& after, const Baseline& base) {
  std::set<std::string> names;
  for (const Snapshot* files : {&after, &base.before, &base.after})
    for (const auto& [name, bytes] : *files) names.insert(name);
  return names;
}

// What a run may leave, file by file.
struct Expectation {
  std::string name;
  int status = 0;
  std::optional<std::string> err;  // exact standard error, unless a rule below
  bool one_error_line = false;     // "Error <verb> <file>: #<error>\n"
  std::string appended;            // exact bytes added to the import file
  bool request_kept = false;
  bool mark_may_stay = false;
  bool half_answer_stays = false;  // the half answer of a killed run is not cut back
  bool mark_must_stay = false;     // the killed run's mark, as it was
  // Files other than the import file, the request, the lock and the mark:
  // each must equal one of these snapshots' copy.
  std::vector<const Snapshot*> stores;
};

std::string check_error_line(const std::string& err, const Point& point, int error) {
  const std::string suffix = ": #" + std::to_string(error) + "\n";
  if (std::count(err.begin(), err.end(), '\n') != 1 || !err.ends_with(suffix))
    return "standard error is " + shown(err) + ", not one line ending \"" + shown(suffix) + "\"";
  for (const char* verb : {"Error opening ", "Error reading ", "Error writing "}) {
    if (!err.starts_with(verb)) continue;
    std::string path = err.substr(std::strlen(verb), err.size() - std::strlen(verb) - suffix.size());
    while (path.starts_with("./")) path = path.substr(2);
    if (path == point.file || path == point.target) return "";
    // A point on a file the program reaches by another name (a folder of
    // the path, say) must still name a file of the run.
    if (!path.empty() && (point.file == "." || point.file == "TORVIN")) return "";
    return "standard error " + shown(err) + " names " + shown(path) + ", not the file " + point.file;
  }
  return "standard error " + shown(err) + " is not an \"Error opening/reading/writing\" line";
}

std::string compare(const Baseline& base, const Point& point, int error, const Expectation& e, const Outcome& o,
                    const Snapshot& before, const Snapshot& after) {
  const Scenario& s = *base.scenario;
  if (o.killed) return "the run was killed";
  if (o.status != e.status) return "exit status " + std::to_string(o.status) + " (standard error " + shown(o.err) + ")";
  if (e.one_error_line) {
    std::string why = check_error_line(o.err, point, error);
    if (!why.empty()) return why;
  } else if (e.err && o.err != *e.err) {
    return "standard error " + shown(o.err) + " instead of " + shown(*e.err);
  }
  if (!o.out.empty()) return "standard output " + shown(o.out);
  const std::string was = e.half_answer_stays ? base.before.at("import.txt") : base.kept;
  const std::string now = get(after, "import.txt").value_or("");
  if (!now.starts_with(was))
    return now.size() < base.before.at("import.txt").size() && now.starts_with(base.kept)
               ? "the half answer is cut back"
               : "the import file lost its earlier bytes: " + shown(now);
  if (now.substr(was.size()) != e.appended)
    return "appended " + shown(now.substr(was.size())) + " instead of " + shown(e.appended);

  const bool request_there = after.count(s.request_file) > 0;
  if (request_there != e.request_kept)
    return e.request_kept ? "the request file is gone" : "the request file is still there";
  if (request_there && after.at(s.request_file) != base.before.at(s.request_file)) return "the request file changed";
  if (e.mark_must_stay) {
    if (get(after, test::kMarkPath) != get(before, test::kMarkPath))
      return "the half answer stays, and the mark that has it cut back is " + describe(get(after, test::kMarkPath));
  } else if (after.count(test::kMarkPath) && !e.mark_may_stay) {
    return "the mark " + std::string(test::kMarkPath) + " is left: " + shown(after.at(test::kMarkPath));
  }
  for (const std::string& name : names_in(after, base)) {
    if (name == "import.txt" || name == s.request_file || name == kLock || name == test::kMarkPath) continue;
    const auto actual = get(after, name);
    if (actual && is_temporary(base, name)) return "the file " + name + " is left behind";
    bool matches = false;
    for (const Snapshot* store : e.stores) matches = matches || get(*store, name) == actual;
    if (!matches) {
      std::string choices;
      for (const Snapshot* store : e.stores)
        choices.append(choices.empty() ? "" : " or ").append(describe(get(*store, name)));
      std::string why = name + " is ";
      why.append(describe(actual)).append(" instead of ").append(choices);
      return why;
    }
  }
  return "";
}

}  // namespace

std::span<const RepeatedCall> repeated_calls() {
  static const RepeatedCall kRepeated[] = {
      {"filtered_listing_with_bookmark", "read #2 on request.txt"},
      {"filtered_listing_with_bookmark", "lseek #2 on TORVIN/torvin.dat"},
      {"title_0_for_a_new_user", "read #5 on TORVIN/torvin.dat"},
      {"save_and_show_over_an_existing_filter", "read #2 on request.txt"},
      {"save_and_show_over_an_existing_filter", "lseek #2 on TORVIN/torvin.dat"},
      {"delete", "read #2 on request.txt"},
      {"delete", "lseek #2 on TORVIN/torvin.dat"},
      {"long_listing_after_earlier_bytes", "lseek #2 on TORVIN/torvin.dat"},
      {"recovery_of_a_killed_runs_half_answer", "lseek #2 on TORVIN/torvin.dat"},
      {"listing_under_the_saved_filter", "lseek #2 on TORVIN/torvin.dat"},
  };
  return kRepeated;
}

std::string check_failed_point(const Baseline& base, const Point& point, int error, const Outcome& outcome,
                               const Snapshot& before, const Snapshot& after) {
  const Scenario& s = *base.scenario;
  std::vector<Expectation> allowed;

  // A clean failure: one line on standard error, exit status 1, nothing
  // appended unless the replies were already safely in, the request file
  // kept unless it was deleted already, every store as before or as the
  // clean run left it.
  Expectation failure;
  failure.name = "a clean failure";
  failure.status = 1;
  failure.one_error_line = true;
  failure.appended = point.index > base.safe_index ? base.answer : "";
  failure.request_kept =
      base.after.count(s.request_file) > 0 || !base.request_unlink_index || point.index <= *base.request_unlink_index;
  failure.mark_may_stay = point.file == test::kMarkPath;
  failure.stores = {&base.before, &base.after};

  // The run as a clean one: for failures that lose nothing.
  Expectation as_clean;
  as_clean.name = "the run as a clean one";
  as_clean.status = 0;
  as_clean.err = "";
  as_clean.appended = base.answer;
  as_clean.request_kept = base.after.count(s.request_file) > 0;
  as_clean.mark_may_stay = point.file == test::kMarkPath;
  as_clean.stores = {&base.after};

  // A save or a delete of the saved filter that fails: the filter error,
  // the request put away, every store as before.
  auto filter_error = [&](const std::string& name, const std::string& verb) {
    Expectation e;
    e.name = name;
    e.status = 0;
    e.err = "";
    e.appended = filter_error_reply(
        s, "Can't " + verb + " filter in " + saved_filter_path(s) + ": err #" + std::to_string(error) + "\n");
    e.request_kept = false;
    e.stores = {&base.before};
    return e;
  };

  const bool stat_call = point.syscall == "newfstatat" || point.syscall == "fstat" || point.syscall == "statx";
  const bool on_work_dir = point.file == "TORVIN" || point.file == ".";
  const bool read_call =
      point.syscall == "read" || point.syscall == "pread64" || point.syscall == "readv" || point.syscall == "lseek";
  const bool mkdir_call = point.syscall == "mkdir" || point.syscall == "mkdirat";
  // Failures that the run may get over, as if nothing had happened:
  // - closing and removing the mark once it is empty on the disk: an empty
  //   mark is none;
  // - the run log is the sysop's choice, and one that fails changes nothing;
  // - syncing the work folder after a rename, closing a file that was not
  //   written lose nothing;
  // - a bookmark store that cannot be opened for reading holds no bookmark:
  //   the run lists from 0, as for a user without one.
  // - a mark that cannot be opened for reading and writing, as though it
  //   were another account's: it is read, removed and made anew.
  const bool unlink_call = point.syscall == "unlink" || point.syscall == "unlinkat";
  const bool open_call = point.syscall == "open" || point.syscall == "openat";
  const bool may_get_over =
      (point.file == test::kMarkPath && (unlink_call || point.syscall == "close") && point.index > base.safe_index) ||
      (point.file == test::kMarkPath && open_call && error == EACCES) || point.file == "TORVIN/torvin.log" ||
      (on_work_dir && !stat_call && !mkdir_call) || (point.syscall == "close" && !point.wrote) ||
      (point.file == "TORVIN/torvin.dat" && point.read_only && (point.syscall == "open" || point.syscall == "openat"));
  // A failed read, lseek, stat or mkdir has one answer, named here: the
  // run goes on as a clean one only where that is what it must do, and
  // every other such failure is a clean failure.
  // - mkdir of the work folder, which is there: the run finds it there;
  // - the C library's stat of a file that the run reads through a C
  //   stream, or a stat of the work folder: the C library asks for the size
  //   of its buffer, and takes one of its own when it cannot learn it (the
  //   stat after each open, and the import file's and the mark's, are the
  //   run's own);
  // - the reads and seeks of a stream that the C library makes again by
  //   itself after a seek back, of bytes its buffer held: the next call
  //   reads them right (the rows below, as the walk finds them).
  const std::span<const RepeatedCall> rows = repeated_calls();
  const bool repeated = std::any_of(
      rows.begin(), rows.end(), [&](const RepeatedCall& r) { return s.name == r.scenario && point.name() == r.point; });
  // Every file the run reads is opened without waiting and looked at by a
  // stat of the run's own (a named pipe or a device there is refused); one
  // read through a C stream gets a second stat from the C library after
  // each open, for its buffer.
  const bool opened_regular = point.file == "init.srv" || point.file == s.request_file ||
                              point.file == "TORVIN/torvin.hlp" || point.file == "TORVIN/torvin.dat" ||
                              point.file == saved_filter_path(s) || point.file == kLock || point.file == "dirmes.sys";
  const bool streamed = opened_regular && point.file != kLock && point.file != "dirmes.sys";
  const bool own_stat = stat_call && opened_regular && (!streamed || point.on_file % 2 == 1);
  const bool goes_on = (mkdir_call && point.file == "TORVIN") ||
                       (stat_call && !own_stat && point.file != "import.txt" && point.file != test::kMarkPath) ||
                       (read_call && repeated);
  const bool named = mkdir_call || stat_call || read_call;
  if (named) {
    allowed = {goes_on ? as_clean : failure};
  } else if (may_get_over) {
    allowed = {as_clean, failure};
  } else if (is_temporary(base, point.file) && !point.clean_failed()) {
    // Every failure of the new file of a save: the filter error, the old
    // saved filter kept, the new file gone.
    allowed = {filter_error("the save's filter error", "save")};
  } else if (unlink_call && point.file == saved_filter_path(s)) {
    allowed = {filter_error("the delete's filter error", "delete")};
  } else if (unlink_call && point.file == s.request_file) {
    // The replies are in: the request stays, and the host may ask again.
    Expectation e = as_clean;
    e.name = "the replies in and the request kept";
    e.request_kept = true;
    allowed = {e, failure};
  } else {
    allowed = {failure};
  }

  if (s.half_answer > 0) {
    // Before the half answer is cut back, a failure leaves it for the next
    // run, with the mark.
    std::vector<Expectation> more;
    for (const Expectation& e : allowed) {
      if (e.status == 0) continue;
      Expectation before_cut = e;
      before_cut.name = e.name + " before the cut-back";
      before_cut.half_answer_stays = true;
      before_cut.mark_must_stay = true;
      more.push_back(before_cut);
      // The half answer is cut back, but that is not yet on the disk: the
      // mark stays, and the next run finds nothing more to take back.
      Expectation unsynced = e;
      unsynced.name = e.name + " with the mark kept after the cut-back";
      unsynced.mark_may_stay = true;
      more.push_back(unsynced);
    }
    allowed.insert(allowed.end(), more.begin(), more.end());
  }

  std::string reasons;
  for (const Expectation& e : allowed) {
    const std::string why = compare(base, point, error, e, outcome, before, after);
    if (why.empty()) return "";
    reasons += (reasons.empty() ? "it is not " : ", nor ") + e.name + " (" + why + ")";
  }
  return reasons;
}

std::string check_after_kill(const Baseline& base, const Outcome& follow_up, bool retried, const Snapshot& after) {
  const Scenario& s = *base.scenario;
  if (follow_up.killed || follow_up.status != 0 || !follow_up.err.empty())
    return "the next run ended with status " + std::to_string(follow_up.status) + " and standard error " +
           shown(follow_up.err);
  const std::string now = get(after, "import.txt").value_or("");
  if (!now.starts_with(base.kept)) return "the import file lost its earlier bytes: " + shown(now);
  const std::string rest = now.substr(base.kept.size());
  std::set<std::string> known;
  for (const std::string& m : split_messages(base.answer)) known.insert(m);
  for (const std::string& m : split_messages(base.follow_up_answer)) known.insert(m);
  for (const std::string& m : split_messages(rest)) {
    if (!m.ends_with("/EX\n")) return "the import file ends in a piece without /EX: " + shown(m);
    if (!known.count(m)) return "the import file holds a message that no run sent: " + shown(m);
  }
  if (rest.find(base.answer) == std::string::npos)
    return "the answer is not in the import file in full: " + shown(rest);
  const std::string& last = retried ? base.answer : base.follow_up_answer;
  if (!rest.ends_with(last)) return "the next run's answer is not at the end: " + shown(rest);
  if (after.count(test::kMarkPath)) return "the mark " + std::string(test::kMarkPath) + " is left after the next run";
  if (after.count(s.request_file) != base.after.count(s.request_file))
    return after.count(s.request_file) ? "the request file is still there" : "the request file is gone";
  for (const std::string& name : names_in(after, base)) {
    if (name == "import.txt" || name == s.request_file || name == kLock || name == kFollowUpFile) continue;
    const auto actual = get(after, name);
    if (actual && is_temporary(base, name)) return "the file " + name + " is left behind";
    if (actual != get(base.before, name) && actual != get(base.after, name))
      return name + " is " + describe(actual) + " instead of " + describe(get(base.before, name)) + " or " +
             describe(get(base.after, name));
  }
  return "";
}

}  // namespace torvin::fault
