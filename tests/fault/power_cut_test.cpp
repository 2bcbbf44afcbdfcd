// Power cuts at every point of representative runs, on the two disks of
// crash_model.h, and the host's next step after each.
//
// The clean run of each scenario is traced with every byte it wrote, and
// its calls are replayed from the host folder as it was before it. Each
// state that a power cut can leave is laid out as a host folder of its own,
// and the host does what it does after the power comes back: it runs the
// request again while its file is there, then the next request (a HELP
// from another station). Then every message in the import file must be
// whole and one that a run sent, the answer must be there in full (so no
// answer whose request file was deleted is lost), the bookmark store and
// the saved filter must hold the old or the new bytes, and once the request
// file is gone its save or delete must be in force. An answer given twice
// loses nothing and is allowed; the states that give one are counted, and
// an answer of several writes must not be given twice in more states than
// an answer of one write.
//
// The same recorded runs with one sync taken out must let a power cut do
// harm: a change to the program that drops one of them cannot pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/append_mark.h"
#include "common/work_folder.h"
#include "crash_model.h"
#include "crash_recorder.h"
#include "e2e_expect.h"
#include "expectations.h"
#include "fault_harness.h"
#include "support/case_name.h"

namespace torvin::fault {
namespace {

using crash::Disk;
using crash::State;
using test::kMarkPath;

constexpr char kOneWrite[] = "filtered_listing_with_bookmark";
constexpr char kSeveralWrites[] = "long_listing_after_earlier_bytes";
constexpr char kNewImportFile[] = "filtered_listing_with_bookmark_into_a_new_import_file";

// What the host's next step finds wrong after a power cut.
enum class Fault {
  kNone,
  kNextStepFailed,    // a run of the next step failed
  kEarlierBytesLost,  // the import file lost bytes it held before the run
  kBrokenMessage,     // half a message, or one that no run sent
  kAnswerLost,        // the answer is not in the import file in full
  kLeftBehind,        // the mark, the request or a save's new file after the next step
  kStoreDamaged,      // the bookmark store, or another file, neither the old nor the new
  kFilterDamaged,     // a saved filter neither the old nor the new
  kFilterNotInForce,  // the request file is gone, and its save or delete is not in force
};

// Each fault's name, in the order of Fault.
constexpr const char* kFaultNames[] = {
    "none",
    "the next step failed",
    "earlier bytes lost",
    "a broken message",
    "the answer lost",
    "a file left behind",
    "a store damaged",
    "a saved filter damaged",
    "a saved filter not in force",
};
static_assert(std::size(kFaultNames) == static_cast<size_t>(Fault::kFilterNotInForce) + 1, "a name for each fault");

const char* fault_name(Fault fault) { return kFaultNames[static_cast<size_t>(fault)]; }

struct Verdict {
  Fault fault = Fault::kNone;
  std::string why;
  bool twice = false;  // a message of the answer stands twice in the import file
};

std::optional<std::string> get(const Snapshot& files, const std::string& name) {
  const auto it = files.find(name);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

std::string describe(const std::optional<std::string>& file) {
  return file ? shown(*file, 80) : std::string("missing");
}

// What the host folder holds after the next step, judged against the
// clean run; `request_there` tells whether the power cut left the request.
Verdict judge(const Baseline& base, bool request_there, const std::vector<Outcome>& runs, const Snapshot& after) {
  const Scenario& s = *base.scenario;
  for (const Outcome& o : runs)
    if (o.killed || o.status != 0 || !o.err.empty())
      return {Fault::kNextStepFailed, "a run of the next step ended with status " + std::to_string(o.status) +
                                          " and standard error " + shown(o.err)};
  const std::string now = get(after, "import.txt").value_or("");
  if (!now.starts_with(base.kept)) return {Fault::kEarlierBytesLost, "the import file is " + shown(now)};
  const std::string rest = now.substr(base.kept.size());
  std::map<std::string, int> of_the_answer;
  for (const std::string& m : split_messages(base.answer)) of_the_answer[m] = 0;
  std::set<std::string> of_the_next;
  for (const std::string& m : split_messages(base.follow_up_answer)) of_the_next.insert(m);
  bool twice = false;
  for (const std::string& m : split_messages(rest)) {
    if (!m.ends_with("/EX\n")) return {Fault::kBrokenMessage, "the import file ends in half a message: " + shown(m)};
    if (const auto it = of_the_answer.find(m); it != of_the_answer.end()) {
      twice = twice || ++it->second > 1;
    } else if (!of_the_next.count(m)) {
      return {Fault::kBrokenMessage, "the import file holds a message that no run sent: " + shown(m)};
    }
  }
  if (rest.find(base.answer) == std::string::npos)
    return {Fault::kAnswerLost, "the answer is not in the import file in full: " + shown(rest)};
  if (!rest.ends_with(base.follow_up_answer))
    return {Fault::kAnswerLost, "the next request's answer is not at the end: " + shown(rest)};
  if (after.count(kMarkPath)) return {Fault::kLeftBehind, std::string(kMarkPath) + " is left after the next step"};
  if (after.count(s.request_file) != base.after.count(s.request_file))
    return {Fault::kLeftBehind, after.count(s.request_file) ? "the request file is left after the next step"
                                                            : "the request file is gone after the next step"};

  std::set<std::string> names;
  for (const Snapshot* files : {&after, &base.before, &base.after})
    for (const auto& [name, bytes] : *files) names.insert(name);
  for (const std::string& name : names) {
    if (name == "import.txt" || name == s.request_file || name == kLockPath || name == kFollowUpFile) continue;
    const auto actual = get(after, name);
    if (actual && !base.before.count(name) && !base.after.count(name))
      return {Fault::kLeftBehind, "the file " + name + " is left behind"};
    if (actual != get(base.before, name) && actual != get(base.after, name))
      return {name.ends_with(std::string(kSavedFilterSuffix)) ? Fault::kFilterDamaged : Fault::kStoreDamaged,
              name + " is " + describe(actual) + " instead of " + describe(get(base.before, name)) + " or " +
                  describe(get(base.after, name))};
  }
  const std::string filter = saved_filter_path(s.sender);
  if (!request_there && get(after, filter) != get(base.after, filter))
    return {Fault::kFilterNotInForce, "the request file is gone, and " + filter + " is " +
                                          describe(get(after, filter)) + " instead of " +
                                          describe(get(base.after, filter))};
  return {Fault::kNone, "", twice};
}

// The runs that the power cuts fall in: each scenario as a host's first
// run finds it, and after an earlier run, whose empty mark and lock stay in
// the work folder (the mark is then written over, not made).
constexpr char kAfterAnEarlierRun[] = "_after_an_earlier_run";
// And as a run finds a host folder whose import file the host's importer
// has just removed: the run makes it.
constexpr char kIntoANewImportFile[] = "_into_a_new_import_file";

const Scenario& scenario_named(const std::string& name) {
  static std::map<std::string, Scenario> later;
  if (const Scenario* s = find_scenario(name)) return *s;
  if (const auto it = later.find(name); it != later.end()) return it->second;
  if (name.ends_with(kAfterAnEarlierRun)) {
    Scenario s = scenario_named(name.substr(0, name.size() - std::string(kAfterAnEarlierRun).size()));
    s.name = name;
    s.setup = [first = s.setup](const Host& host) {
      first(host);
      host.write(kMarkPath, "");
      host.write(kLockPath, "");
    };
    return later.emplace(name, std::move(s)).first->second;
  }
  if (name.ends_with(kIntoANewImportFile)) {
    Scenario s = scenario_named(name.substr(0, name.size() - std::string(kIntoANewImportFile).size()));
    s.name = name;
    s.setup = [first = s.setup](const Host& host) {
      first(host);
      ::unlink(host.path("import.txt").c_str());
    };
    return later.emplace(name, std::move(s)).first->second;
  }
  throw std::invalid_argument("no scenario " + name);
}

// A run's clean run, as the checks know it and as the model replays it.
struct Recorded {
  Baseline base;
  Recording recording;
};

const Recorded& recorded(const std::string& name) {
  static std::map<std::string, Recorded> runs;
  if (const auto it = runs.find(name); it != runs.end()) return it->second;
  const Scenario& s = scenario_named(name);
  return runs.emplace(name, Recorded{make_baseline(s), record_run(s)}).first->second;
}

// The import file of a state laid out anew is another file than the one
// that the run's mark names, by its inode number. The mark is made to name
// it, as the power cut left it on the disk: a mark of the run on the same
// file.
void same_import_file(const Host& host, uint64_t recorded_inode) {
  std::optional<AppendMark> mark = AppendMark::parse(host.read(kMarkPath).value_or(""));
  if (!mark || mark->inode != recorded_inode) return;
  struct stat st {};
  if (::stat(host.path("import.txt").c_str(), &st) != 0) return;
  mark->device = st.st_dev;
  mark->inode = st.st_ino;
  host.write(kMarkPath, mark->text());
}

// The host's next step on a state that a power cut left.
Verdict after_power_cut(const Recorded& run, const State& state) {
  const Scenario& s = *run.base.scenario;
  const Host host;
  for (const auto& [path, bytes] : run.recording.before)
    if (!state.changes.count(path)) host.write(path, bytes);
  for (const auto& [path, bytes] : state.changes)
    if (bytes) host.write(path, *bytes);
  same_import_file(host, run.recording.import_inode);
  const bool request_there = host.exists(s.request_file);
  std::vector<Outcome> runs;
  if (request_there) runs.push_back(run_in(host, s.request_file));
  write_follow_up(host);
  runs.push_back(run_in(host, kFollowUpFile));
  return judge(run.base, request_there, runs, snapshot(host));
}

// Where a state shows first, and how it differs from the folder before.
std::string where(const std::vector<crash::Call>& calls, const State& state) {
  std::string text = state.calls_made == 0
                         ? std::string("before the first call")
                         : "after " + calls[state.calls_made - 1].label + " (call " + std::to_string(state.calls_made) +
                               " of " + std::to_string(calls.size()) + ")";
  if (state.changes.empty()) return text + ", with the folder as before,";
  text += ", with";
  for (const auto& [path, bytes] : state.changes)
    text += " " + path + (bytes ? " of " + std::to_string(bytes->size()) + " bytes" : std::string(" missing")) + ";";
  return text;
}

// Every state that a power cut during `calls` leaves, each with the host's
// next step after it.
struct Tally {
  size_t states = 0;
  size_t twice = 0;                 // states after which a message of the answer stands twice
  std::vector<std::string> faults;  // each state that was found wrong, and why
  std::vector<Fault> kinds;         // and each one's kind
};

// Stops at the first fault of kind `until`, when given.
Tally power_cuts(const Recorded& run, const std::vector<crash::Call>& calls, Disk disk,
                 std::optional<Fault> until = std::nullopt) {
  Tally tally;
  for (const State& state : crash::crash_states(run.recording.before, calls, disk)) {
    ++tally.states;
    const Verdict verdict = after_power_cut(run, state);
    if (verdict.fault == Fault::kNone) {
      tally.twice += verdict.twice ? 1 : 0;
      continue;
    }
    tally.faults.push_back(where(calls, state) + " then " + verdict.why);
    tally.kinds.push_back(verdict.fault);
    if (until == verdict.fault) break;
  }
  return tally;
}

size_t import_writes(const std::vector<crash::Call>& calls) {
  size_t writes = 0;
  for (const crash::Call& c : calls) writes += c.op == crash::Call::Op::kWrite && c.label.ends_with(" on import.txt");
  return writes;
}

// Where the replay of every call with nothing lost parts from the files
// that the run left on the disk, or "".
std::string replay_differs(const Recording& recording) {
  crash::Replay replay(recording.before);
  for (const crash::Call& call : recording.calls) replay.apply(call);
  const Snapshot replayed = replay.files();
  std::set<std::string> names;
  for (const Snapshot* files : {&replayed, &recording.after})
    for (const auto& [name, bytes] : *files) names.insert(name);
  for (const std::string& name : names)
    if (get(replayed, name) != get(recording.after, name))
      return name + " is " + describe(get(replayed, name)) + " in the replay and " +
             describe(get(recording.after, name)) + " on the disk";
  return "";
}

// Why the clean runs cannot be judged by, or "": they failed, or the trace
// lacks a byte (replayed with nothing lost, it must give the files that the
// run left).
std::string unclean(const Recorded& run) {
  if (run.base.clean.status != 0) return "the clean run failed: " + shown(run.base.clean.err);
  if (run.recording.clean.status != 0) return "the recorded run failed: " + shown(run.recording.clean.err);
  return replay_differs(run.recording);
}

struct PowerCutCase {
  const char* scenario;
  Disk disk;
};

void PrintTo(const PowerCutCase& c, std::ostream* os) {
  *os << c.scenario << " on the " << disk_name(c.disk) << " disk";
}

const char* const kRuns[] = {
    kOneWrite,
    kSeveralWrites,
    "save_and_show_over_an_existing_filter",
    "delete",
    "filtered_listing_with_bookmark_after_an_earlier_run",
    "long_listing_after_earlier_bytes_after_an_earlier_run",
    "save_and_show_over_an_existing_filter_after_an_earlier_run",
    "delete_after_an_earlier_run",
    // A power cut while the run first takes back a killed run's half answer.
    "recovery_of_a_killed_runs_half_answer",
    // And while it makes the import file and the mark beside it.
    kNewImportFile,
};

std::vector<PowerCutCase> power_cut_cases() {
  std::vector<PowerCutCase> cases;
  for (const char* run : kRuns)
    for (const Disk disk : {Disk::kOrdered, Disk::kWeak}) cases.push_back({run, disk});
  return cases;
}

class PowerCut : public ::testing::TestWithParam<PowerCutCase> {};

TEST_P(PowerCut, EveryStateLeavesTheHostWhole) {
  TORVIN_REQUIRE_STRACE();
  const PowerCutCase& c = GetParam();
  const Recorded& run = recorded(c.scenario);
  ASSERT_EQ(unclean(run), "");
  const Tally tally = power_cuts(run, run.recording.calls, c.disk);
  for (size_t i = 0; i < tally.faults.size() && i < 10; ++i)
    ADD_FAILURE() << "In the run " << c.scenario << ", a power cut on the " << disk_name(c.disk) << " disk "
                  << tally.faults[i];
  EXPECT_EQ(tally.faults.size(), 0U) << "states found wrong";
  std::printf("%s, %s disk: %zu states after %zu calls, the answer given twice after %zu\n", c.scenario,
              std::string(disk_name(c.disk)).c_str(), tally.states, run.recording.calls.size(), tally.twice);
  RecordProperty("states", static_cast<int>(tally.states));
  RecordProperty("given_twice", static_cast<int>(tally.twice));
}

INSTANTIATE_TEST_SUITE_P(Runs, PowerCut, ::testing::ValuesIn(power_cut_cases()),
                         [](const ::testing::TestParamInfo<PowerCutCase>& p) {
                           return test::CaseName(p.param.scenario) + "_on_the_" + std::string(disk_name(p.param.disk)) +
                                  "_disk";
                         });

// After a power cut, an answer of several writes is given twice in no more
// states than an answer of one write, on each disk, in a host's first run
// and in a later one. The counts are compared as they are, not as shares of
// each run's states: the run of several writes has more states, and a share
// would let it give its answer twice in more of them.
struct TwiceCase {
  Disk disk;
  const char* run;  // "" for the first run, or kAfterAnEarlierRun
};

void PrintTo(const TwiceCase& c, std::ostream* os) { *os << disk_name(c.disk) << c.run; }

class GivenTwice : public ::testing::TestWithParam<TwiceCase> {};

TEST_P(GivenTwice, NoMoreOftenForAnAnswerOfSeveralWritesThanForOneOfOneWrite) {
  TORVIN_REQUIRE_STRACE();
  const TwiceCase& c = GetParam();
  const Recorded& one = recorded(kOneWrite + std::string(c.run));
  const Recorded& several = recorded(kSeveralWrites + std::string(c.run));
  ASSERT_EQ(unclean(one), "");
  ASSERT_EQ(unclean(several), "");
  ASSERT_EQ(import_writes(one.recording.calls), 1U);
  ASSERT_GT(import_writes(several.recording.calls), 1U);
  const Tally a = power_cuts(one, one.recording.calls, c.disk);
  const Tally b = power_cuts(several, several.recording.calls, c.disk);
  ASSERT_EQ(a.faults.size() + b.faults.size(), 0U) << "states found wrong: see EveryStateLeavesTheHostWhole";
  EXPECT_LE(b.twice, a.twice) << "an answer of " << import_writes(several.recording.calls)
                              << " writes is given twice after " << b.twice << " of " << b.states
                              << " states, one of one write after " << a.twice << " of " << a.states;
  std::printf("%s disk, %s: the answer given twice after %zu of %zu states for one write, %zu of %zu for %zu writes\n",
              std::string(disk_name(c.disk)).c_str(), *c.run ? "a later run" : "a first run", a.twice, a.states,
              b.twice, b.states, import_writes(several.recording.calls));
}

INSTANTIATE_TEST_SUITE_P(Disks, GivenTwice,
                         ::testing::Values(TwiceCase{Disk::kOrdered, ""}, TwiceCase{Disk::kWeak, ""},
                                           TwiceCase{Disk::kOrdered, kAfterAnEarlierRun},
                                           TwiceCase{Disk::kWeak, kAfterAnEarlierRun}),
                         [](const ::testing::TestParamInfo<TwiceCase>& p) {
                           return "on_the_" + std::string(disk_name(p.param.disk)) + "_disk" + p.param.run;
                         });

// One sync taken out of a recorded run, and what a power cut can then do.
struct DroppedSync : test::NamedRow {
  const char* run;
  const char* call;  // the sync taken out, as the run's points name it
  Disk disk;
  // What the host finds after some power cut; kNone: the answer of
  // several writes is given twice in more states than `one_write`'s.
  Fault fault;
  const char* one_write = "";
};

constexpr char kSeveralWritesLater[] = "long_listing_after_earlier_bytes_after_an_earlier_run";
constexpr char kOneWriteLater[] = "filtered_listing_with_bookmark_after_an_earlier_run";
constexpr char kSaveLater[] = "save_and_show_over_an_existing_filter_after_an_earlier_run";
constexpr char kMarkSync[] = "fdatasync #1 on .import.txt.torvin";

const DroppedSync kDropped[] = {
    // The mark's text is not on the disk: the first write's bytes stay
    // with no mark to take them back.
    {"mark_before_the_first_byte_on_the_ordered_disk", kSeveralWritesLater, kMarkSync, Disk::kOrdered,
     Fault::kBrokenMessage},
    {"mark_before_the_first_byte_on_the_weak_disk", kSeveralWritesLater, kMarkSync, Disk::kWeak, Fault::kBrokenMessage},
    // A host's first run makes the mark: its text is on the disk, but not
    // its name in the import file's folder.
    {"import_folder_once_the_mark_is_made_on_the_ordered_disk", kSeveralWrites, "fsync #1 on .", Disk::kOrdered,
     Fault::kBrokenMessage},
    {"import_folder_once_the_mark_is_made_on_the_weak_disk", kSeveralWrites, "fsync #1 on .", Disk::kWeak,
     Fault::kBrokenMessage},
    // A run that makes the import file and its mark: the file's name can
    // reach the disk without the mark's, and its first bytes stay with no
    // mark to take them back.
    {"import_folder_once_the_import_file_is_made_on_the_weak_disk", kNewImportFile, "fsync #1 on .", Disk::kWeak,
     Fault::kBrokenMessage},
    // The whole answer can be on the disk with a mark that names no end:
    // the next run leaves it, and the host asks again.
    {"mark_of_the_exact_end_before_the_last_write_on_the_ordered_disk", kSeveralWritesLater,
     "fdatasync #2 on .import.txt.torvin", Disk::kOrdered, Fault::kNone, kOneWriteLater},
    {"mark_of_the_exact_end_before_the_last_write_on_the_weak_disk", kSeveralWritesLater,
     "fdatasync #2 on .import.txt.torvin", Disk::kWeak, Fault::kNone, kOneWriteLater},
    // The request file is gone while the mark on the disk still names the
    // answer: the next run takes a delivered answer back.
    {"emptied_mark_before_the_request_goes_on_the_ordered_disk", kOneWriteLater, "fdatasync #2 on .import.txt.torvin",
     Disk::kOrdered, Fault::kAnswerLost},
    {"emptied_mark_before_the_request_goes_on_the_weak_disk", kOneWriteLater, "fdatasync #2 on .import.txt.torvin",
     Disk::kWeak, Fault::kAnswerLost},
    {"import_file_on_the_ordered_disk", kOneWriteLater, "fdatasync #1 on import.txt", Disk::kOrdered,
     Fault::kAnswerLost},
    {"import_file_on_the_weak_disk", kOneWriteLater, "fdatasync #1 on import.txt", Disk::kWeak, Fault::kAnswerLost},
    // The rename reaches the disk before the new file's bytes do.
    {"saved_filter_before_its_rename_on_the_ordered_disk", kSaveLater, "fdatasync #1 on TORVIN/Q1ABC.flt.<PID>.new",
     Disk::kOrdered, Fault::kFilterDamaged},
    {"saved_filter_before_its_rename_on_the_weak_disk", kSaveLater, "fdatasync #1 on TORVIN/Q1ABC.flt.<PID>.new",
     Disk::kWeak, Fault::kFilterDamaged},
    // The removal of a deleted filter is not on the disk when the request
    // file's is: the filter is back. The ordered disk keeps the two in
    // their order, the weak one need not.
    {"work_folder_after_a_delete_on_the_weak_disk", "delete_after_an_earlier_run", "fsync #1 on TORVIN", Disk::kWeak,
     Fault::kFilterNotInForce},
};

class WithoutASync : public ::testing::TestWithParam<DroppedSync> {};

TEST_P(WithoutASync, APowerCutDoesHarm) {
  TORVIN_REQUIRE_STRACE();
  const DroppedSync& d = GetParam();
  const Recorded& run = recorded(d.run);
  ASSERT_EQ(unclean(run), "");
  std::vector<crash::Call> calls;
  for (const crash::Call& call : run.recording.calls)
    if (call.label != d.call) calls.push_back(call);
  ASSERT_EQ(calls.size() + 1, run.recording.calls.size()) << "the run " << d.run << " makes no " << d.call;

  if (d.fault == Fault::kNone) {
    const Recorded& one = recorded(d.one_write);
    const Tally a = power_cuts(one, one.recording.calls, d.disk);
    const Tally b = power_cuts(run, calls, d.disk);
    EXPECT_GT(b.twice, a.twice) << "without " << d.call << ", an answer of several writes is given twice after "
                                << b.twice << " states, one of one write after " << a.twice;
    std::printf("without %s, %s disk: the answer given twice after %zu of %zu states, against %zu for one write\n",
                d.call, std::string(disk_name(d.disk)).c_str(), b.twice, b.states, a.twice);
    return;
  }
  const Tally tally = power_cuts(run, calls, d.disk, d.fault);
  ASSERT_FALSE(tally.kinds.empty()) << "without " << d.call << ", no power cut of " << tally.states
                                    << " states does harm";
  EXPECT_EQ(fault_name(tally.kinds.back()), std::string(fault_name(d.fault))) << tally.faults.back();
  std::printf("without %s, %s disk: %s\n", d.call, std::string(disk_name(d.disk)).c_str(), tally.faults.back().c_str());
}

INSTANTIATE_TEST_SUITE_P(Syncs, WithoutASync, ::testing::ValuesIn(kDropped), test::ByName());

}  // namespace
}  // namespace torvin::fault
