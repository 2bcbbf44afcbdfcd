/*
 * Splits a command's arguments into options and operands by its table of rules, and reads numbers
 * and dates strictly. Whatever does not fit, down to the last character, is thrown as a UsageError
 * whose message repeats the input or names the option. How many operands a command takes is left
 * to the command itself.
 */
#include "host/command_line.h"

#include <charconv>
#include <cstring>
#include <ctime>

namespace torvin::host {

std::string error_words(int error) {
  return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}

// The fallback is for an option that was not given; one given with an empty value returns the
// empty string.
std::string ParsedArgs::value(std::string_view name, const std::string& fallback) const {
  const auto it = options.find(name);
  return it == options.end() ? fallback : it->second;
}

ParsedArgs parse_args(std::span<const std::string> args, std::span<const OptionRule> rules) {
  ParsedArgs parsed;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" counts as an operand, and so does anything after "--". A word such as "-5" is
    // refused as an unknown option unless "--" comes before it.
    if (options_end || arg.size() < 2 || !arg.starts_with("--")) {
      if (!options_end && arg.size() > 1 && arg[0] == '-') throw UsageError("unknown option " + arg);
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    std::string name = arg.substr(2);
    std::string value;
    bool inline_value = false;
    // Cut at the first "=", so "--name=a=b" gives the value "a=b".
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      inline_value = true;
    }
    const OptionRule* rule = nullptr;
    for (const OptionRule& r : rules)
      if (r.name == name) rule = &r;
    if (rule == nullptr) throw UsageError("unknown option --" + name);
    if (parsed.has(name)) throw UsageError("option --" + name + " given twice");
    if (rule->takes_value && !inline_value) {
      if (i + 1 == args.size()) throw UsageError("option --" + name + " needs a value");
      // The next argument is taken whatever it looks like, even when it starts with "--"; the
      // increment keeps the loop from reading it again.
      value = args[++i];
    } else if (!rule->takes_value && inline_value) {
      throw UsageError("option --" + name + " takes no value");
    }
    parsed.options.emplace(name, value);
  }
  return parsed;
}

int32_t parse_int32(std::string_view text, std::string_view what) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so "12a" is caught by ptr, and a number
  // beyond 32 bits by ec. Leading spaces and a "+" are refused too.
  if (text.empty() || ec != std::errc() || ptr != end)
    throw UsageError(std::string(what) + " must be a whole number of 32 bits, not \"" + std::string(text) + "\"");
  return value;
}

namespace {

// Reads exactly `width` digits at `pos`; -1 when they are not there.
int digits(std::string_view text, size_t pos, size_t width) {
  if (pos + width > text.size()) return -1;
  int value = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

int32_t parse_date(std::string_view text, std::string_view what) {
  auto bad = [&] {
    return UsageError(std::string(what) + " must be YYYY-MM-DD, \"YYYY-MM-DD HH:MM\" (UTC) or @SECONDS, not \"" +
                      std::string(text) + "\"");
  };
  // The inner error is replaced, so that the message names all the accepted forms and not just a
  // whole number.
  if (text.starts_with("@")) {
    try {
      return parse_int32(text.substr(1), what);
    } catch (const UsageError&) {
      throw bad();
    }
  }
  const int year = digits(text, 0, 4);
  const int month = digits(text, 5, 2);
  const int day = digits(text, 8, 2);
  // The order matters: a day of at least 1 proves that the text has 10 characters, so text[4] and
  // text[7] exist when they are read.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || text[4] != '-' || text[7] != '-') throw bad();
  int hour = 0;
  int minute = 0;
  if (text.size() != 10) {
    hour = digits(text, 11, 2);
    minute = digits(text, 14, 2);
    // The length is tested before the separators are read, and anything between or beyond 10 and
    // 16 characters is refused.
    if (text.size() != 16 || (text[10] != ' ' && text[10] != 'T') || text[13] != ':' || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59)
      throw bad();
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // timegm reads the fields as UTC, so the result does not depend on the time zone of the machine.
  const int64_t seconds = ::timegm(&tm);
  // timegm() folds 31 April into 1 May: such a day does not exist.
  if (tm.tm_mday != day || seconds < INT32_MIN || seconds > INT32_MAX) throw bad();
  return static_cast<int32_t>(seconds);
}

}  // namespace torvin::host
