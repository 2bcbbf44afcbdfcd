// Fuzzes the filter section reader and the evaluation: the input is read
// as a saved filter, and whatever it compiled is run against a few
// bulletins. Any section must give a count or a filter error, never a
// crash or a read past a buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filter/filter_eval.h"
#include "filter/filter_section.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.empty()) return 0;
  const torvin::Stream stream(fmemopen(text.data(), text.size(), "r"), "TORVIN/Q1ABC.flt");
  if (!stream) return 0;
  torvin::FilterRun run;
  const int16_t count = torvin::parse_filter_section(run, stream);

  if (count == -1) {
    const std::string& e = run.error_text;
    if (e.empty() || e.size() > torvin::kMaxFilterErrorLength || e.back() != '\n') std::abort();
    return 0;
  }
  if (count != run.filters.count() || count > 499 || !run.error_text.empty()) std::abort();
  if (run.options.linelen < 46 || run.options.maxlines < 0) std::abort();

  // Records made from the input's own bytes, so the patterns meet texts
  // that look like them.
  torvin::MessageView view;
  unsigned char record[torvin::dirmes::kRecordSize];
  for (size_t start = 0; start < 4; ++start) {
    for (size_t i = 0; i < sizeof record; ++i)
      record[i] = static_cast<unsigned char>(text[(start * 37 + i) % text.size()]);
    const int16_t verdict = torvin::filter_accepts(torvin::FilterPlan(run.filters), view, torvin::DirRecord(record));
    if (verdict != 0 && verdict != 1) std::abort();
  }
  return 0;
}
