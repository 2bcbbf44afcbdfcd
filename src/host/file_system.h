// The file systems that torvin writes on, as the check judges them: the
// one of the import file and the one of the work folder TORVIN.
//
// A run writes its mark, its answer and the bookmark there; on a read-only
// or a full file system every run fails before or while it writes, and
// appends nothing. The judgement is a pure function of statvfs's figures,
// so that it can be tested without such a file system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/check_facts.h"
#include "host/file_access.h"
#include "host/permission.h"

namespace torvin::host {

// What statvfs says of a file system, for one account.
struct FileSystemFigures {
  bool read_only = false;    // mounted read-only (ST_RDONLY)
  uint64_t free_bytes = 0;   // free for the account: root may use the reserved blocks too
  uint64_t inodes = 0;       // 0 when the file system does not count them
  uint64_t free_inodes = 0;  // free for the account
};

// The figures of the file system that holds `path`, for `account`;
// nothing when statvfs fails (errno tells why).
std::optional<FileSystemFigures> file_system_figures(const std::string& path, const Account& account);

// The folder at which the file system that holds the folder `path` is
// mounted: the highest folder above it on the same device.
std::string mount_point(const std::string& path);

// The free space below which a file system is nearly full: room for an
// answer of `answer_bytes` and 1 MiB for torvin's own files.
uint64_t room_wanted(uint64_t answer_bytes);

// The verdict on a file system mounted at `mounted_at`, for the account
// named `account`, where one answer may take `answer_bytes` (described by
// `answer_words`, "a listing of all 12 messages ..."; 0 and empty where no
// answer goes): a read-only one and a full one fail (every run fails before
// its first byte); one with less free space than room_wanted() is a
// warning that names both figures, and so is one without free inodes
// (torvin cannot create a file there). Each but ok ends with its fix.
Finding judge_file_system(const FileSystemFigures& figures, const std::string& mounted_at, const std::string& account,
                          uint64_t answer_bytes, const std::string& answer_words);

// The lines of the file systems that the runs write on: the one of the
// import file `import` (where the answers go: at most a listing of
// `messages` messages) and the one of the work folder, one line for both
// when they are the same; for a file that is missing, the folder where
// torvin creates it. `import` is empty when init.srv names none.
std::vector<CheckLine> check_file_systems(const FolderAccess& access, const std::string& import, size_t messages);

// A size as the check shows it: "512 bytes", "40.0 KiB", "79.5 GiB".
std::string size_words(uint64_t bytes);

}  // namespace torvin::host
