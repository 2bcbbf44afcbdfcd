#include "filter/filter_eval.h"

#include <algorithm>
#include <cstring>

#include "common/word_bytes.h"
#include "filter/filter_compile.h"

namespace torvin {
namespace {

// Copies the text of a record field of at least `width` bytes that has 8
// bytes of record from its start, cut to `room` characters (6 or less),
// and its NUL into the 7 bytes at `out`, the rest of them 0. Returns the
// text's length. The word stays in a register: storing it whole and
// reading it back in parts would stall.
uint8_t copy_short(char* out, const unsigned char* field, size_t width, size_t room) {
  const uint64_t w = load_word(field);
  const size_t n = std::min({first_marked(zero_bytes(w)), width, room});
  const uint64_t text = first_bytes(w, n);
  std::memcpy(out, &text, 7);
  return static_cast<uint8_t>(n);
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

void MessageView::fill(const DirRecord& record, ViewFields fields) {
  const unsigned char* r = record.bytes();
  auto wanted = [fields](ViewField which) { return (fields & view_field_bit(which)) != 0; };
  // The copies read whole words: every field below has at least 8 bytes of
  // record from its start.
  static_assert(sizeof to == 7 && sizeof via == 7 && sizeof from == 7);
  if (wanted(ViewField::to))
    length[static_cast<int>(ViewField::to)] = copy_short(to, r + dirmes::kTo, dirmes::kToWidth, 6);
  if (wanted(ViewField::via))
    length[static_cast<int>(ViewField::via)] = copy_short(via, r + dirmes::kVia, dirmes::kViaWidth, 6);
  if (wanted(ViewField::from))
    length[static_cast<int>(ViewField::from)] = copy_short(from, r + dirmes::kFrom, dirmes::kFromWidth, 6);
  if (wanted(ViewField::bid)) {
    // Two words: the 13 bytes of the field and 3 of the title.
    const uint64_t w0 = load_word(r + dirmes::kBid);
    const uint64_t w1 = load_word(r + dirmes::kBid + 8);
    const uint64_t z0 = zero_bytes(w0);
    const size_t n = std::min(z0 != 0 ? first_marked(z0) : 8 + first_marked(zero_bytes(w1)), sizeof bid - 1);
    const uint64_t t0 = first_bytes(w0, n), t1 = first_bytes(w1, n > 8 ? n - 8 : 0);
    std::memcpy(bid, &t0, 8);
    std::memcpy(bid + 8, &t1, sizeof bid - 8);
    length[static_cast<int>(ViewField::bid)] = static_cast<uint8_t>(n);
  }
  if (wanted(ViewField::attributes)) attributes = static_cast<char>(record.attributes());
  if (wanted(ViewField::origin)) origin = static_cast<char>(record.origin());
  if (wanted(ViewField::title)) {
    // Eight words cover the 61 bytes of the title and 3 bytes of the next
    // fields, all inside the record; the NUL then cuts the copy.
    size_t n = dirmes::kTitleWidth;
    for (size_t i = 0; i < 64; i += 8) {
      const uint64_t w = load_word(r + dirmes::kTitle + i);
      const uint64_t up = upper_word(w);
      std::memcpy(title + i, &up, 8);
      const uint64_t zeros = zero_bytes(w);
      if (zeros != 0) {
        n = std::min(n, i + first_marked(zeros));
        break;
      }
    }
    title[n] = '\0';
    length[static_cast<int>(ViewField::title)] = static_cast<uint8_t>(n);
  }
}

int match_bits(const char* field, const char* argument) {
  return static_cast<unsigned char>(*field) & static_cast<unsigned char>(*argument);
}

int match_empty(const char* field, const char* /*argument*/) { return *field == '\0' ? 1 : 0; }

namespace {

// The one evaluation behind filter_accepts and filter_decide; `decision`
// is filled only when it is given.
int16_t evaluate(const FilterSet& filters, MessageView& view, const DirRecord& record, FilterDecision* decision) {
  if (filters.lines.empty()) return 1;
  view.fill(record, filters.fields);
  const FilterStep* step = filters.steps.data();
  const FilterStep* const end = step + filters.steps.size();
  while (step != end) {
    const unsigned l = step->line;
    const FilterLine& line = filters.lines[l];
    const int16_t verdict = line.front().sense;  // 1 for a "+" line, 0 for "-"
    int matched = -1;                            // the condition that matched
    for (; step != end && step->line == l; ++step) {
      // An exception counts only after a condition matched, a condition
      // only until one did; the tests are pure, so the others are skipped.
      const bool exception = step->exception;
      if ((matched >= 0) != exception) continue;
      bool hit;
      if (step->compiled) {
        const size_t n = view.length[step->field];
        if (n < step->min_length || n > step->max_length) continue;
        hit = line[step->entry].pattern.matches(view.text(static_cast<ViewField>(step->field)));
      } else {
        const FilterEntry& entry = line[step->entry];
        hit = entry.predicate(view.field(entry.field), entry.argument.c_str()) != 0;
      }
      if (!hit) continue;
      if (exception) {
        if (decision)
          *decision = {static_cast<int16_t>(verdict == 0 ? 1 : 0), static_cast<int>(l), matched,
                       static_cast<int>(step->entry)};
        return verdict == 0 ? 1 : 0;
      }
      matched = step->entry;
    }
    if (matched >= 0) {
      if (decision) *decision = {verdict, static_cast<int>(l), matched, -1};
      return verdict;
    }
  }
  return 1;
}

}  // namespace

int16_t filter_accepts(const FilterSet& filters, MessageView& view, const DirRecord& record) {
  return evaluate(filters, view, record, nullptr);
}

FilterDecision filter_decide(const FilterSet& filters, MessageView& view, const DirRecord& record) {
  FilterDecision decision;
  decision.verdict = evaluate(filters, view, record, &decision);
  return decision;
}

}  // namespace torvin
