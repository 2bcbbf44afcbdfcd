/*
 * Checks the permission rule with made-up accounts and ownerships, so no real file or user is
 * needed. One table covers granted_bits, the choice of the third; the other covers
 * judge_permission, its verdict and its exact words. file_of builds the ownership for both, and
 * each failure prints the name of its row.
 */
#include "host/permission.h"

#include <gtest/gtest.h>

#include <string>

namespace torvin::host {
namespace {

// The BBS's account "bbs": uid 1000, login group 1000, and the
// supplementary groups 20 (dialout) and 300 (hamradio).
const Account kBbs{"bbs", 1000, 1000, {1000, 20, 300}};
// The uid of 0 is what makes judge_permission treat this account as root, not its name.
const Account kRoot{"root", 0, 0, {0}};

// Any id but 0 is shown as its number, which is why the expected words below say "group 300" and
// not a group's name.
Ownership file_of(uid_t uid, gid_t gid, mode_t mode) {
  return Ownership{uid, gid, mode, uid == 0 ? "root" : std::to_string(uid), gid == 0 ? "root" : std::to_string(gid)};
}

TEST(GrantedBits, TakeTheOneThirdOfTheModeThatTheKernelApplies) {
  // Modes are octal, one digit for each third. In 0077 the owner's digit is 0, so the owner gets 0
  // although both other digits are 7; in 0604 a member of group 20 gets the middle 0 and not the 4
  // for others. The account with an empty list of groups reaches the group's third by its login
  // group alone.
  const struct {
    const char* name;
    Account account;
    Ownership file;
    int bits;
  } rows[] = {
      {"the owner gets the owner's third", kBbs, file_of(1000, 0, 0640), kRead | kWrite},
      {"an owner whose third refuses is refused, whatever the others allow", kBbs, file_of(1000, 1000, 0077), 0},
      {"the login group", kBbs, file_of(0, 1000, 0750), kRead | kSearch},
      {"a supplementary group", kBbs, file_of(0, 300, 0660), kRead | kWrite},
      {"another supplementary group", kBbs, file_of(0, 20, 0604), 0},
      {"a group the account is not in: the others' third", kBbs, file_of(0, 301, 0664), kRead},
      {"a login group left out of the list still counts", Account{"bbs", 1000, 1000, {}}, file_of(0, 1000, 0070),
       kRead | kWrite | kSearch},
      {"a member whose group's third refuses is refused, whatever the others allow", kBbs, file_of(0, 300, 0607), 0},
      {"root is judged by the modes too; its override is the verdict's business", kRoot, file_of(1000, 1000, 0640), 0},
  };
  for (const auto& row : rows) EXPECT_EQ(granted_bits(row.account, row.file), row.bits) << row.name;
}

TEST(JudgePermission, NamesTheRefusalAndTheOneFixThatSolvesIt) {
  // The refusals cover both kinds of fix. For a file of mode 0640 in group 300 the group's third
  // gives 4 of the 6 needed, so write is missing, and the fix is a chown rather than opening the
  // file to the whole group. For a folder of mode 0740 in group 20 that third lacks just the
  // search bit, so g+x is enough and the owner stays.
  const struct {
    const char* name;
    Account account;
    Ownership file;
    int need;
    Reach reach;
    Verdict verdict;
    const char* why;
  } rows[] = {
      {"granted", kBbs, file_of(1000, 1000, 0600), kRead | kWrite, Reach::file, Verdict::ok, ""},
      {"granted through a supplementary group", kBbs, file_of(0, 300, 0660), kRead | kWrite, Reach::file, Verdict::ok,
       ""},
      {"a file of root's", kBbs, file_of(0, 0, 0644), kRead | kWrite, Reach::file, Verdict::fail,
       "the account bbs cannot write bbs/TORVIN/torvin.dat (owner root, group root, mode 0644); fix: chown bbs "
       "bbs/TORVIN/torvin.dat"},
      {"a file of root's that its owner cannot write either", kBbs, file_of(0, 0, 0444), kRead | kWrite, Reach::file,
       Verdict::fail,
       "the account bbs cannot write bbs/TORVIN/torvin.dat (owner root, group root, mode 0444); fix: chown bbs "
       "bbs/TORVIN/torvin.dat && chmod u+w bbs/TORVIN/torvin.dat"},
      {"the account's own file without write", kBbs, file_of(1000, 1000, 0444), kRead | kWrite, Reach::file,
       Verdict::fail,
       "the account bbs cannot write bbs/TORVIN/torvin.dat (owner 1000, group 1000, mode 0444); fix: chmod u+w "
       "bbs/TORVIN/torvin.dat"},
      {"a group's file that the group may only read", kBbs, file_of(0, 300, 0640), kRead | kWrite, Reach::file,
       Verdict::fail,
       "the account bbs cannot write bbs/TORVIN/torvin.dat (owner root, group 300, mode 0640); fix: chown bbs "
       "bbs/TORVIN/torvin.dat"},
      {"a folder on the way: the search bit of the account's third", kBbs, file_of(0, 0, 0700), kSearch,
       Reach::on_the_way, Verdict::fail,
       "the account bbs cannot search the folder bbs/TORVIN/torvin.dat (owner root, group root, mode 0700); fix: "
       "chmod o+x bbs/TORVIN/torvin.dat"},
      {"a folder on the way of the account's group", kBbs, file_of(0, 20, 0740), kSearch, Reach::on_the_way,
       Verdict::fail,
       "the account bbs cannot search the folder bbs/TORVIN/torvin.dat (owner root, group 20, mode 0740); fix: "
       "chmod g+x bbs/TORVIN/torvin.dat"},
      {"root, by its override only", kRoot, file_of(1000, 1000, 0444), kWrite, Reach::file, Verdict::warning,
       "only root's override lets root write bbs/TORVIN/torvin.dat (owner 1000, group 1000, mode 0444); the BBS "
       "should not run as root"},
      {"root, by the modes", kRoot, file_of(0, 0, 0600), kRead | kWrite, Reach::file, Verdict::ok, ""},
  };
  for (const auto& row : rows) {
    // The same path serves the folder rows too, since the path is just text for the words; reach
    // decides how it is described.
    const Finding p = judge_permission(row.account, "bbs/TORVIN/torvin.dat", row.file, row.need, row.reach);
    EXPECT_EQ(p.verdict, row.verdict) << row.name;
    // The whole text is compared, so a change of wording in judge_permission has to be made in
    // these rows too; a granted need must leave it empty.
    EXPECT_EQ(p.text, row.why) << row.name;
  }
}

}  // namespace
}  // namespace torvin::host
