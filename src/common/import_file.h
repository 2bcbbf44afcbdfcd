// The host's import file, to which every reply is appended.
//
// The file is opened once per run for appending (and created when missing).
// A regular file is opened for reading too and locked (flock, exclusive) on
// the run's own descriptor from the open until it is closed, so that runs
// of other host folders that share it, and any program that takes the same
// lock to append to it or to import it, never come between the run's look
// at the file and its last byte. Replies go through one buffer of a fixed
// size, allocated at the first byte, large enough that a long listing costs
// few write calls and small enough that the run's memory stays the same
// whatever the listing's length. They are safely in the file once it was
// written, forced to the disk and closed without error.
//
// A regular file's answer is bounded by the mark (append_mark.h) from
// before its first byte: the mark on the disk names where the answer
// starts, its first bytes and a bound that no byte of it passes, and the
// answer's exact end before its last write. Where each write landed is
// checked; another program's bytes between two of them are recorded in the
// mark. Once the file is safely closed the mark is emptied on the disk;
// only then may the request file be deleted.
//
// A run that fails calls discard(): its bytes are taken back by the rule of
// decide_recovery, or, when that cannot be done, the mark on the disk names
// them for the next run. A mark that a dead run left is dealt with when the
// file is opened, by the same rule.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/append_mark.h"
#include "common/file_calls.h"
#include "common/mark_path.h"
#include "common/posix_io.h"

namespace torvin {

class ImportFile {
 public:
  static constexpr size_t kBufferSize = size_t{256} * 1024;

  // Who opens the file: a run, which appends its answer, or another
  // program of the host, which only takes the lock and a dead run's bytes
  // back (creating neither the file nor its mark when missing), or, in
  // tests, a run that keeps no mark.
  enum class Opener { kRun, kOtherProgram, kUnmarked };

  // How often the run opens the file again when the path no longer names
  // the file it locked, before it gives up.
  static constexpr int kMaxOpens = 10;

  // Opens `path` for appending, creating it when missing (a run), takes
  // the file's lock and checks that the path still names the locked file
  // (the same device and inode, and not removed); when it does not, the
  // file is let go and opened and locked again, at most kMaxOpens times.
  // Then, when the mark beside the file (mark_path.h) names the bytes of a
  // run that died while appending, takes them back as the mark allows. A
  // mark that an older version left at `older_mark` is taken over first.
  // A pipe or a device is opened for writing only and neither locked nor
  // marked. Throws "Error opening <path>: #<errno>\n" when the file cannot
  // be opened or locked ("#11" after kMaxOpens opens), the mark's fatal
  // lines (MarkFile), and "Error reading" or "Error writing <path>" when a
  // dead run's bytes cannot be looked at or cut back; the mark then stays
  // for the next one.
  // Its system calls, and its mark's, go through `calls`.
  explicit ImportFile(std::string path, Opener opener = Opener::kRun, const std::string& older_mark = {},
                      const FileCalls& calls = kPosixCalls);
  ImportFile(const ImportFile&) = delete;
  ImportFile& operator=(const ImportFile&) = delete;

  // The descriptor that holds the lock (another program's, to hand on to
  // its command); -1 when the file was missing or is no regular file.
  int locked_fd() const { return regular_ ? fd_.get() : -1; }

  // What the open did with a dead run's mark; nothing when there was none.
  std::optional<Recovery> recovery() const { return recovery_; }

  // Appends bytes. A failed write throws the fatal line
  // "Error writing <path>: #<errno>\n"; a mark that cannot be written or
  // forced to the disk throws "Error writing <mark path>: #<errno>\n"
  // before any byte beyond the mark's bound reaches the file.
  void write(std::string_view bytes);
  void write(char c) { write(std::string_view(&c, 1)); }
  // For a writer that formats in place: room for `size` bytes (at most
  // kBufferSize) at the end of the buffer, which is written out first when
  // it lacks the room. Put the bytes there, then commit() as many as count;
  // the room's other bytes are not appended. Fails as write() does.
  char* reserve(size_t size) {
    if (kBufferSize - used_ < size || buffer_ == nullptr) make_room();
    return buffer_.get() + used_;
  }
  void commit(size_t size) { used_ += size; }
  // Appends printf-style formatted text.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Writes out the buffer, forces the file to the disk, empties the mark on
  // the disk and closes the file; after this the replies are safely in it.
  // Failures throw as write() does (the mark's as "Error writing <mark
  // path>"). A file that cannot be synced at all (a device or a pipe:
  // EINVAL) counts as synced.
  void close();

  // Undoes the run after a failure: drops the buffer and takes back the
  // bytes the run wrote when decide_recovery allows it (they are the last
  // bytes of the file it opened, and no other program's bytes came between
  // them), forcing the cut to the disk. When the cut-back itself fails, the
  // mark on the disk is made to name exactly the run's bytes, so that the
  // next run takes them back. Harmless after close() or when nothing was
  // written. Never throws.
  void discard() noexcept;

  bool is_open() const { return fd_.get() >= 0; }
  // close() succeeded: the replies are safely in the file.
  bool delivered() const { return safe_; }
  // Another program's bytes landed between two writes of this run's answer.
  bool interleaved() const { return mark_.foreign; }

 private:
  bool open_file(Opener opener);
  bool names_locked_file() const;
  void make_room();
  void flush_buffer(bool last);
  void write_bytes(std::string_view bytes);
  void note_landing(std::string_view bytes, off_t landed);
  void record_mark();
  AppendMark exact_mark() const;
  bool take_back_own() noexcept;
  [[noreturn]] void write_failed(int error) const;

  const FileCalls& calls_;
  std::string path_;
  UniqueFd fd_;
  int closed_fd_ = -1;  // the descriptor of a close that failed
  std::optional<MarkFile> mark_file_;
  std::optional<Recovery> recovery_;
  bool regular_ = false;       // a regular file: locked, marked and cut back
  bool created_ = false;       // this run made the file (or may have)
  bool begun_ = false;         // the mark is on the disk and bytes may follow
  bool safe_ = false;          // close() succeeded: the replies are in place
  AppendMark mark_;            // what the run wrote: start, first bytes, bound
  int64_t on_disk_bound_ = 0;  // the bound of the mark on the disk
  bool end_on_disk_ = false;   // the mark on the disk names the exact end
  int64_t end_ = 0;            // the end of the run's bytes in the file
  std::string tail_;           // the last bytes the run wrote, at most kTailMax
  size_t used_ = 0;
  std::unique_ptr<char[]> buffer_;  // kBufferSize bytes, made at the first write
};

}  // namespace torvin
