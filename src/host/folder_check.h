// The check of a host folder before it goes on the air: every file that
// torvin reads, writes or creates there, judged for the account that the
// BBS runs it as, and the file systems it writes on.
//
// Each file is judged by its type as torvin uses it (a plain file, or a
// link to one, where torvin opens a file; a FIFO or a folder there makes a
// run hang or fail) and by the permission rule of permission.h, with the
// search permission of every folder on the way; the work folder, which has
// a line of its own, is not judged again on the way to its files. A file
// system that is read-only or full fails, one that is nearly full is a
// warning. The check never opens a file that could make it hang, and
// never writes.
#pragma once

#include <string>
#include <vector>

#include "host/check_facts.h"
#include "host/permission.h"

namespace torvin::host {

// Checks the host folder `dir` for `account`: init.srv, the message
// directory and the import file it names, the work folder TORVIN and each
// file in it, each saved filter loaded as torvin loads it, then the file
// systems of the import file and of TORVIN. Never throws for a fault of
// the folder: each fault is a line.
std::vector<CheckLine> check_host_folder(const std::string& dir, const Account& account);

}  // namespace torvin::host
