// The host's import file, to which every reply is appended.
//
// The file is opened once per run for appending (and created when missing).
// Replies go through an 8192-byte buffer. A run that fails before its
// replies are safely in the file calls discard(), which drops what is still
// buffered and cuts the file back to the length it had at open, so that the
// host never imports half a message.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace torvin {

class ImportFile {
 public:
  static constexpr size_t kBufferSize = 8192;

  // Opens `path` for appending, creating it when missing. Throws the fatal
  // line "Error opening <path>: #<errno>\n" when it cannot be opened.
  explicit ImportFile(std::string path);
  ~ImportFile();
  ImportFile(const ImportFile&) = delete;
  ImportFile& operator=(const ImportFile&) = delete;

  // Appends bytes. A failed write throws the fatal line
  // "Error writing <path>: #<errno>\n".
  void write(std::string_view bytes);
  void write(char c) { write(std::string_view(&c, 1)); }
  // Appends printf-style formatted text.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Writes out the buffer and closes the file; after this the replies are
  // safely in it. Failures throw as write() does.
  void close();

  // Undoes the run: drops the buffer and restores the length the file had
  // when it was opened. Harmless after close() or when nothing was written.
  void discard();

  bool is_open() const { return fd_ >= 0; }

 private:
  void flush_buffer();
  [[noreturn]] void write_failed(int error) const;

  std::string path_;
  int fd_ = -1;
  off_t length_at_open_ = 0;
  bool regular_ = false;  // a regular file, which can be cut back
  bool wrote_ = false;    // some bytes have reached the file
  bool safe_ = false;     // close() succeeded: the replies are in place
  size_t used_ = 0;
  char buffer_[kBufferSize];
};

}  // namespace torvin
