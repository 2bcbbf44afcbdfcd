/*
 * Judges an account's access from a file's owner, group and mode, without touching the file
 * system. shift_for picks the third of the mode that counts and third cuts it out; granted_bits
 * and judge_permission both rely on them, so they cannot disagree. judge_permission then words
 * what is missing and the command that mends it.
 */
#include "host/permission.h"

#include <algorithm>
#include <cstdio>

namespace torvin::host {
namespace {

constexpr int kOwnerShift = 6;
constexpr int kGroupShift = 3;

// Where the account's third stands in the mode.
int shift_for(const Account& account, const Ownership& ownership) {
  // This test comes first, so an owner who is also in the file's group is still judged by the
  // owner's third.
  if (ownership.uid == account.uid) return kOwnerShift;
  // The login group is compared on its own because the list of groups may lack it.
  const bool member = ownership.gid == account.gid ||
                      std::find(account.groups.begin(), account.groups.end(), ownership.gid) != account.groups.end();
  return member ? kGroupShift : 0;
}

int third(mode_t mode, int shift) { return static_cast<int>((mode >> shift) & 7); }

std::string letters(int bits) {
  std::string text;
  if ((bits & kRead) != 0) text += 'r';
  if ((bits & kWrite) != 0) text += 'w';
  if ((bits & kSearch) != 0) text += 'x';
  return text;
}

std::string owner_and_mode(const Ownership& ownership) {
  char mode[8];
  (void)std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(ownership.mode & 07777));
  return "owner " + ownership.owner + ", group " + ownership.group + ", mode " + mode;
}

}  // namespace

int granted_bits(const Account& account, const Ownership& ownership) {
  return third(ownership.mode, shift_for(account, ownership));
}

std::string access_words(int bits) {
  std::vector<std::string> words;
  if ((bits & kRead) != 0) words.emplace_back("read");
  if ((bits & kWrite) != 0) words.emplace_back("write");
  if ((bits & kSearch) != 0) words.emplace_back("search");
  std::string text;
  for (size_t k = 0; k < words.size(); ++k) text += (k == 0 ? "" : " and ") + words[k];
  return text;
}

Finding judge_permission(const Account& account, const std::string& path, const Ownership& ownership, int need,
                         Reach reach) {
  const int shift = shift_for(account, ownership);
  // Needing 6 (read and write) where the third grants 4 leaves 2, write.
  const int missing = need & ~third(ownership.mode, shift);
  if (missing == 0) return {};
  const bool on_the_way = reach == Reach::on_the_way;
  const std::string what = (on_the_way ? "search the folder " : access_words(missing) + " ") + path;
  if (account.uid == 0)
    return {Verdict::warning, "only root's override lets root " + what + " (" + owner_and_mode(ownership) +
                                  "); the BBS should not run as root"};
  std::string fix;
  if (on_the_way || shift == kOwnerShift) {
    // The letter must name the third that was judged; a bit added to another third would not help
    // this account.
    fix = "chmod " +
          std::string(shift == kOwnerShift   ? "u"
                      : shift == kGroupShift ? "g"
                                             : "o") +
          "+" + letters(missing) + " " + path;
  } else {
    fix = "chown " + account.name + " " + path;
    // After the chown the owner's third applies, so the whole need is tested against it: mode 0644
    // needs nothing more, 0444 also needs u+w.
    const int owner_missing = need & ~third(ownership.mode, kOwnerShift);
    if (owner_missing != 0) fix += " && chmod u+" + letters(owner_missing) + " " + path;
  }
  return {Verdict::fail,
          "the account " + account.name + " cannot " + what + " (" + owner_and_mode(ownership) + "); fix: " + fix};
}

}  // namespace torvin::host
