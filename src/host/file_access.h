// How the check examines a file of a host folder: what stands at its path,
// as torvin's open finds it, and whether the account may do what torvin
// does with it, by the permission rule (permission.h) with the search
// permission of every folder on the way.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "host/finding.h"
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

// "a symbolic link to TARGET" for a link, else what the file is ("a FIFO").
std::string what_stands(const Found& f);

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
  // the first pass by root's override only, else ok with no words.
  Finding judge(const std::string& path, int need) const;

  // The verdict on the missing file `item` that torvin creates: `found`
  // when the account may create it in its folder. A link to a missing file
  // makes torvin create its target.
  Finding creatable(const std::string& item, const Found& f, const std::string& found) const;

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
