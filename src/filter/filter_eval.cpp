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

int16_t filter_accepts(const FilterSet& filters, MessageView& view, const DirRecord& record) {
  if (filters.lines.empty()) return 1;
  view.fill(record);
  for (const FilterLine& line : filters.lines) {
    const int16_t verdict = line.front().sense;  // 1 for a "+" line, 0 for "-"
    bool matched = false;
    for (const FilterEntry& entry : line) {
      const bool exception = entry.sense == kSenseException;
      if (matched && !exception) continue;
      if (entry.predicate(view.field(entry.field), entry.argument.c_str()) == 0) continue;
      if (exception) {
        if (matched) return verdict == 0 ? 1 : 0;
        continue;
      }
      matched = true;
    }
    if (matched) return verdict;
  }
  return 1;
}

}  // namespace torvin
