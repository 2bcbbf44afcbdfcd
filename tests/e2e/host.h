// A throw-away host directory for end-to-end runs of the built torvin.
//
// Each Host is a fresh temporary folder with an init.srv whose 5th data line
// is "./" (dirmes.sys in the host folder) and whose 14th is "import.txt".
// Tests write the host's files into it, run the program there, and compare
// what it appended, printed and left behind, byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/records.h"
#include "support/temp_folder.h"

namespace torvin::test {

// A request file: the send line from `sender`, the title line, then `body`
// exactly as given (each body line with its own "\n").
std::string request(const std::string& sender, const std::string& title, const std::string& body = "");

// What a run of torvin did: how it ended, what it printed, and what it
// added to import.txt.
struct RunResult : ProcessResult {
  std::string appended;  // bytes added to import.txt by this run
};

// Why runs as the host's account (see host_account) cannot be tried here,
// or nothing when they can: the account cannot be taken (no CAP_SETUID,
// say), or cannot run the built torvin or reach the temporary folder (a
// parent it cannot search). Found out once, by a run of torvin --version
// as the account.
const std::optional<std::string>& host_account_unavailable();

class Host {
 public:
  Host();

  const std::string& dir() const { return folder_.dir(); }
  std::string path(const std::string& rel) const { return folder_.path(rel); }

  // Writes (replaces) a file below the host folder; folders are made.
  void write(const std::string& rel, const std::string& bytes) const;
  // The bytes of a file below the host folder, or nothing when it is missing.
  std::optional<std::string> read(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  void remove(const std::string& rel) const;

  void write_dirmes(const std::vector<Msg>& messages) const { write("dirmes.sys", dirmes(messages)); }
  void write_request(const std::string& bytes, const std::string& rel = "request.txt") const { write(rel, bytes); }
  // An init.srv whose 5th data line is `dirmes_dir` and 14th `import_path`.
  void write_init(const std::string& dirmes_dir, const std::string& import_path) const;

  // Ownership, for the runs as the host's account. `rel` names a path below
  // the host folder, "." the folder itself; links are not followed.
  //
  // Makes the path the account's, with `mode`.
  void give_to_account(const std::string& rel, unsigned mode) const;
  // Makes every file and folder of the host, the folder itself included,
  // the account's; the modes stay. Until then, as root, the folder (mode
  // 0700) and all the tests wrote in it are root's.
  void give_all_to_account() const;
  // Makes the path root's, with `mode`, as a trial run or a setup step as
  // root leaves it. When the tests do not run as root, the path stays
  // theirs and every class gets the bits that `mode` gives to others: the
  // account then has the same access to it as to a file of root's
  // (0644 gives 0444, 0600 gives 0000, 0755 gives 0555).
  void give_to_root(const std::string& rel, unsigned mode) const;

  // The command that runs the built torvin on `args` in the host folder;
  // its other options (support/process.h) are the caller's to set.
  Command torvin(const std::vector<std::string>& args = {"request.txt"}) const;
  // Runs `command`, one that torvin() made, and finds what it appended to
  // the import file.
  RunResult run_command(const Command& command) const;
  // Runs torvin in the host folder with these arguments (the default is
  // the one request file "request.txt").
  RunResult run(const std::vector<std::string>& args = {"request.txt"}) const { return run_command(torvin(args)); }
  // Runs as `run` does, as the host's account (see host_account).
  RunResult run_as_account(const std::vector<std::string>& args = {"request.txt"}) const;
  // Runs as the host's account once per argument list, all at once: every
  // process waits until all are started, then all are let go together. The
  // results are in the order of `runs`; each one's `appended` holds what
  // all of them appended together.
  std::vector<RunResult> run_at_once_as_account(const std::vector<std::vector<std::string>>& runs) const;
  // Shorthand: writes the request file, then runs on it.
  RunResult ask(const std::string& request_bytes) const {
    write_request(request_bytes);
    return run();
  }

 private:
  // What the import file holds now, empty when it is missing.
  std::string import_bytes() const;

  TempFolder folder_{"e2e"};
};

}  // namespace torvin::test
