// The file systems that torvin writes on, as the check judges them: the
// one of the import file, the one of its mark and the one of the work
// folder TORVIN.
//
// A run writes its mark, its answer and the bookmark there; on a read-only
// file system every run fails before it writes, and on a full one a run
// fails as soon as it needs a block that is not there, and appends
// nothing. The judgement is a pure function of statvfs's figures and of
// the room left in the files' last blocks, so that it can be tested
// without such a file system.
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

// What torvin keeps on one file system, and the room its files there have
// without a new block: a run that finds the file system full can still
// write into that room, and no further.
struct FileSystemUse {
  // The import file, where the answers go ("" when it is elsewhere), and
  // the bytes left in its last block.
  std::string import{};
  uint64_t import_room = 0;
  // The longest answer (a listing of every message) in bytes and in words
  // ("a listing of all 12 messages at 78 characters a line").
  uint64_t answer_bytes = 0;
  std::string answer_words{};
  // The mark that a run writes before the first byte of its answer ("" when
  // it is elsewhere), and the bytes its file may take without a new block.
  std::string mark{};
  uint64_t mark_room = 0;
  // The work folder: saved filters and the bookmark store.
  bool work = false;
};

// The findings on a file system mounted at `mounted_at`, for the account
// named `account`, each a line of its own: a read-only one fails (every
// run fails before its first byte); a full one as the runs meet it: it
// fails when the mark cannot be written there (every run fails before its
// first byte) or when the longest answer does not fit the room left in the
// import file's last block (such a run fails and appends nothing), and
// where only the work folder is, since no filter can be saved; one with
// less free space than room_wanted() is a warning that names both figures,
// and one without free inodes is a warning of its own (torvin cannot
// create a file there). Each but ok ends with its fix.
std::vector<Finding> judge_file_system(const FileSystemFigures& figures, const std::string& mounted_at,
                                       const std::string& account, const FileSystemUse& use);

// The lines of the file systems that the runs write on: the one of the
// import file `import` (where the answers go: at most a listing of
// `messages` messages), the one of the mark `mark` and the one of the work
// folder, one place for those that share a file system, each finding of it
// on a line of its own, and each name once; for a file that is missing, the
// folder where torvin creates it. `import` is empty when init.srv names
// none.
std::vector<CheckLine> check_file_systems(const FolderAccess& access, const std::string& import,
                                          const std::string& mark, size_t messages);

// A size as the check shows it: "512 bytes", "40.0 KiB", "79.5 GiB".
std::string size_words(uint64_t bytes);

}  // namespace torvin::host
