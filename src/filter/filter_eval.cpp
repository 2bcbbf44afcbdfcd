#include "filter/filter_eval.h"

#include <algorithm>

#include "common/line_reader.h"
#include "filter/filter_compile.h"

namespace torvin {
namespace {

template <size_t N>
void copy_text(char (&out)[N], std::string_view text) {
  const size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.data(), n, out);
  out[n] = '\0';
}

}  // namespace

void MessageView::fill(const DirRecord& record) {
  copy_text(to, record.to());
  copy_text(via, record.via());
  copy_text(from, record.from());
  copy_text(bid, record.bid());
  attributes = static_cast<char>(record.attributes());
  origin = static_cast<char>(record.origin());
  const std::string_view t = record.title();
  size_t i = 0;
  for (; i < t.size() && i < sizeof title - 1; ++i) title[i] = to_upper_ascii(t[i]);
  title[i] = '\0';
}

const char* MessageView::field(ViewField which) const {
  switch (which) {
    case ViewField::to: return to;
    case ViewField::via: return via;
    case ViewField::from: return from;
    case ViewField::bid: return bid;
    case ViewField::attributes: return &attributes;
    case ViewField::origin: return &origin;
    case ViewField::title: return title;
  }
  return to;
}

int match_bits(const char* field, const char* argument) {
  return static_cast<unsigned char>(*field) & static_cast<unsigned char>(*argument);
}

int match_empty(const char* field, const char* /*argument*/) { return *field == '\0' ? 1 : 0; }

namespace {

// The one evaluation behind filter_accepts and filter_decide; `decision`
// is filled only when it is given.
int16_t evaluate(const FilterSet& filters, MessageView& view, const DirRecord& record,
                 FilterDecision* decision) {
  if (filters.lines.empty()) return 1;
  view.fill(record);
  for (size_t l = 0; l < filters.lines.size(); ++l) {
    const FilterLine& line = filters.lines[l];
    const int16_t verdict = line.front().sense;  // 1 for a "+" line, 0 for "-"
    int matched = -1;                            // the condition that matched
    for (size_t e = 0; e < line.size(); ++e) {
      const FilterEntry& entry = line[e];
      const bool exception = entry.sense == kSenseException;
      if (matched >= 0 && !exception) continue;
      if (entry.predicate(view.field(entry.field), entry.argument.c_str()) == 0) continue;
      if (exception) {
        if (matched < 0) continue;
        if (decision) *decision = {static_cast<int16_t>(verdict == 0 ? 1 : 0), static_cast<int>(l), matched, static_cast<int>(e)};
        return verdict == 0 ? 1 : 0;
      }
      matched = static_cast<int>(e);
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
