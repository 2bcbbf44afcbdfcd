// Text files, read the one way the system reads them.
//
// Every text file (init.srv, the request file, saved filters) is read line
// by line through a 256-byte buffer: a line holds at most 255 characters
// with its newline, and a longer physical line comes back as several lines,
// each of which the callers judge on its own. A line is the text up to its
// first NUL byte, as the C library's line reads give it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace torvin {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
// An open stream that closes itself.
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` with the C library's `mode`; an empty File when it fails,
// with errno set.
File open_file(const std::string& path, const char* mode);

// Opens `path` with `mode`, or throws the fatal error line
// "Error opening <path>: #<errno>\n".
File open_or_die(const std::string& path, const char* mode);

class LineBuffer {
 public:
  static constexpr int kSize = 256;

  // Reads the next line (or piece of a long line). False at the end of the
  // stream, and then the buffer holds the empty line.
  bool read(std::FILE* stream);

  const char* c_str() const { return text_; }
  char* data() { return text_; }
  std::string_view view() const { return text_; }
  // True for the empty line "\n".
  bool is_empty_line() const { return text_[0] == '\n'; }
  // True when the line is exactly `line` (which includes its newline).
  bool equals(std::string_view line) const { return view() == line; }
  // As equals(), but ASCII letters match without regard to case.
  bool equals_ignoring_case(std::string_view line) const;
  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }

 private:
  char text_[kSize] = {};
};

// ASCII letters a to z become A to Z; every other byte stays.
inline char to_upper_ascii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
void to_upper_ascii(std::string& text);
// True when `a` and `b` are the same text but for the case of ASCII letters.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// The white-space characters of the C locale: blank, \t, \n, \v, \f, \r.
inline bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace torvin
