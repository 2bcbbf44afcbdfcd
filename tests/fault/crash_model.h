// What a power cut can leave of a host folder, for the crash-state tests.
//
// A run's calls on the files and folders of the host folder are replayed
// from the folder as it was before the run, all of it on the disk then. For
// every file the model keeps what is on the disk (its bytes as of its last
// fsync or fdatasync) and the writes and truncations made since; for every
// folder its entries on the disk (as of its last fsync) and the changes made
// to them since: a file created, renamed or removed. At any point between
// two calls a power cut leaves one of several states, by one of two models
// of the disk:
//
//   kOrdered  ext4 with data=ordered and delayed allocation. The folders'
//             changes reach the disk in the order the program made them,
//             those of all folders in one sequence: what is left is every
//             change up to some point, and at least each change that a
//             folder's sync made durable, with all changes before it. A
//             file's writes since its last sync reach the disk in their
//             order, each whole: any number of the newest may be lost.
//   kWeak     What POSIX allows. Each file keeps any prefix of its writes
//             since its last sync, independently of every other file, and a
//             write of more than one sector (kSector bytes) may be kept in
//             part: the model cuts it inside a line, at a line end, and after
//             each message end "\n/EX\n" inside it, not at every byte. Each
//             folder keeps any prefix of its changes since its last sync,
//             independently of every other folder: a new file may be
//             missing, a renamed one under its old name, a removed one back.
//
// In both, a truncation is one change, kept whole or not at all, and a sync
// of a file says nothing of its entry in its folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::fault::crash {

// Every file of a host folder by its path relative to it ("TORVIN/torvin.dat").
using Files = std::map<std::string, std::string>;

// One call of a run on a file or folder of the host folder, as the model
// replays it. Paths are relative to the host folder and normal ("import.txt",
// "TORVIN/torvin.jnl"; "." is the host folder). Descriptors are the run's.
struct Call {
  enum class Op {
    kOpen,      // `path`, returning `fd`; `create`, `truncate`, `append` as its flags said
    kClose,     // `fd`
    kWrite,     // `data` to `fd`: at its offset, or at the file's end when opened to append
    kPwrite,    // `data` to `fd` at `offset`
    kRead,      // `offset` bytes read from `fd`, which move its offset
    kSeek,      // `fd`'s offset set to `offset` (the offset lseek returned)
    kTruncate,  // `fd`'s file cut or extended to `offset` bytes
    kSync,      // fsync or fdatasync of `fd`, a file or a folder
    kMkdir,     // `path` made a folder
    kRename,    // `path` renamed `target`, replacing any file there
    kUnlink,    // `path` removed
  };
  Op op = Op::kClose;
  std::string label;  // the point's name in the run, for reports ("fdatasync #1 on import.txt")
  int fd = -1;
  std::string path;
  std::string target;
  std::string data;
  int64_t offset = 0;
  bool create = false;
  bool truncate = false;
  bool append = false;
};

enum class Disk { kOrdered, kWeak };
// "ordered" or "weak".
std::string_view disk_name(Disk disk);

// The sector: a write of at most this many bytes is never kept in part.
inline constexpr size_t kSector = 512;

// A state of the host folder: the files in which it differs from the folder
// before the run, each with its bytes, or nothing for a file that is missing.
using Changes = std::map<std::string, std::optional<std::string>>;

// A run's calls replayed, one by one.
class Replay {
 public:
  // The host folder before the run, every file of it on the disk; its
  // folders are those that the paths name.
  explicit Replay(const Files& before);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // Replays one call. Throws std::invalid_argument for a call that the
  // model cannot follow: on a descriptor that it did not see opened, on a
  // path that is not there, a rename between two folders, a folder removed.
  void apply(const Call& call);

  // Every distinct state that a power cut now can leave under `disk`.
  std::vector<Changes> power_cut(Disk disk) const;

  // The files as the calls so far leave them when nothing is lost.
  Files files() const;

 private:
  struct Model;
  std::unique_ptr<Model> model_;
};

// A state that a power cut can leave, and the first point that leaves it.
struct State {
  Changes changes;
  size_t calls_made = 0;  // the calls replayed before that point
};

// Every distinct state that a power cut at any point of the run leaves,
// before its first call and after its last included, in the order in which
// they first show. Throws as Replay::apply does.
std::vector<State> crash_states(const Files& before, const std::vector<Call>& calls, Disk disk);

}  // namespace torvin::fault::crash
