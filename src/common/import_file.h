// The host's import file, to which every reply is appended.
//
// The file is opened once per run for appending (and created when missing).
// Replies go through one buffer of a fixed size, large enough that a long
// listing costs few write calls and small enough that the run's memory stays
// the same whatever the listing's length. They are safely in the file once
// it was written, forced to the disk and closed without error. A run that
// fails before that calls discard(), which drops what is still buffered and
// cuts the file back to the length it had at open, so that the host never
// imports half a message.
//
// A run that is killed cannot cut anything back. So before the first byte
// reaches a regular import file, the run leaves a mark, a small text file
// "<device> <inode> <length at open>\n", and removes it once the file is
// closed safely or cut back. The next run, holding the same lock, finds the
// mark with recover_killed_append() and cuts off the dead run's half answer.
// The mark is not forced to the disk: it guards against a killed process,
// not against a power failure in the middle of an append.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace torvin {

class ImportFile {
 public:
  static constexpr size_t kBufferSize = size_t{256} * 1024;

  // Opens `path` for appending, creating it when missing. Throws the fatal
  // line "Error opening <path>: #<errno>\n" when it cannot be opened.
  // `mark_path` names the mark of a run in progress; empty for none. A mark
  // that cannot be written is done without.
  explicit ImportFile(std::string path, std::string mark_path = {});
  ~ImportFile();
  ImportFile(const ImportFile&) = delete;
  ImportFile& operator=(const ImportFile&) = delete;

  // Appends bytes. A failed write throws the fatal line
  // "Error writing <path>: #<errno>\n".
  void write(std::string_view bytes);
  void write(char c) { write(std::string_view(&c, 1)); }
  // For a writer that formats in place: room for `size` bytes (at most
  // kBufferSize) at the end of the buffer, which is written out first when
  // it lacks the room. Put the bytes there, then commit() as many as count;
  // the room's other bytes are not appended. Fails as write() does.
  char* reserve(size_t size) {
    if (kBufferSize - used_ < size) flush_buffer();
    return buffer_ + used_;
  }
  void commit(size_t size) { used_ += size; }
  // Appends printf-style formatted text.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Writes out the buffer, forces the file to the disk and closes it; after
  // this the replies are safely in it, and the mark is removed. Failures
  // throw as write() does. A file that cannot be synced at all (a device or
  // a pipe: EINVAL) counts as synced.
  void close();

  // Undoes the run: drops the buffer and restores the length the file had
  // when it was opened, then removes the mark (which stays if the file
  // could not be cut back). Harmless after close() or when nothing was
  // written.
  void discard();

  bool is_open() const { return fd_ >= 0; }

 private:
  void flush_buffer();
  void leave_mark();
  void remove_mark();
  [[noreturn]] void write_failed(int error) const;

  std::string path_;
  int fd_ = -1;
  std::string mark_path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t length_at_open_ = 0;
  bool regular_ = false;  // a regular file, which can be cut back
  bool wrote_ = false;    // some bytes have reached the file
  bool safe_ = false;     // close() succeeded: the replies are in place
  bool marked_ = false;   // the mark is on the disk
  size_t used_ = 0;
  char buffer_[kBufferSize];
};

// Called before a run opens the import file, under the run's lock: when
// `mark_path` holds the mark of a run that died while appending to the
// import file `path`, and that file is still the same file, longer than it
// was then and not ending with "/EX\n", cuts it back to its old length (no
// whole message ends in the middle of one). Then removes the mark; a mark
// that cannot be read is removed as well. Throws "Error opening",
// "Error reading" or "Error writing <path>: #<errno>\n" when the import
// file cannot be examined or cut back; the mark then stays for the next
// run.
void recover_killed_append(const std::string& path, const std::string& mark_path);

}  // namespace torvin
