// Files read the ways the system reads them.
//
// Every text file (init.srv, the request file, saved filters) is read line
// by line through a 256-byte buffer: a line holds at most 255 characters
// with its newline, and a longer physical line comes back as several lines,
// each of which the callers judge on its own. A line's text is the text up
// to its first NUL byte, as the C library's line reads give it; its bytes
// are all that was read.
//
// The user's text (the request file, a saved filter, a filter text that
// explain reads) may come from a host that ends its lines with CR LF: read
// with LineEnds::crlf, a carriage return right before a newline is part of
// the line end and the line ends in "\n" alone, also where a long line's
// pieces fall between the two. Any other carriage return, one at the very
// end of the file too, stays in its line.
//
// A read that fails is a fault of the host's files, never the end of a
// file: it throws the fatal line "Error reading <path>: #<errno>\n".
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "common/ascii.h"

namespace torvin {

// An open stream of the C library with the path it was opened with, so
// that a failed read can name its file. It closes itself; a failed close of
// a stream that was only read loses nothing and is not reported.
class Stream {
 public:
  Stream() = default;
  // Takes over `file` (may be null: then the Stream is empty).
  Stream(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  Stream(Stream&& other) noexcept : file_(other.file_), path_(std::move(other.path_)) { other.file_ = nullptr; }
  Stream& operator=(Stream&& other) noexcept;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream();

  explicit operator bool() const { return file_ != nullptr; }
  std::FILE* get() const { return file_; }
  const std::string& path() const { return path_; }

  // Throws "Error reading <path>: #<errno>\n" when a read has failed (the
  // stream's error indicator is set); call it right after the read.
  void check_read() const;
  // The position in the file, and a move back to one that tell() gave.
  // Either failing is a failed read of the file and throws as check_read().
  long tell() const;
  void seek(long offset) const;
  // Closes the stream; 0, or the error number of a failed close (which
  // may report a failed write of buffered bytes).
  int close();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
};

// Opens `path` with the C library's `mode`; an empty Stream when it fails,
// with errno set.
Stream open_file(const std::string& path, const char* mode);

// Opens `path` with the open flags `flags` (and `mode` for a file it
// creates) without waiting (open_regular: anything but a regular file or a
// folder throws its fatal line), as a stream of the C library's
// `stream_mode`. An empty Stream, with errno set, when it cannot be opened.
Stream open_stream(const std::string& path, int flags, mode_t mode, const char* stream_mode);

// Opens `path` for reading with `mode`, without waiting, or throws the
// fatal error line "Error opening <path>: #<errno>\n"; anything but a
// regular file or a folder throws "Error reading <path>: not a regular
// file\n" (open_regular).
Stream open_or_die(const std::string& path, const char* mode);

// Opens a file of the system's own that may well be missing: an empty
// Stream when it or a folder on its path does not exist (ENOENT, ENOTDIR);
// any other failure throws "Error opening <path>: #<errno>\n", and
// anything but a regular file or a folder as open_or_die() does.
Stream open_if_present(const std::string& path, const char* mode);

// Reads the whole rest of `in`, handing over each block read to `out`
// (called as out(std::string_view)). Gives the last byte read, or "\n"
// when there was none. A failed read throws as check_read() does.
template <typename Sink>
char copy_stream(const Stream& in, Sink&& out) {
  char block[4096];
  char last = '\n';
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, in.get())) > 0) {
    out(std::string_view(block, n));
    last = block[n - 1];
  }
  in.check_read();
  return last;
}

// How a LineBuffer ends its lines: at a newline, or also at a carriage
// return that comes right before one (which is then left out).
enum class LineEnds { newline, crlf };

class LineBuffer {
 public:
  static constexpr int kSize = 256;

  explicit LineBuffer(LineEnds ends = LineEnds::newline) : ends_(ends) {}

  // Reads the next line (or piece of a long line); a last line without a
  // newline comes back as it is. False at the end of the stream, and then
  // the buffer holds no byte: the text "", not the empty line "\n". A
  // failed read throws "Error reading <path>: #<errno>\n".
  bool read(const Stream& stream);

  // The line as text: up to its first NUL byte, as the C library's line
  // reads give it.
  const char* c_str() const { return text_; }
  char* data() { return text_; }
  std::string_view view() const { return text_; }
  // Every byte of the line, a NUL byte included, with its newline (of a
  // CR LF line end the newline alone).
  std::string_view bytes() const { return {text_, length_}; }
  // How many bytes of the stream the line took: its bytes, and the
  // carriage return of a CR LF line end.
  size_t taken() const { return taken_; }
  // True for the empty line "\n".
  bool is_empty_line() const { return text_[0] == '\n'; }
  // True when the line is exactly `line` (which includes its newline).
  bool equals(std::string_view line) const { return view() == line; }
  // As equals(), but ASCII letters match without regard to case.
  bool equals_ignoring_case(std::string_view line) const;
  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }

 private:
  LineEnds ends_;
  char text_[kSize] = {};
  size_t length_ = 0;
  size_t taken_ = 0;
};

}  // namespace torvin
