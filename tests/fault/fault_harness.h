// Runs of the built torvin under strace, for fault injection and kill
// points.
//
// The clean run of a scenario (scenarios.h), traced with strace, names every
// file system call that touches a file of the host folder: its "points",
// each one a system call, its occurrence in the run (strace counts every
// call of that name, the dynamic loader's too) and the file it touches. A
// point can then be made to fail (strace's error injection: the call is not
// made and returns the error) or to kill the process (SIGKILL on entry,
// before the call is made), and the host folder that is left is compared
// with what the run may leave at that point (expectations.h). The product
// has no seam for this: what runs is the very program that the host starts.
#pragma once

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "crash_model.h"
#include "host.h"
#include "scenarios.h"
#include "strace_trace.h"

namespace torvin::fault {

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

// The host folder's points in a strace output (`root`: the host folder as
// strace names it, see real_dir), and the line that strace marked as
// injected (or killed at), when there is one; `calls`, when given, gets
// each point's call as strace showed it.
std::vector<Point> points_of(const std::string& trace, const std::string& root, std::string* injected_line,
                             std::vector<Call>* calls = nullptr);
// strace's options for a run; `every_byte` has it show the whole of every
// string a call reads or writes, byte for byte.
std::vector<std::string> strace_options(const std::string& trace_file, const std::vector<std::string>& injections,
                                        bool every_byte = false);
// The host folder with its links resolved, as strace shows its paths.
std::string real_dir(const Host& host);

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

// A text shown in a failure message: control bytes escaped, cut when long.
std::string shown(const std::string& bytes, size_t max = 400);

}  // namespace torvin::fault
