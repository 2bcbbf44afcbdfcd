/*
 * Fills an Account from the user database for a given name, or from the running process, and turns
 * ids into names. Numbers stand in where the database has no entry.
 */
#include "host/accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "host/command_line.h"

namespace torvin::host {

Account account_named(const std::string& name) {
  const passwd* pw = ::getpwnam(name.c_str());
  if (pw == nullptr) throw UsageError("no account named \"" + name + "\"");
  // Copied at once, since the passwd record lies in static storage that a later lookup may
  // overwrite.
  Account account{pw->pw_name, pw->pw_uid, pw->pw_gid, {}};
  int count = 16;
  for (;;) {
    account.groups.resize(static_cast<size_t>(count));
    const int wanted = count;
    if (::getgrouplist(name.c_str(), account.gid, account.groups.data(), &count) >= 0) break;
    // getgrouplist normally raises count to the size it needs; doubling covers a system that does
    // not, so the loop still ends.
    if (count <= wanted) count = wanted * 2;
  }
  account.groups.resize(static_cast<size_t>(count));
  return account;
}

Account running_account() {
  Account account{user_name(::geteuid()), ::geteuid(), ::getegid(), {}};
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    account.groups.resize(static_cast<size_t>(count));
    account.groups.resize(static_cast<size_t>(std::max(0, ::getgroups(count, account.groups.data()))));
  }
  return account;
}

std::string user_name(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  return pw != nullptr ? pw->pw_name : std::to_string(uid);
}

std::string group_name(gid_t gid) {
  const group* gr = ::getgrgid(gid);
  return gr != nullptr ? gr->gr_name : std::to_string(gid);
}

}  // namespace torvin::host
