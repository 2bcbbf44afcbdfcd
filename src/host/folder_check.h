// The check of a host folder before it goes on the air: every file that
// torvin reads, writes or creates there, judged for the account that the
// BBS runs it as.
//
// Permissions are judged from owners, groups and modes alone (access
// control lists and read-only mounts are not looked at), with the search
// permission of every folder on the way. For root, whatever the modes
// refuse is passed by root's override, and each such pass is a warning.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace torvin::host {

// An account as the kernel judges its access: its user, its group and
// every group it belongs to.
struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // the supplementary groups, the primary one too
};

// The account called `name`, from the user database. Throws UsageError
// when there is none.
Account account_named(const std::string& name);

// The account that runs this program: its effective user and groups.
Account running_account();

enum class Verdict { ok, warning, fail };

// One line of the check: the verdict, the file as torvin names it (run in
// the host folder), and what was found; for a failure also what to do.
struct CheckLine {
  Verdict verdict;
  std::string item;
  std::string text;
};

// Checks the host folder `dir` for `account`: init.srv, the message
// directory and the import file it names, the work folder TORVIN and each
// file in it, each saved filter loaded as torvin loads it. Never throws for
// a fault of the folder: each fault is a line.
std::vector<CheckLine> check_host_folder(const std::string& dir, const Account& account);

// "ok      ITEM: TEXT\n", "warning ITEM: TEXT\n" or "FAIL    ITEM: TEXT\n",
// with every byte below 0x20 and 0x7F written as ".".
std::string format_check_line(const CheckLine& line);

}  // namespace torvin::host
