// The words of "torvin-host explain": a verdict and its reasons.
#pragma once

#include <string>

#include "common/dir_record.h"
#include "filter/filter_section.h"

namespace torvin::host {

// Whether and why the server lists `record` for `sender` under the filter
// of `run` (as parse_filter_section or load_saved_filter left it; its
// filter error, if any, is not looked at), which came from `filter_name`
// (empty: none). The whole answer, lines ended by "\n":
//   message N: type T, status S, from FROM to TO @VIA, title "TITLE"
//                                     (" @VIA" only when the record has one)
//   filter: NAME                      (or "filter: none")
//   for CALL: listed                  (or "for CALL: not listed")
//   because: ...
//     its condition "..." matches ... (for a filter line that decides, and
//     its exception "..." matches ... the exception that turned it round)
//   it is listed as:                  (for a listed message, and then its
//   LISTING LINE                      listing line)
std::string explain(const DirRecord& record, const std::string& sender, const FilterRun& run,
                    const std::string& filter_name);

}  // namespace torvin::host
