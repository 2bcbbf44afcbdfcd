// The accounts of the user database as the check judges them: the account
// that the BBS runs torvin as, and the names of owners and groups.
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

// The name of the user `uid`, or of the group `gid`, in the user database;
// the number when there is none.
std::string user_name(uid_t uid);
std::string group_name(gid_t gid);

}  // namespace torvin::host
