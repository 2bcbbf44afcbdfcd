#include "filter/wildcard.h"

#include <cstdint>

namespace torvin {
namespace {

// Ranges compare characters as signed 8-bit values, so the bytes 0x80 to
// 0xFF lie below every ASCII character.
int8_t rank(char c) { return static_cast<int8_t>(c); }

// Tests `c` against the class whose text starts at `p`, just after its "[".
// Sets `end` to the character after the closing "]", or to the pattern's
// end when the class is not closed.
bool class_accepts(const char* p, char c, const char*& end) {
  bool negated = false;
  if (*p == '^') {
    negated = true;
    ++p;
  }
  bool found = false;
  // The character before a "-". A "-" in the loop below always has one:
  // a "-" right after the opening is a member, taken here.
  char previous = '\0';
  if (*p == ']' || *p == '-') {
    found = (c == *p);
    previous = *p;
    ++p;
  }
  while (*p != '\0' && *p != ']') {
    if (*p == '-' && p[1] != '\0' && p[1] != ']') {
      // The character after the "-" closes this range only; it is no
      // member itself, but it can start the next range.
      if (rank(previous) <= rank(c) && rank(c) <= rank(p[1])) found = true;
      previous = p[1];
      p += 2;
      continue;
    }
    if (*p == c) found = true;
    previous = *p;
    ++p;
  }
  end = (*p == ']') ? p + 1 : p;
  return found != negated;
}

}  // namespace

int match_pattern(const char* text, const char* pattern) {
  const char* t = text;
  const char* p = pattern;
  for (;;) {
    if (*p == '\0') return *t == '\0' ? kMatch : kNoMatch;
    if (*t == '\0' && *p != '*') return kAbort;
    switch (*p) {
      case '*': {
        while (*p == '*') ++p;
        if (*p == '\0') return kMatch;
        // A try whose first text character differs from a plain pattern
        // character would give kNoMatch at once; it is not made.
        const bool plain = *p != '?' && *p != '[' && *p != '\\';
        for (; *t != '\0'; ++t) {
          if (plain && *t != *p) continue;
          const int result = match_pattern(t, p);
          if (result != kNoMatch) return result;
        }
        return kAbort;
      }
      case '?':
        ++t;
        ++p;
        break;
      case '[': {
        const char* after = nullptr;
        if (!class_accepts(p + 1, *t, after)) return kNoMatch;
        ++t;
        p = after;
        break;
      }
      case '\\':
        ++p;
        // A final backslash leaves the pattern's end, which no text
        // character equals.
        if (*t != *p) return kNoMatch;
        ++t;
        ++p;
        break;
      default:
        if (*t != *p) return kNoMatch;
        ++t;
        ++p;
        break;
    }
  }
}

int wildcard_match(const char* text, const char* pattern) {
  if (pattern[0] == '*' && pattern[1] == '\0') return 1;
  return match_pattern(text, pattern) == kMatch ? 1 : 0;
}

}  // namespace torvin
