/*
 * Builds the answer of "explain" from two separate judgments: visibility() looks at the record and
 * the sender, filter_decide() at the filter lines. explain() takes both first and then lets
 * visibility win; the filter decision counts only for a message that visibility leaves open. The
 * helpers turn compiled filter entries back into words, picked by the indices in the decision.
 */
#include "host/explanation.h"

#include "common/printable.h"
#include "common/request_options.h"
#include "filter/filter_compile.h"
#include "filter/filter_eval.h"
#include "listing/listing.h"

namespace torvin::host {
namespace {

// One entry as "keyword pattern".
std::string entry_text(const FilterEntry& entry) {
  // An entry may have no keyword; it shows as "?" rather than following a null pointer.
  const FilterKeyword* k = entry.keyword;
  if (k == nullptr) return "?";
  std::string text = k->name;
  // Other kinds of entry show as the bare keyword, without their argument.
  if (k->kind == EntryKind::pattern) {
    text += ' ';
    text += entry.argument;
  }
  return text;
}

// The text of a filter line as compiled: its sign, then each field as
// keyword and pattern (in capitals), "!" before the exceptions.
std::string filter_line_text(const FilterLine& line) {
  // Guards the front() below, which is undefined on an empty line.
  if (line.empty()) return "";
  // The first entry's sense gives the sign for the whole line.
  std::string text = line.front().sense == kSenseReject ? "-" : "+";
  bool exceptions = false;
  for (const FilterEntry& entry : line) {
    // The flag puts "!" before the first exception only. A condition "K A" with exceptions "L B"
    // and "M C" reads "+ K A ! L B M C".
    if (entry.sense == kSenseException && !exceptions) {
      text += " !";
      exceptions = true;
    }
    text += ' ';
    text += entry_text(entry);
  }
  return text;
}

// What the entry tested, in words: "the addressee ALL". `view` holds the
// message as the filter saw it.
std::string tested_field(const FilterEntry& entry, const MessageView& view) {
  std::string value = printable_text(view.field(entry.field()));
  // Without a default case, compilers can warn when a new ViewField is not handled here. The
  // return after the switch covers a value outside the enum.
  switch (entry.field()) {
    case ViewField::to:
      return "the addressee " + value;
    case ViewField::via:
      return "the routing area " + value;
    case ViewField::from:
      return "the sender " + value;
    case ViewField::bid:
      return "the bulletin id " + value;
    case ViewField::title:
      return "the title " + value;
    case ViewField::attributes:
      return "the 7plus flag (the message carries a 7plus file)";
    case ViewField::origin:
      return "the local flag (the message was entered at this BBS)";
  }
  return value;
}

}  // namespace

std::string explain(const DirRecord& record, const std::string& sender, const FilterRun& run,
                    const std::string& filter_name) {
  const FilterSet& filters = run.filters;
  const Visibility seen = visibility(record, sender);
  // tested_field reads this same view further down, so it must be the one handed to filter_decide.
  // The plan is a temporary that ends with the statement; after that the decision's indices are
  // used on filters.lines.
  MessageView view;
  const FilterDecision decision = filter_decide(FilterPlan(filters), view, record);

  std::string t = "message " + std::to_string(record.number()) + ": type " + std::string(1, printable(record.type())) +
                  ", status " + std::string(1, printable(record.status())) + ", from " + printable_text(record.from()) +
                  " to " + printable_text(record.to());
  if (!record.via().empty()) t += " @" + printable_text(record.via());
  t += ", title \"" + printable_text(record.title()) + "\"\n";
  t += "filter: " + (filter_name.empty() ? std::string("none") : filter_name) + "\n";

  const std::string listed = "for " + sender + ": listed\n";
  const std::string skipped = "for " + sender + ": not listed\n";
  const std::string type(1, printable(record.type()));

  // Comes before the filter is considered: returning here keeps a filter line that would accept
  // the message out of the answer.
  if (seen == Visibility::killed || seen == Visibility::archived) {
    t += skipped;
    t += std::string("because: it is ") + (seen == Visibility::killed ? "killed" : "archived") + " (status " +
         std::string(1, printable(record.status())) + "); killed and archived messages are never listed\n";
    return t;
  }
  if (seen == Visibility::others) {
    t += skipped;
    t += "because: it is a personal message (type " + type + ") neither from nor to " + sender +
         "; such a message is listed only for its sender and its addressee\n";
    return t;
  }
  // The filter decision is ignored here. A message the sender wrote to himself is worded as "to",
  // because the addressee is compared first.
  if (seen == Visibility::own) {
    t += listed;
    t += "because: it is a message of type " + type + " " + (record.to() == sender ? "to " : "from ") + sender +
         "; such a message is listed for its sender and its addressee, whatever the filter says\n";
  } else if (decision.line < 0) {
    // A negative line index means that no filter line decided, so it must not be used as an index.
    // The two reasons tell an empty filter from one that did not match.
    t += listed;
    t += filters.lines.empty() ? "because: it is a bulletin and there are no filter lines; every bulletin is "
                                 "listed\n"
                               : "because: it is a bulletin and no filter line matches it; a bulletin that no "
                                 "line matches is listed\n";
  } else {
    const FilterLine& line = filters.lines[static_cast<size_t>(decision.line)];
    t += decision.verdict ? listed : skipped;
    t += "because: filter line " + std::to_string(decision.line + 1) + " decides: " + filter_line_text(line) + "\n";
    const FilterEntry& condition = line[static_cast<size_t>(decision.condition)];
    t += "  its condition \"" + entry_text(condition) + "\" matches " + tested_field(condition, view) + "\n";
    // A negative index means that no exception applied. decision.verdict already includes the
    // exception's effect, so nothing is inverted here.
    if (decision.exception >= 0) {
      const FilterEntry& exception = line[static_cast<size_t>(decision.exception)];
      t += "  its exception \"" + entry_text(exception) + "\" matches " + tested_field(exception, view) +
           ", which turns the line's verdict round\n";
    }
  }
  // Hidden messages have returned above, so this leaves the sender's own messages and those the
  // filter lets through. An own message needs the first test, since its filter verdict may be
  // false.
  if (seen == Visibility::own || decision.verdict) {
    LocalDates dates;
    char line[kMaxListingLine];
    // The formatter fills the buffer before std::string copies it, and its result tells where the
    // text stops. The width passed on is what the fixed columns leave of the user's line length.
    t += "it is listed as:\n" + std::string(line, format_listing_line(line, record, run.options.linelen - kFixedColumns,
                                                                      dates.format(record.date())));
  }
  return t;
}

}  // namespace torvin::host
