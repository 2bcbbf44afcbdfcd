// The permission rule of the check: what an account may do with a file,
// from its owner, group and mode alone, as the kernel decides it, and the
// one command that gives the account what it lacks.
//
// The kernel takes exactly one third of the mode: the owner's when the
// account is the file's owner, else the group's when the file's group is
// the account's group or one of its supplementary groups, else the others'.
// An owner whose own third refuses is refused, whatever the others' third
// allows. Root passes every mode by its override; the check reports each
// such pass, since the BBS should not run as root. Access control lists
// are not looked at.
#pragma once

#include <sys/types.h>

#include <string>

#include "host/accounts.h"
#include "host/finding.h"

namespace torvin::host {

// The bits of one third of a mode.
inline constexpr int kRead = 4;
inline constexpr int kWrite = 2;
inline constexpr int kSearch = 1;

// A file's owner, group and mode as stat gives them, and the names under
// which the check shows its owner and group.
struct Ownership {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  std::string owner;  // the user's name, or the number when it has none
  std::string group;
};

// The bits of `ownership`'s mode that the kernel grants `account` (root's
// override aside): one third of the mode, as the head of this file says.
int granted_bits(const Account& account, const Ownership& ownership);

// How a file is reached.
enum class Reach {
  file,        // the file itself, which the account needs `need` on
  on_the_way,  // a folder on the way to a file, which it needs to search
};

// Whether `account` may do `need` (kRead, kWrite, kSearch or'd) with the
// file shown as `path`: ok with no words when it may. Refused, it is a
// failure whose words name the
// missing access, the file's owner, group and mode, and the fix: chmod of
// the account's third when the account owns the file or only needs to
// search a folder on the way; otherwise chown to the account (and chmod of
// the owner's third when that one lacks the access too). For root, a need
// that only its override meets is a warning, whose words say so.
Finding judge_permission(const Account& account, const std::string& path, const Ownership& ownership, int need,
                         Reach reach);

// "read", "write and search", ...: the bits of `bits` as words.
std::string access_words(int bits);

}  // namespace torvin::host
