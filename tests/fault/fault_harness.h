// Fault injection and kill points for runs of the built torvin.
//
// A Scenario is one representative request on a host folder that it builds
// itself. Its clean run, traced with strace, names every file system call
// that touches a file of the host folder: its "points", each one a system
// call, its occurrence in the run (strace counts every call of that name,
// the dynamic loader's too) and the file it touches. A point can then be
// made to fail (strace's error injection: the call is not made and returns
// the error) or to kill the process (SIGKILL on entry, before the call is
// made), and the host folder that is left is compared with what the run may
// leave at that point. The product has no seam for this: what runs is the
// very program that the host starts.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "crash_model.h"
#include "host.h"
#include "support/case_name.h"

namespace torvin::fault {

using test::Host;

// Every file of a host folder, by path relative to it ("TORVIN/torvin.dat").
using Snapshot = crash::Files;
// The files as they are, an empty mark included.
Snapshot files_of(const Host& host);
// The files as a run sees them: an empty mark stands for none, and is left out.
Snapshot snapshot(const Host& host);

// One call of the clean run that touches a file of the host folder.
struct Point {
  std::string syscall;     // as strace names it: "write", "openat", ...
  int occurrence = 0;      // strace's when=: among all calls of this name
  int on_file = 0;         // among calls of this name on this file, from 1
  std::string file;        // relative to the host folder; "TORVIN" for the folder
  std::string target;      // a rename's new name, else empty
  bool read_only = false;  // the file was opened for reading only
  bool wrote = false;      // a close of a descriptor that was written to
  size_t index = 0;        // position among the run's points
  std::string result;      // what the clean call returned, as strace shows it
  bool clean_failed() const { return result.rfind("-1 ", 0) == 0; }

  // "write #3 on import.txt", the way a failure names the point.
  std::string name() const;
};

// What one run of torvin did; `killed`: it ended by SIGKILL (under strace,
// which ends itself by the signal that ended the program, too).
struct Outcome : test::ProcessResult {
  bool killed = false;
};

// Runs torvin on `request` with the host folder as its current directory
// and waits; under strace with the options `strace` when they are given,
// calling `while_running` with the run's process id while it runs.
Outcome run_in(const Host& host, const std::string& request, const std::vector<std::string>& strace = {},
               const std::function<void(int pid)>& while_running = {});

// Skips a test when strace is missing, except in continuous integration
// (CI set), where that is a failure.
#define TORVIN_REQUIRE_STRACE()                                   \
  do {                                                            \
    if (::torvin::test::strace_binary().empty()) {                \
      if (std::getenv("CI")) FAIL() << "strace is not installed"; \
      GTEST_SKIP() << "strace is not installed";                  \
    }                                                             \
  } while (false)

// The error a failed call of this name gets: ENOSPC for writes, EIO for
// reads, syncs, closes and the like, EACCES for calls that name a path,
// ENOLCK for flock.
int fitting_error(const std::string& syscall);
std::string error_name(int error);

// The system calls that are traced and walked.
const std::vector<std::string>& walked_syscalls();

// One representative run.
struct Scenario {
  std::string name;
  std::function<void(const Host&)> setup;  // writes every file the run needs
  std::string request_file = "request.txt";
  std::string sender;         // the request's sender
  std::string error_address;  // send line of its error replies
  // Bytes at the end of the import file that a killed run left, with the
  // mark that has the next run cut them back; 0 when there are none.
  size_t half_answer = 0;
};

const std::vector<Scenario>& scenarios();
// The scenario of that name, or nullptr when there is none.
const Scenario* find_scenario(const std::string& name);
// Names a test over the indexes of scenarios() after each one's scenario.
struct ByScenarioName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return test::CaseName(scenarios()[info.param].name);
  }
};
// The long listing with a directory `records` records long.
void write_long_directory(const Host& host, int records);

// A scenario with its clean run: the files before and after, its points and
// the replies, plus the answer of a second request that a later run gets.
struct Baseline {
  const Scenario* scenario = nullptr;
  Snapshot before;
  Snapshot after;
  Outcome clean;
  std::string kept;    // the import file that a run keeps: without a half answer
  std::string answer;  // the bytes the clean run appended to it
  std::vector<Point> points;
  size_t safe_index = 0;  // index of the close after which the replies are in
  std::optional<size_t> request_unlink_index;
  std::string follow_up_answer;
};

// Throws std::runtime_error, with its standard error, when the clean run
// did not answer (exit status 0): no run can be judged by it.
Baseline make_baseline(const Scenario& scenario);

// The clean run of `scenario` in a host folder of its own, traced with every
// byte that it read and wrote: the files before and after it (an empty mark
// included), and each of its calls on a file or folder of the host folder
// that changes a file, a folder or a descriptor's offset, as the crash model
// replays them, and the import file's inode number. The new file of a save is named by its place, as Points
// name it. Throws std::runtime_error when strace did not show a call's
// bytes in full, or for a call that the model does not replay.
struct Recording {
  Snapshot before;
  Snapshot after;
  Outcome clean;
  std::vector<crash::Call> calls;
  uint64_t import_inode = 0;  // the import file's inode number, which the run's mark names
};
Recording record_run(const Scenario& scenario);

// Runs the scenario's request under strace with `inject` ("error=EIO" or
// "signal=KILL") at `point`. `hit` is set to the trace line of the call that
// strace acted on, empty when it acted on none.
Outcome run_with_injection(const Host& host, const Scenario& scenario, const Point& point, const std::string& inject,
                           std::string* hit, const std::function<void(int pid)>& while_running = {});
// The same with several calls acted on, each of another system call
// ("delay_enter=500000" holds a call back half a second).
struct Injection {
  const Point* point;
  std::string inject;
};
// `while_running`, when given, is called with the run's process id while
// it runs.
Outcome run_with_injections(const Host& host, const Scenario& scenario, const std::vector<Injection>& injections,
                            std::string* hit, const std::function<void(int pid)>& while_running = {});

// The request file of the follow-up run, a HELP from another station, that
// stands for the next request the host hands over.
inline constexpr char kFollowUpFile[] = "follow-up.txt";
void write_follow_up(const Host& host);

// The messages of an import file's appended part, each ending "/EX\n"; a
// last piece without "/EX\n" is returned as it is.
std::vector<std::string> split_messages(const std::string& bytes);

// Checks of what a failed point left. Each returns "" when the outcome is
// allowed, else the sentence that says what is wrong.
// `before` is the host folder of this run as it was set up (the mark of a
// killed run names its own import file's inode).
std::string check_failed_point(const Baseline& base, const Point& point, int error, const Outcome& outcome,
                               const Snapshot& before, const Snapshot& after);

// Checks after a killed run and the follow-up run that came after it.
std::string check_after_kill(const Baseline& base, const Outcome& follow_up, bool retried, const Snapshot& after);

// A text shown in a failure message: control bytes escaped, cut when long.
std::string shown(const std::string& bytes, size_t max = 400);

}  // namespace torvin::fault
