// Testing bulletins against the compiled filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/dir_record.h"
#include "filter/filter_compile.h"

namespace torvin {

// A normalised copy of the bulletin under test: every field the filter
// reads, at a fixed place, NUL-terminated and cut to its room. Filled once
// per bulletin, whatever the number of filter lines.
struct MessageView {
  char to[7] = {};      // as in the record, at most 6 characters
  char via[7] = {};     // the first 6 characters, not cut at "."
  char from[7] = {};    // as in the record, at most 6 characters
  char bid[13] = {};    // as in the record, at most 12 characters
  char attributes = 0;  // the flag byte
  char origin = 0;      // the first byte of origin; 0 for a local message
  char title[64] = {};  // at most 61 characters, ASCII letters in capitals;
                        // the room past them lets the copy work in words
  // The length of each text field, by ViewField.
  uint8_t length[kViewFields] = {};

  // Copies the record's fields in, all of them: copying only those that a
  // filter reads gained nothing (bench/README.md).
  void fill(const DirRecord& record);
  // The field a filter entry tests: a text field up to its NUL, or the one
  // byte of attributes or origin.
  inline const char* field(ViewField which) const;
  // A text field (to, via, from, bid, title) up to its NUL.
  std::string_view text(ViewField which) const { return {field(which), length[static_cast<int>(which)]}; }
};

inline const char* MessageView::field(ViewField which) const {
  switch (which) {
    case ViewField::to:
      return to;
    case ViewField::via:
      return via;
    case ViewField::from:
      return from;
    case ViewField::bid:
      return bid;
    case ViewField::attributes:
      return &attributes;
    case ViewField::origin:
      return &origin;
    case ViewField::title:
      return title;
  }
  return to;
}

// A filter as the evaluation walks it: for each line, a small row of what
// is read of each entry before the entry itself, the line's conditions
// first and then its exceptions, so that the walk tests the conditions
// until one matches and the exceptions only after that. A large filter's
// rows stay in the cache, and most entries are turned down by the length of
// their field alone. Made once per listing from the run's filter, which
// must outlive it unchanged; throws std::bad_alloc.
class FilterPlan {
 public:
  explicit FilterPlan(const FilterSet& filters);

  const FilterSet& filters() const { return filters_; }
  bool empty() const { return lines_.empty(); }

  // An entry of a line.
  struct Step {
    uint8_t entry;       // its place in the line
    uint8_t field;       // its ViewField
    EntryKind kind;      // the entry's kind
    uint8_t min_length;  // for a pattern, the lengths of the text that may
    uint8_t max_length;  // match, cut to 255
  };
  // A line: its steps are steps_[first, first + conditions) and then its
  // exceptions up to steps_[first + entries).
  struct Line {
    const FilterEntry* entries;  // the line's entries in the filter
    uint32_t first;
    uint8_t conditions;
    uint8_t size;
    int16_t verdict;  // 1 for a "+" line, 0 for "-"
  };
  const std::vector<Line>& lines() const { return lines_; }
  const std::vector<Step>& steps() const { return steps_; }

 private:
  const FilterSet& filters_;
  std::vector<Line> lines_;
  std::vector<Step> steps_;
};

// 1 to list the bulletin, 0 to skip it. The lines are tried in order; the
// first line with a matching condition decides ("+" lists, "-" skips),
// unless one of that line's exceptions matches too, which reverses the
// verdict. A bulletin that matches no line is listed, and without filter
// lines every bulletin is listed at the cost of one test. `view` is the
// run's one scratch view; nothing is allocated.
int16_t filter_accepts(const FilterPlan& plan, MessageView& view, const DirRecord& record);

// How filter_accepts comes to its verdict, for telling a user why.
struct FilterDecision {
  int16_t verdict = 1;  // what filter_accepts gives
  int line = -1;        // index of the deciding line; -1 when no line matched
  int condition = -1;   // index, within that line, of the condition that matched
  int exception = -1;   // index of the exception that reversed it; -1 for none
};

// The same evaluation as filter_accepts, with the entries that decided.
FilterDecision filter_decide(const FilterPlan& plan, MessageView& view, const DirRecord& record);

}  // namespace torvin
