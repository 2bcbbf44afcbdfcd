// What of the outside world's bytes may reach the import file as it is.
//
// The host reads the import file line by line, and on packet radio a line
// may end at a carriage return as well as at a newline. So a byte below
// 0x20, and 0x7F, that comes from a record of the directory or from a
// user's request is written as "."; bytes from 0x80 up stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace torvin {

// True for the bytes that could end or break a line: below 0x20, and 0x7F.
inline bool is_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// `c`, or "." for a control byte.
inline char printable(char c) { return is_control(c) ? '.' : c; }

// `text` with every control byte written as ".".
inline std::string printable_text(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) c = printable(c);
  return shown;
}

// A user's own lines sent back: as printable(), but the newline and the
// tab stand, so that the lines keep their shape.
inline char printable_in_lines(char c) { return (c == '\n' || c == '\t') ? c : printable(c); }

}  // namespace torvin
