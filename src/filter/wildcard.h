// Wildcard patterns of filter lines.
//
// A pattern matches a whole text, byte for byte:
//   *        any run of characters, also none; several "*" act as one
//   ?        any one character
//   [...]    one character of a class: "^" first negates it; "]" or "-"
//            first (after any "^") is a member; "a-z" is a range, compared
//            as signed 8-bit values, whose high end may start the next
//            range ("[A-C-E]"); a "-" before "]" or the pattern's end is a
//            member; a class that is never closed ends with the pattern
//   \c       the character c itself; a final backslash matches nothing
// Both functions are pure: they read two NUL-terminated strings, never past
// either NUL, allocate nothing and keep no state.
#pragma once

namespace torvin {

// The three outcomes of match_pattern.
inline constexpr int kMatch = 1;
inline constexpr int kNoMatch = 0;
// The text ran out while the pattern still needed characters: every
// enclosing "*" gives up at once, since a later start cannot do better.
inline constexpr int kAbort = -1;

// 1 when `pattern` matches the whole of `text`, else 0. The pattern "*"
// alone matches without reading the text.
int wildcard_match(const char* text, const char* pattern);

// kMatch, kNoMatch or kAbort. Recurses only at a run of "*" that has more
// pattern after it, so its depth never exceeds the number of such runs; a
// whole match costs at most about strlen(text) * strlen(pattern) steps.
int match_pattern(const char* text, const char* pattern);

}  // namespace torvin
