// Running a program from a test: the one place where the tests start
// processes.
//
// A Command names the program, its arguments, the folder it runs in and
// what it reads on standard input; its options are the ways the tests need
// a run: with a limit on the size of the files it writes, as the host's
// unprivileged account, under strace, or with a hook that gets the run's
// process id before the program starts or while it runs. run_process()
// waits for the program and gives what it printed and how it ended;
// run_at_once() starts several behind one gate and lets them go together.
//
// Between the fork and the program only calls that are safe there are
// made: the arguments and the environment are built before the fork, and
// a step that fails in the child writes its line on the run's standard
// error ("test runner: cannot ...") and ends it with exit status 127.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace torvin::test {

// How a run ended, and what it wrote on its standard streams.
struct ProcessResult {
  int status = -1;         // exit status; -1 when it did not exit normally
  int signal = 0;          // the signal that ended it, else 0
  bool timed_out = false;  // it was killed when its time limit was up
  std::string out;         // everything written to standard output
  std::string err;         // everything written to standard error
};

// One run of a program.
struct Command {
  std::string program;            // its path; PATH is not searched
  std::vector<std::string> args;  // the arguments after the program's name
  std::string cwd = ".";          // the folder it runs in
  std::string input;              // its standard input, whole; it runs in the tests' environment

  // A limit on the size of the files it writes, in bytes; -1 for none.
  // A write past it fails with EFBIG (SIGXFSZ ignored) ...
  long max_file_size = -1;
  // ... or, with this set, kills the run with SIGXFSZ at the first write
  // that finds a file at the limit; a write that would cross it is cut
  // short at the limit first.
  bool killed_at_limit = false;
  // Run as host_account(), with no supplementary groups, the program
  // started through account_program().
  bool as_account = false;
  // When not empty: run under strace with these options, strace_binary()
  // in front. The leak checker is switched off in the traced program (its
  // own tracer cannot stop a traced process) unless the environment sets
  // ASAN_OPTIONS.
  std::vector<std::string> strace;
  // When set: killed (SIGKILL) when it has not ended this long after it
  // was started, and then timed_out.
  std::chrono::milliseconds time_limit{0};

  // Called with the run's process id before the program starts (the id
  // it keeps when it starts); the run waits until it returns.
  std::function<void(int pid)> before_start;
  // Called with the run's process id once it is let go, before it is
  // waited for; the process is not reaped until it returns.
  std::function<void(int pid)> while_running;
};

// Runs `command` and waits for it. Throws std::runtime_error when the run
// cannot be started (no pipe, no fork, no folder for its output).
ProcessResult run_process(const Command& command);

// The same for the plain case: `program` with `args` in the folder `cwd`,
// `input` on standard input.
ProcessResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                          const std::string& input = "");

// Starts every command, each of which waits until all are started; then
// lets them go together, calls `while_running` with their process ids in
// the order of `commands`, and waits for all. The commands' own hooks are
// not called. The results are in the order of `commands`.
std::vector<ProcessResult> run_at_once(const std::vector<Command>& commands,
                                       const std::function<void(const std::vector<int>& pids)>& while_running = {});

// The account that the runs "as the host's account" run as, the BBS's own
// unprivileged account. When the tests run as root it is uid and gid 65534
// (nobody and nogroup), and such a run drops to it before the program
// starts, as `setpriv --reuid=65534 --regid=65534 --clear-groups` does.
// Otherwise it is the account that runs the tests, and nothing is dropped.
struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
  bool dropped = false;  // the tests run as root, the runs as the account
};
const Account& host_account();

// The path by which host_account() starts the program at `path`: `path`
// itself when nothing is dropped, else a copy of it (mode 0755, in a
// folder of mode 0755 below temp_root(), made once a test process), since
// the build tree may lie below a folder that the account cannot search: a
// home folder of mode 0700, or the folder that mktemp -d makes. A run
// with as_account set starts through it. Throws std::filesystem_error
// when the copy cannot be made.
const std::string& account_program(const std::string& path);

// The path of strace found on PATH, or "" when there is none.
const std::string& strace_binary();

}  // namespace torvin::test
