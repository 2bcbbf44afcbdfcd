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
// The reference matcher, match_pattern and its 0/1 form wildcard_match (the
// test of the pattern keywords), is pure: it reads two NUL-terminated
// strings, never past either NUL, allocates nothing and keeps no state.
//
// A filter tests one pattern against a great many texts, so it compiles the
// pattern once into a CompiledPattern, whose matches gives exactly what
// wildcard_match gives for every text, at less cost per text. The program
// matches only through CompiledPattern; the reference is what the tests,
// the fuzz target and the benchmarks hold it to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// The same, and adds to `steps` the steps it took: one for each pattern
// character it compared with a text character, and one for each place a
// run of "*" tried.
int match_pattern(const char* text, const char* pattern, size_t& steps);

// A pattern prepared for many matches. Compiling reads the pattern once:
// runs of "*" cut it into segments, and each segment is a row of character
// tests (a byte, "?" or a class, each a table of the bytes it takes). The
// outcome then follows without backtracking: a segment between two runs of
// "*" is taken at its leftmost place, and a segment after the last run
// only at the text's end, which is what the abort outcome of match_pattern
// amounts to. Patterns of plain characters and "*" get the cheaper forms.
class CompiledPattern {
 public:
  // How the pattern was compiled; every form gives the same outcomes.
  enum class Form : uint8_t {
    any,       // "*" (or "**", ...): every text matches
    exact,     // plain characters only: the text must equal them
    prefix,    // plain characters, then "*"
    suffix,    // "*", then plain characters
    contains,  // "*", plain characters, "*"
    general,   // anything else
  };

  CompiledPattern() = default;
  // Compiles the NUL-terminated `pattern`. Throws std::bad_alloc when
  // memory runs out.
  explicit CompiledPattern(const char* pattern);

  // wildcard_match(text, pattern) == 1. `text` must hold no NUL byte (a
  // C string's text up to its NUL).
  bool matches(std::string_view text) const;
  // The steps that matches(text) takes in the general form, which a test
  // bounds: one for each character test of the first segment, one for the
  // test of the last segment at the text's end, and one for each place where
  // a segment between runs of "*" is tried; 0 in the cheaper forms.
  size_t steps(std::string_view text) const;

  Form form() const { return form_; }
  // The lengths of the texts that may match: from min_length() to
  // max_length(), which is SIZE_MAX for a pattern with "*" (every test of
  // the pattern takes one character, every run of "*" any number).
  size_t min_length() const { return min_length_; }
  size_t max_length() const { return max_length_; }

 private:
  // One character test of a segment: bit c set for each character c it
  // takes.
  using Members = std::array<uint64_t, 4>;
  struct Segment {
    uint32_t first;  // its tests are tests_[first, first + length)
    uint32_t length;
    bool plain;  // every test is a byte; `text` holds them
    std::string text;
  };

  static bool accepts(const Members& test, unsigned char c);
  // True when the segment's tests accept the text at `at`, which has at
  // least the segment's length of characters.
  bool fits(const Segment& segment, std::string_view text, size_t at) const;
  // What match_pattern gives for the general form; with kCount, adds its
  // steps to `*steps`. Out of line: inlined into matches(), it costs the
  // cheaper forms more than the call.
  template <bool kCount>
  [[gnu::noinline]] int match_general(std::string_view text, size_t* steps) const;

  Form form_ = Form::exact;
  bool has_star_ = false;
  size_t min_length_ = 0;  // the number of tests
  size_t max_length_ = 0;  // the same without "*", else no bound
  std::string literal_;    // the plain characters of the cheaper forms
  std::vector<Members> tests_;
  std::vector<Segment> segments_;
};

}  // namespace torvin
