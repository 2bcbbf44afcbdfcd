/*
 * Turns the text of one filter line into a list of entries and appends it to the filter set. A
 * single pass over the tokens carries two pieces of state: the sense for the next entry, and
 * whether the next token is the pattern of the entry added last. The entries gather in a local
 * list that joins the set only at the end, so a refused or dropped line leaves the set as it was.
 */
#include "filter/filter_compile.h"

#include <cstring>
#include <new>

#include "common/ascii.h"
#include "common/line_reader.h"
#include "filter/filter_section.h"
#include "filter/wildcard.h"

namespace torvin {

// The empty name ends the search in find_keyword, so a new row must stand before the closing one.
const FilterKeyword filter_keywords[] = {
    {">", EntryKind::pattern, ViewField::to},     {"@", EntryKind::pattern, ViewField::via},
    {"<", EntryKind::pattern, ViewField::from},   {"s", EntryKind::pattern, ViewField::title},
    {"$", EntryKind::pattern, ViewField::bid},    {"7p", EntryKind::flag, ViewField::attributes},
    {"loc", EntryKind::local, ViewField::origin}, {"", EntryKind::local, ViewField::to},
};

namespace {

constexpr char kSeparators[] = " \t\n";

const FilterKeyword* find_keyword(const char* token) {
  for (const FilterKeyword* k = filter_keywords; k->name[0] != '\0'; ++k)
    if (equals_ignoring_case(k->name, token)) return k;
  return nullptr;
}

}  // namespace

int16_t compile_filter_line(FilterSet& filters, char* line) {
  const int number = filters.count() + 1;  // "filter #" in the messages
  int16_t sense = line[0] == '-' ? kSenseReject : kSenseAccept;

  char* rest = nullptr;
  strtok_r(line, kSeparators, &rest);  // the sign token, whatever it holds
  FilterLine entries;
  bool token_seen = false;
  bool pattern_expected = false;
  for (char* token; (token = strtok_r(nullptr, kSeparators, &rest)) != nullptr;) {
    token_seen = true;
    if (pattern_expected) {
      // Whatever comes here is the pattern, also "!" or a keyword.
      try {
        std::string pattern(token);
        to_upper_ascii(pattern);
        FilterEntry& entry = entries.back();
        entry.pattern = CompiledPattern(pattern.c_str());
        entry.argument = std::move(pattern);
      } catch (const std::bad_alloc&) {
        raise_filter_error("OOPS-ERROR: Out of memory (malloc)\n");
      }
      pattern_expected = false;
      // A pattern entry is counted once its pattern has arrived, so a line that ends at its 64th
      // keyword, a pattern one, is dropped and raises no error.
      if (entries.size() == kTooManyLineEntries)
        raise_filter_error("Too many fields in filter #%d. (%d max.)\n", number, static_cast<int>(kTooManyLineEntries));
      continue;
    }
    if (std::strcmp(token, "!") == 0) {
      // Refusing "!" before the first entry keeps that entry's sense equal to the sign, which
      // FilterPlan takes as the line's verdict.
      if (entries.empty()) raise_filter_error("Syntax error in filter #%d. Didn't expect a '!'\n", number);
      sense = kSenseException;
      continue;
    }
    const FilterKeyword* keyword = find_keyword(token);
    if (keyword == nullptr)
      raise_filter_error("Invalid cmd in filter #%d, field #%d: %s\n", number, static_cast<int>(entries.size()) + 1,
                         token);
    if (entries.empty()) filter_alloc(entries, kTooManyLineEntries);
    entries.push_back(FilterEntry{keyword, sense, {}, {}});
    if (keyword->kind == EntryKind::pattern) {
      pattern_expected = true;
      continue;
    }
    if (entries.size() == kTooManyLineEntries)
      raise_filter_error("Too many fields on one line. (%d max.)\n", static_cast<int>(kTooManyLineEntries));
  }

  if (!token_seen)
    raise_filter_error("Syntax error in filter #%d. Actions need (space separated) arguments.\n", number);
  // The whole line goes, complete fields too: "+ 7p >" adds nothing.
  if (pattern_expected) return -1;  // the last keyword lacks its pattern
  filter_realloc(entries);
  try {
    filters.lines.push_back(std::move(entries));
  } catch (const std::bad_alloc&) {
    raise_filter_error("OOPS-ERROR: Out of memory (malloc)\n");
  }
  return 0;
}

}  // namespace torvin
