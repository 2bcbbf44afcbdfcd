#include "filter/filter_section.h"

#include <cstdarg>
#include <cstdio>

#include "common/ascii.h"
#include "common/line_reader.h"
#include "common/printable.h"

namespace torvin {
namespace {

// One row of the command table: a command sets a flag, or takes a number
// of at least `minimum` for its setting.
struct FilterCommand {
  const char* name;  // empty in the closing row
  bool RequestOptions::*flag;
  int16_t RequestOptions::*setting;
  int16_t minimum;
};

constexpr FilterCommand filter_commands[] = {
    {"delete", &RequestOptions::remove, nullptr, 0},     {"linelen", nullptr, &RequestOptions::linelen, kFixedColumns},
    {"maxlines", nullptr, &RequestOptions::maxlines, 0}, {"save", &RequestOptions::save, nullptr, 0},
    {"show", &RequestOptions::show, nullptr, 0},         {"", nullptr, nullptr, 0},
};

// A line of nothing but white space (or nothing at all before a NUL).
bool is_blank(const char* text) {
  for (; *text != '\0'; ++text)
    if (!is_space(*text)) return false;
  return true;
}

// The number at the start of a word: an optional sign, then digits up to
// the first other character; 0 when no digit comes first. The word has at
// most 9 characters, so the value fits in 32 bits.
int32_t leading_number(const char* word) {
  bool negative = false;
  if (*word == '+' || *word == '-') negative = (*word++ == '-');
  int32_t value = 0;
  for (; *word >= '0' && *word <= '9'; ++word) value = value * 10 + (*word - '0');
  return negative ? -value : value;
}

}  // namespace

namespace {

std::string format_filter_error(const char* format, va_list args) {
  char text[512];
  const int length = std::vsnprintf(text, sizeof text, format, args);
  std::string message(text, length < 0 ? 0 : std::min<size_t>(static_cast<size_t>(length), sizeof text - 1));
  if (message.size() > kMaxFilterErrorLength) {
    // Keep the line ended, so the reply stays well formed.
    message.resize(kMaxFilterErrorLength - 1);
    message += '\n';
  }
  // The text quotes the user's own words, which go back to the user in the
  // reply: no byte of them may end or break its line.
  for (size_t i = 0; i + 1 < message.size(); ++i) message[i] = printable(message[i]);
  return message;
}

}  // namespace

std::string filter_error_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_filter_error(format, args);
  va_end(args);
  return text;
}

void raise_filter_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_filter_error(format, args);
  va_end(args);
  throw FilterError(std::move(text));
}

void apply_command(RequestOptions& options, const char* line) {
  char word[10] = {};
  char argument[10] = {};
  const int words = std::sscanf(line, "%9s %9s", word, argument);
  if (words < 1) return;  // no word at all; blank lines never get here

  const FilterCommand* command = filter_commands;
  while (command->name[0] != '\0' && !equals_ignoring_case(command->name, word)) ++command;
  if (command->name[0] == '\0') raise_filter_error("Invalid command: %s\n", word);

  if (command->flag != nullptr) {
    options.*command->flag = true;
    return;
  }
  if (words < 2) raise_filter_error("`%s' requires an argument.\n", word);
  // The setting is 16 bits wide: larger numbers wrap around.
  const auto value = static_cast<int16_t>(leading_number(argument));
  if (value < command->minimum)
    raise_filter_error("Minimum value for argument of `%s' is %d.\n", word, command->minimum);
  options.*command->setting = value;
}

int16_t parse_filter_section(FilterRun& run, const Stream& stream) {
  bool inside = false;
  run.section_found = false;
  run.kept_lines.clear();
  try {
    FilterSet& filters = run.filters;
    if (filters.lines.capacity() == 0) filter_alloc(filters.lines, kTooManyFilterLines);

    LineBuffer line(LineEnds::crlf);
    while (line.read(stream)) {
      if (line.is_empty_line()) continue;
      if (line.equals("/EX\n")) break;
      if (line.starts_with("-----")) {
        if (inside) break;
        inside = run.section_found = true;
        continue;
      }
      if (!inside) continue;
      // Before the filter line's compiling cuts its text into tokens.
      if (!line.equals_ignoring_case("SAVE\n") && !line.equals_ignoring_case("SHOW\n")) run.kept_lines += line.bytes();
      if (is_blank(line.c_str())) continue;
      const char first = line.c_str()[0];
      if (first == '+' || first == '-') {
        if (compile_filter_line(filters, line.data()) != 0) continue;  // dropped
        if (filters.count() == kTooManyFilterLines)
          raise_filter_error("Too many filter lines. (%d max.)\n", kTooManyFilterLines);
        continue;
      }
      apply_command(run.options, line.c_str());
    }
    if (filters.count() > 0) filter_realloc(filters.lines);
    return filters.count();
  } catch (const FilterError& error) {
    run.error_text = error.text();
    return -1;
  }
}

}  // namespace torvin
