// The system's ASCII rules for the words of the user's input: letters
// compared without regard to case, and the white space of the C locale.
// Bytes from 0x80 up are never letters or space.
#pragma once

#include <string>
#include <string_view>

namespace torvin {

// ASCII letters a to z become A to Z; every other byte stays.
inline char to_upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline void to_upper_ascii(std::string& text) {
  for (char& c : text) c = to_upper_ascii(c);
}

// True when `a` and `b` are the same text but for the case of ASCII letters.
inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (to_upper_ascii(a[i]) != to_upper_ascii(b[i])) return false;
  return true;
}

// The white-space characters of the C locale: blank, \t, \n, \v, \f, \r.
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace torvin
