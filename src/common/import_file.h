// The host's import file, to which every reply is appended.
//
// The file is opened once per run for appending (and created when missing).
// Replies go through one buffer of a fixed size, allocated at the first
// byte, large enough that a long listing costs few write calls and small
// enough that the run's memory stays the same whatever the listing's
// length. They are safely in the file once it was written, forced to the
// disk and closed without error.
//
// Before the first byte of the answer reaches a regular import file, the
// run leaves a mark (append_mark.h) that names the bytes it is about to
// write: where they start, their first bytes, and where the write in
// progress ends. The mark is forced to the disk before that first byte and
// brought up to date before every later write. Once the file is closed
// safely, the mark is emptied, forced to the disk and removed; only then
// may the request file be deleted.
//
// A run that fails before that calls discard(), and the next run after a
// run that was killed calls recover_killed_append(). Both take back the
// run's own bytes only while they are still the last bytes of the same
// file, and neither ever makes the file longer: an import file that was
// emptied, removed or replaced since, or that another program appended to,
// is left as it is.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/append_mark.h"

namespace torvin {

class ImportFile {
 public:
  static constexpr size_t kBufferSize = size_t{256} * 1024;

  // Opens `path` for appending, creating it when missing. Throws the fatal
  // line "Error opening <path>: #<errno>\n" when it cannot be opened.
  // `mark_path` names the mark of the run (empty for none, in tests).
  explicit ImportFile(std::string path, std::string mark_path = {});
  ~ImportFile();
  ImportFile(const ImportFile&) = delete;
  ImportFile& operator=(const ImportFile&) = delete;

  // Appends bytes. A failed write throws the fatal line
  // "Error writing <path>: #<errno>\n"; a mark that cannot be written or
  // forced to the disk throws "Error writing <mark path>: #<errno>\n"
  // before any byte of the answer reaches the file.
  void write(std::string_view bytes);
  void write(char c) { write(std::string_view(&c, 1)); }
  // For a writer that formats in place: room for `size` bytes (at most
  // kBufferSize) at the end of the buffer, which is written out first when
  // it lacks the room. Put the bytes there, then commit() as many as count;
  // the room's other bytes are not appended. Fails as write() does.
  char* reserve(size_t size) {
    if (kBufferSize - used_ < size || !buffer_) make_room();
    return buffer_.get() + used_;
  }
  void commit(size_t size) { used_ += size; }
  // Appends printf-style formatted text.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Writes out the buffer, forces the file to the disk, closes it, and
  // empties and removes the mark; after this the replies are safely in the
  // file. Failures throw as write() does (the mark's as "Error writing
  // <mark path>"). A file that cannot be synced at all (a device or a pipe:
  // EINVAL) counts as synced.
  void close();

  // Undoes the run after a failure: drops the buffer and, when the bytes
  // the run wrote are still the last bytes of the file it opened, cuts the
  // file back to where they started; otherwise leaves the file alone. Then
  // removes the mark, which stays only when the cut-back itself failed.
  // Harmless after close() or when nothing was written. Never throws.
  void discard() noexcept;

  bool is_open() const { return fd_ >= 0; }
  // close() succeeded: the replies are safely in the file.
  bool delivered() const { return safe_; }

 private:
  void make_room();
  void flush_buffer();
  void write_bytes(const char* data, size_t size);
  void begin_answer(std::string_view first);
  void update_mark(std::string_view pending);
  void finish_mark();
  bool cut_back() noexcept;
  [[noreturn]] void write_failed(int error) const;
  [[noreturn]] void mark_failed(int error) const;

  std::string path_;
  int fd_ = -1;
  std::string mark_path_;
  int mark_fd_ = -1;
  bool regular_ = false;  // a regular file, which can be cut back
  bool begun_ = false;    // the mark is on the disk and bytes may follow
  bool safe_ = false;     // close() succeeded: the replies are in place
  AppendMark mark_;       // what the run wrote: start, first bytes, progress
  off_t end_ = 0;         // the end of the bytes that reached the file
  size_t used_ = 0;
  std::unique_ptr<char[]> buffer_;
};

// Called before a run opens the import file, under the run's lock: when
// `mark_path` holds the mark of a run that died while appending to the
// import file `path`, and that run's bytes are still the last bytes of the
// same file (append_mark.h says how that is told), cuts them off. Then
// removes the mark; a mark that cannot be understood, or is not a plain
// file, is removed as well. Throws "Error opening <mark path>: #<errno>\n"
// when a mark is there but cannot be opened, "Error writing <mark path>"
// when it cannot be removed, and "Error opening", "Error reading" or
// "Error writing <path>: #<errno>\n" when the import file cannot be
// examined or cut back; the mark then stays for the next run.
void recover_killed_append(const std::string& path, const std::string& mark_path);

}  // namespace torvin
