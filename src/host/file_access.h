// How the check examines a file of a host folder: what stands at its path,
// as torvin's open finds it, and whether the account may do what torvin
// does with it, by the permission rule (permission.h) with the search
// permission of every folder on the way.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

#include "host/permission.h"

namespace torvin::host {

// What stands at a path, as torvin's open finds it.
struct Found {
  bool exists = false;    // something stands there: a file, or a link (even to nothing)
  bool link = false;      // a symbolic link
  std::string target;     // the link's text
  bool dangling = false;  // a link to a missing file
  struct stat st {};      // of the file a lookup reaches: for a link, its target
};

// What the check finds in a file the account may use: the verdict and the
// facts, which stand before the reason of a warning or a refusal unless
// they are only what the account may do ("readable").
struct Facts {
  Finding finding;
  bool told = true;
};

// A file that torvin opens in the host folder, and what the check says of
// it: what a missing one means, what one of another type does to the runs,
// what a refusal of the account's access does, and what one holds.
struct FileRule {
  std::string item{};          // the file as torvin names it
  int need = kRead;            // the access that torvin needs to it
  Finding missing{};           // a missing file or a link to one; no text: torvin creates it
  std::string odd{};           // after the type of a file that is not a plain file: what it does, and the fix
  bool fifo_ok = false;        // a FIFO is as good as a plain file
  std::string not_followed{};  // when given: a link or a FIFO is removed, never followed (a warning)
  Finding refused{};           // a refusal: its verdict, and the words before its reason; no text: the facts
  std::string found{};         // the line of a file the account may use, when that is all there is to say
  std::function<Facts(const Found&)> facts{};  // otherwise what the check finds in it
};

// The folder of `path`: "." for a bare name.
std::string parent_of(const std::string& path);

// 0, or the error number of a failed stat() of `path`.
int stat_of(const std::string& path, struct stat& st);

// The files of the host folder `dir` as `account` reaches them.
class FolderAccess {
 public:
  FolderAccess(std::string dir, const Account& account);

  const std::string& dir() const { return dir_; }
  const Account& account() const { return account_; }

  // The path of `rel` (as torvin, run in the host folder, names it) from
  // where the check runs.
  std::string full(const std::string& rel) const;

  // What stands at `item` (as torvin names it), in `f`: nothing there, a
  // file, or a link and what it reaches. A failure when something stands
  // there that cannot be examined.
  std::optional<Finding> look(const std::string& item, Found& f) const;

  // Whether the account may do `need` with the existing `path`, with the
  // search permission of every folder on its way: the first refusal, else
  // the first pass by root's override only.
  Permission judge(const std::string& path, int need) const;

  // The verdict on the missing file `item` that torvin creates: `found`
  // when the account may create it in its folder. A link to a missing file
  // makes torvin create its target.
  Finding creatable(const std::string& item, const Found& f, const std::string& found) const;

  // The verdict on what stands at `rule.item` when it is no file that
  // torvin can use there: missing (or a link to nothing), a link or a FIFO
  // where torvin follows none, or a file of another type. Nothing when it
  // is a file of the type torvin needs.
  std::optional<Finding> misfit(const FileRule& rule, const Found& f) const;

  // Passes over the work folder at `rel` on the way to its files from now
  // on: it has a line of its own.
  void pass_over(const std::string& rel);

 private:
  // A resolved folder as the lines show it: inside the host folder from
  // where the check runs, like every file; elsewhere as it is.
  std::string shown(const std::string& folder) const;

  std::string dir_;
  const Account& account_;
  std::string host_real_;  // the host folder, resolved
  std::string work_real_;  // the work folder, resolved, once it was judged
};

}  // namespace torvin::host
