// Filter lines and their compiled form.
//
// A filter line is a line of a filter section that begins with "+" or "-"
// and goes on with fields separated by blanks or tabs. A field is a keyword
// and, for the pattern keywords, the token after it:
//   > pattern   addressee        @ pattern   routing address (6 characters)
//   < pattern   sender           s pattern   title (in capitals)
//   $ pattern   bulletin id      7p          the "D" flag
//   loc         entered at this host
// A "!" makes every later field an exception. Keywords are recognised in
// any case; patterns are turned to capitals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filter/wildcard.h"

namespace torvin {

// The fields of a bulletin that filter keywords test.
enum class ViewField : uint8_t { to, via, from, bid, attributes, origin, title };
inline constexpr int kViewFields = 7;

// What an entry tests, by its keyword.
enum class EntryKind : uint8_t {
  pattern,  // > @ < s $: its text field matches its pattern, as wildcard_match
            // gives it; the filter tests the pattern compiled once
  flag,     // 7p: bit 0 of the flag byte, the "D" flag, is set
  local,    // loc: the origin byte is 0, the message was entered at this host
};

// The senses of an entry.
inline constexpr int16_t kSenseReject = 0;     // an entry of a "-" line
inline constexpr int16_t kSenseAccept = 1;     // an entry of a "+" line
inline constexpr int16_t kSenseException = 2;  // an entry after "!"

struct FilterKeyword;

// One compiled field. What it tests (its kind and its view field) is its
// keyword's.
struct FilterEntry {
  const FilterKeyword* keyword = nullptr;  // the row of filter_keywords it was written with
  int16_t sense = kSenseAccept;
  // For a pattern keyword, the pattern in capitals and that pattern
  // compiled once; empty for the others.
  std::string argument;
  CompiledPattern pattern;

  inline EntryKind kind() const;
  inline ViewField field() const;
};

// The entries of one line in the order of its fields: 1 to 63 entries, the
// conditions first, then the exceptions; the first entry's sense is the
// line's sign.
using FilterLine = std::vector<FilterEntry>;

// The counts that a filter error refuses, which its text calls the maximum
// ("Too many filter lines. (500 max.)"): a filter keeps at most 499 lines,
// and a line at most 63 entries.
inline constexpr int16_t kTooManyFilterLines = 500;
inline constexpr size_t kTooManyLineEntries = 64;

// The compiled filter of a run.
struct FilterSet {
  std::vector<FilterLine> lines;
  int16_t count() const { return static_cast<int16_t>(lines.size()); }
};

// One row of the keyword table. A pattern keyword takes the next token as
// its pattern; the others take nothing.
struct FilterKeyword {
  const char* name;  // empty in the closing row
  EntryKind kind;
  ViewField field;
};
extern const FilterKeyword filter_keywords[];

inline EntryKind FilterEntry::kind() const { return keyword->kind; }
inline ViewField FilterEntry::field() const { return keyword->field; }

// Compiles one filter line (as read, with its newline; its first character
// is "+" or "-") and appends it to `filters`. The first token, the one with
// the sign, is skipped whatever it holds. Returns 0 when the line was
// appended, and -1 when it was dropped without a word because its last
// keyword has no pattern. Every other fault raises a filter error, numbered
// as filter #(lines so far + 1) and field #(place on the line). The line's
// text is cut into tokens in place.
int16_t compile_filter_line(FilterSet& filters, char* line);

}  // namespace torvin
