// The words of "torvin-host explain": a verdict and its reasons.
#pragma once

#include <string>

#include "common/dir_record.h"
#include "filter/filter_compile.h"
#include "filter/filter_eval.h"
#include "listing/listing.h"

namespace torvin::host {

struct Explanation {
  std::string sender;
  std::string filter_name;                 // where the filter came from; empty: none
  Visibility seen = Visibility::bulletin;  // the record before any filter
  FilterDecision decision;                 // filter_decide's answer for the record
  std::string listing_line;                // the record's listing line, with "\n"
};

// The text of a filter line as compiled: its sign, then each field as
// keyword and pattern (in capitals), "!" before the exceptions.
std::string filter_line_text(const FilterLine& line);

// One entry as "keyword pattern".
std::string entry_text(const FilterEntry& entry);

// What the entry tested, in words: "the addressee ALL". `view` holds the
// message as the filter saw it.
std::string tested_field(const FilterEntry& entry, const MessageView& view);

// The whole answer, lines ended by "\n":
//   message N: TYPE from FROM to TO @VIA: TITLE
//   filter: NAME                      (or "filter: none")
//   for CALL: listed | not listed
//   because: ...
//   (further reasons, and the listing line of a listed message)
std::string explain(const DirRecord& record, const FilterSet& filters, const MessageView& view, const Explanation& e);

}  // namespace torvin::host
