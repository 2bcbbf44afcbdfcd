// Fuzzes the run log's reader and the report made of what it reads: the
// input is a log, one line per "\n".
//
// A line that reads is taken into the figures; the report of any log, as
// text, keeps every line to 79 columns of printable ASCII and holds a
// summary of at most 24 lines before its first empty line, and its JSON
// is one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/log_line.h"
#include "host/log_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view log(reinterpret_cast<const char*>(data), size);
  torvin::host::LogFigures figures;
  torvin::host::LogLine line;
  int64_t number = 0;
  while (!log.empty()) {
    const size_t end = std::min(log.find('\n'), log.size());
    ++number;
    if (torvin::host::parse_log_line(log.substr(0, end), line))
      figures.add(line);
    else
      figures.add_not_understood("fuzz.log", number);
    log.remove_prefix(std::min(end + 1, log.size()));
  }
  const torvin::host::ReportOptions options;
  const std::string text = torvin::host::report_text(figures, options);
  size_t columns = 0;
  size_t lines = 0;
  size_t summary = 0;
  for (const char c : text) {
    if (c == '\n') {
      if (columns == 0 && summary == 0) summary = lines;
      ++lines;
      columns = 0;
      continue;
    }
    if (c < 0x20 || c >= 0x7F || ++columns > 79) std::abort();
  }
  if (text.empty() || text.back() != '\n' || (summary == 0 ? lines : summary) > 24) std::abort();
  const std::string json = torvin::host::report_json(figures, options);
  if (json.find('\n') != json.size() - 1) std::abort();
  return 0;
}
