// What of the outside world's bytes may reach the import file as it is.
//
// The host reads the import file line by line, and on packet radio a line
// may end at a carriage return as well as at a newline. So a byte below
// 0x20, and 0x7F, that comes from a record of the directory or from a
// user's request is written as "."; bytes from 0x80 up stay as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/word_bytes.h"

namespace torvin {

// True for the bytes that could end or break a line: below 0x20, and 0x7F.
inline bool is_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// `c`, or "." for a control byte.
inline char printable(char c) { return is_control(c) ? '.' : c; }

// printable() on each of the eight bytes of `w` at once.
inline uint64_t printable_word(uint64_t w) {
  // Bit 7 of a byte is set in `at_least_blank` when its low 7 bits are at
  // least 0x20; a byte from 0x80 up is never a control byte.
  const uint64_t at_least_blank = ((w & kLows) + (0x80 - 0x20) * kOnes) & kHighs;
  const uint64_t control = ~(at_least_blank | w) & kHighs;
  const uint64_t bad = ((control | bytes_equal(w, 0x7F)) >> 7) * 0xFF;
  return (w & ~bad) | ('.' * kOnes & bad);
}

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
