#include "filter/filter_eval.h"

#include <algorithm>
#include <cstring>

#include "common/word_bytes.h"

namespace torvin {
namespace {

// Copies `text` (6 characters or less, with 8 bytes of record from its
// start) and its NUL into the 7 bytes at `out`, the rest of them 0, and
// returns its length. The word stays in a register: storing it whole and
// reading it back in parts would stall.
uint8_t copy_short(char* out, std::string_view text) {
  const uint64_t w = first_bytes(load_word(text.data()), text.size());
  std::memcpy(out, &w, 7);
  return static_cast<uint8_t>(text.size());
}

// ASCII letters a to z of each byte become capitals; other bytes stay.
uint64_t upper_word(uint64_t w) {
  // Bit 7 of a byte is set in `ge_a` when its low 7 bits are at least 'a',
  // in `gt_z` when they are above 'z'; a byte from 0x80 up is never a letter.
  const uint64_t low = w & kLows;
  const uint64_t ge_a = low + (0x80 - 'a') * kOnes;
  const uint64_t gt_z = low + (0x80 - 'z' - 1) * kOnes;
  const uint64_t letter = ge_a & ~gt_z & ~w & kHighs;
  return w ^ (letter >> 2);  // clears bit 5, 0x20, of each letter
}

}  // namespace

void MessageView::fill(const DirRecord& record) {
  // The copies read whole words: every field below has at least 8 bytes of
  // record from its start.
  static_assert(sizeof to == 7 && sizeof via == 7 && sizeof from == 7);
  static_assert(dirmes::word_room(dirmes::kToWidth) >= 8 && dirmes::word_room(dirmes::kViaWidth) >= 8 &&
                dirmes::word_room(dirmes::kFromWidth) >= 8 && dirmes::word_room(dirmes::kBidWidth) >= 16 &&
                dirmes::word_room(dirmes::kTitleWidth) >= 64);
  length[static_cast<int>(ViewField::to)] = copy_short(to, record.to().substr(0, 6));
  length[static_cast<int>(ViewField::via)] = copy_short(via, record.via().substr(0, 6));
  length[static_cast<int>(ViewField::from)] = copy_short(from, record.from().substr(0, 6));
  {
    // Two words: the 13 bytes of the field and 3 of the title.
    const std::string_view text = record.bid();
    const size_t n = std::min(text.size(), sizeof bid - 1);
    const uint64_t low = first_bytes(load_word(text.data()), n);
    const uint64_t high = first_bytes(load_word(text.data() + 8), n > 8 ? n - 8 : 0);
    std::memcpy(bid, &low, 8);
    std::memcpy(bid + 8, &high, sizeof bid - 8);
    length[static_cast<int>(ViewField::bid)] = static_cast<uint8_t>(n);
  }
  attributes = static_cast<char>(record.attributes());
  origin = static_cast<char>(record.origin());
  // Up to eight words cover the 61 bytes of the title and 3 bytes of the
  // next fields, all inside the record; the NUL then cuts the copy.
  const std::string_view text = record.title();
  const size_t n = text.size();
  for (size_t i = 0; i < n; i += 8) {
    const uint64_t up = upper_word(load_word(text.data() + i));
    std::memcpy(title + i, &up, 8);
  }
  title[n] = '\0';
  length[static_cast<int>(ViewField::title)] = static_cast<uint8_t>(n);
}

namespace {

// True when the entry of `step` matches the view. Patterns are nearly every
// entry: they are tested first, with one comparison.
inline bool step_matches(const FilterPlan::Line& line, const FilterPlan::Step& step, const MessageView& view) {
  if (step.kind == EntryKind::pattern) {
    const size_t n = view.length[step.field];
    return n >= step.min_length && n <= step.max_length &&
           line.entries[step.entry].pattern.matches(view.text(static_cast<ViewField>(step.field)));
  }
  return step.kind == EntryKind::flag ? (view.attributes & 1) != 0 : view.origin == 0;
}

// The one evaluation behind filter_accepts and filter_decide; `decision`
// is filled only when it is given.
int16_t evaluate(const FilterPlan& plan, MessageView& view, const DirRecord& record, FilterDecision* decision) {
  if (plan.empty()) return 1;
  view.fill(record);
  const FilterPlan::Step* const steps = plan.steps().data();
  const FilterPlan::Line* const lines = plan.lines().data();
  const FilterPlan::Line* const lines_end = lines + plan.lines().size();
  for (const FilterPlan::Line* line = lines; line != lines_end; ++line) {
    // The first condition that matches decides, unless one of the line's
    // exceptions matches too; the tests are pure, so the others are not
    // made.
    const FilterPlan::Step* step = steps + line->first;
    const FilterPlan::Step* const conditions_end = step + line->conditions;
    while (step != conditions_end && !step_matches(*line, *step, view)) ++step;
    if (step == conditions_end) continue;
    const int matched = step->entry;
    const int l = static_cast<int>(line - lines);
    const FilterPlan::Step* const end = steps + line->first + line->size;
    for (const FilterPlan::Step* exception = conditions_end; exception != end; ++exception) {
      if (!step_matches(*line, *exception, view)) continue;
      if (decision)
        *decision = {static_cast<int16_t>(line->verdict == 0 ? 1 : 0), l, matched, static_cast<int>(exception->entry)};
      return line->verdict == 0 ? 1 : 0;
    }
    if (decision) *decision = {line->verdict, l, matched, -1};
    return line->verdict;
  }
  return 1;
}

}  // namespace

FilterPlan::FilterPlan(const FilterSet& filters) : filters_(filters) {
  size_t entries = 0;
  for (const FilterLine& line : filters.lines) entries += line.size();
  lines_.reserve(filters.lines.size());
  steps_.reserve(entries);
  auto cut = [](size_t length) { return static_cast<uint8_t>(std::min<size_t>(length, 255)); };
  for (const FilterLine& line : filters.lines) {
    // A line's conditions come before its exceptions (the compiler makes
    // every entry after "!" one).
    Line row{line.data(), static_cast<uint32_t>(steps_.size()), 0, static_cast<uint8_t>(line.size()),
             line.front().sense};
    for (size_t e = 0; e < line.size(); ++e) {
      const FilterEntry& entry = line[e];
      if (entry.sense != kSenseException) row.conditions = static_cast<uint8_t>(e + 1);
      steps_.push_back(Step{static_cast<uint8_t>(e), static_cast<uint8_t>(entry.field()), entry.kind(),
                            cut(entry.pattern.min_length()), cut(entry.pattern.max_length())});
    }
    lines_.push_back(row);
  }
}

int16_t filter_accepts(const FilterPlan& plan, MessageView& view, const DirRecord& record) {
  return evaluate(plan, view, record, nullptr);
}

FilterDecision filter_decide(const FilterPlan& plan, MessageView& view, const DirRecord& record) {
  FilterDecision decision;
  decision.verdict = evaluate(plan, view, record, &decision);
  return decision;
}

}  // namespace torvin
