// torvin-host locked: a command of the host's own run while it holds the
// import file's lock, after a dead run's bytes were taken back.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/import_file.h"
#include "host/command_line.h"
#include "host/commands.h"

namespace torvin::host {

constexpr std::string_view kUsage =
    "Usage: torvin-host locked FILE -- COMMAND [ARGUMENT...]\n"
    "Runs COMMAND while it holds the lock of the import file FILE, the lock that\n"
    "every torvin run takes to append its answer: the host's importer, which\n"
    "reads the file and empties or removes it, or a program that appends\n"
    "messages of its own. First it takes back, by torvin's own rule, the bytes\n"
    "of a torvin run that was killed while appending, so that COMMAND never\n"
    "sees half an answer and never appends after one. COMMAND inherits the\n"
    "locked file, so the lock holds while it runs even if torvin-host is\n"
    "killed. A missing FILE, a pipe or a device is not locked: COMMAND then runs\n"
    "at once, with nothing to take back. Neither FILE nor its mark is created.\n"
    "The exit status is COMMAND's (128 + the signal that ended it, 127 when it\n"
    "cannot be run), or 1 with one line on standard error when FILE cannot be\n"
    "opened or locked, or a dead run's bytes cannot be taken back.\n"
    "Example: the importer of a BBS whose import file is spool/import.txt:\n"
    "  torvin-host locked spool/import.txt -- sh -c 'bbs-import spool/import.txt &&\n"
    "      : >spool/import.txt'\n";

namespace {

// Runs `command` with the descriptor `locked` (when there is one) kept open
// across exec; its exit status as the shell gives it.
int run_holding(int locked, const std::vector<std::string>& command) {
  std::vector<const char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& word : command) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  (void)std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw HostError("cannot start " + command[0] + ": " + error_words(errno));
  if (pid == 0) {
    if (locked >= 0) {
      const int flags = ::fcntl(locked, F_GETFD);
      if (flags < 0 || ::fcntl(locked, F_SETFD, flags & ~FD_CLOEXEC) != 0) ::_exit(127);
    }
    ::execvp(argv[0], const_cast<char* const*>(argv.data()));
    (void)std::fprintf(stderr, "torvin-host locked: cannot run %s: %s\n", argv[0], error_words(errno).c_str());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw HostError("lost " + command[0] + ": " + error_words(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

int run_locked(std::span<const std::string> args) {
  if (args.size() < 3 || args[1] != "--")
    throw UsageError("locked takes the import file, then \"--\" and the command to run");
  if (args[0].empty() || args[0].starts_with("-")) throw UsageError("locked takes the import file first");
  const std::vector<std::string> command(args.begin() + 2, args.end());
  // Opened, locked and cleared of a dead run's bytes; a failure is the
  // server's own line (FatalError).
  const ImportFile file(args[0], ImportFile::Opener::kOtherProgram);
  return run_holding(file.locked_fd(), command);
}

}  // namespace

const Command kLockedCommand{"locked", "run a command while holding the import file's lock", kUsage, run_locked, {}};

}  // namespace torvin::host
