// torvin-host check: the host folder judged before it goes on the air.
#include "host/command_line.h"
#include "host/commands.h"
#include "host/folder_check.h"

namespace torvin::host {

// The counts and exit status described here are what run_check produces, so a change to either
// must be made in both places.
constexpr std::string_view kUsage =
    "Usage: torvin-host check DIR [--user ACCOUNT]\n"
    "Checks the host folder DIR as torvin, run there by the BBS, needs it:\n"
    "init.srv and the two files it names (data line 5 the folder of dirmes.sys,\n"
    "data line 14 the import file), the work folder TORVIN and each file in it,\n"
    "every saved filter, loaded as torvin loads it, and the file systems that\n"
    "torvin writes on. Prints one line per check, \"ok\", \"warning\" or \"FAIL\",\n"
    "the file, what was found, and for a failure what to do; then the count of\n"
    "each.\n"
    "Each file is judged by its type (where torvin opens a file it needs a plain\n"
    "file, or a link to one: a FIFO or a folder there makes runs hang or fail)\n"
    "and by its owner, group and mode, with the search permission of every\n"
    "folder on the way; for root, each pass that only root's override allows is\n"
    "a warning. A read-only file system fails; a full one fails where the mark\n"
    "or the work folder lies, and where the import file lies when the room left\n"
    "in its last block is short of a listing of every message; one with less\n"
    "room than that listing and 1 MiB is a warning, and so is one without free\n"
    "inodes. Each finding has a line of its own, and each folder one line.\n"
    "Options:\n"
    "  --user ACCOUNT  judge for the account the BBS runs torvin as (default:\n"
    "                  the account that runs the check)\n"
    "Exit status: 0 when nothing failed, 1 otherwise.\n";

// The options of "check", for the command line and the shell completion.
constexpr OptionRule kOptions[] = {{"user", true, Completes::accounts}};

namespace {

// The argument checks and the account lookup stand before the first print, so a usage error from
// them leaves no half-written report behind.
int run_check(std::span<const std::string> args) {
  const ParsedArgs a = parse_args(args, kOptions);
  if (a.operands.size() != 1) throw UsageError("check takes one host folder");
  // An empty value is refused here with its own message, before it could reach account_named as a
  // name to look up.
  if (a.has("user") && a.value("user").empty()) throw UsageError("--user needs an account name");
  const Account account = a.has("user") ? account_named(a.value("user")) : running_account();
  const std::string& dir = a.operands[0];

  print("checking the host folder " + dir + " for the account " + account.name + "\n");
  // Indexed by the number of the verdict, so Verdict must count ok, warning, fail as 0, 1, 2; a
  // further verdict would need a larger array and a place in the summary.
  size_t counts[3] = {0, 0, 0};
  for (const CheckLine& line : check_host_folder(dir, account)) {
    print(format_check_line(line));
    ++counts[static_cast<size_t>(line.finding.verdict)];
  }
  // Only "warning" takes a plural: counts of 5, 1 and 0 print "5 ok, 1 warning, 0 FAIL", and with
  // no warning it reads "0 warnings".
  print(std::to_string(counts[0]) + " ok, " + std::to_string(counts[1]) + " warning" + (counts[1] == 1 ? "" : "s") +
        ", " + std::to_string(counts[2]) + " FAIL\n");
  // Warnings alone leave the status at 0: counts of 5, 2 and 0 return 0, while a single failure
  // returns 1.
  return counts[2] == 0 ? 0 : 1;
}

}  // namespace

// Stands outside the unnamed namespace, which hides run_check: other files reach the function
// through this entry.
const Command kCheckCommand{"check", "check a host folder before going on the air", kUsage, run_check, kOptions};

}  // namespace torvin::host
