/*
 * Turns one run-log line into a LogLine and converts between calendar times and seconds since
 * 1970. parse_log_line walks the text with one position: it cuts a key at the next equals sign,
 * lets read_value unquote the value and move the position past it, stores the value by key and
 * sets a bit when the field is a required one. Times go through parse_log_time and numbers through
 * read_number, and the first value that fails ends the parse. format_log_time goes the other way
 * for times.
 */
#include "host/log_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

namespace torvin::host {
namespace {

// An answer word that matches none of these makes parse_log_line refuse the whole line.
constexpr std::array kAnswers = {RunLogEntry::Answer::kListing, RunLogEntry::Answer::kHelp,
                                 RunLogEntry::Answer::kRequestError, RunLogEntry::Answer::kFilterError,
                                 RunLogEntry::Answer::kNone};

// The whole of `text` as a decimal number (an optional "-" first).
bool read_number(std::string_view text, int64_t& out) {
  if (text.empty()) return false;
  // from_chars stops without an error at the "x" of "1x"; comparing where it stopped with the end
  // of the text is what refuses that. A number too large for 64 bits is an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// `count` digits of `text` from `at`, or -1.
int digits(std::string_view text, size_t at, size_t count) {
  // No bounds are checked here: the caller makes sure that the text reaches to at + count. A sign
  // is no digit, so "+026" gives -1.
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Reads the value that starts at `at` into `value`, unquoted; `at` ends
// after it, on the blank that follows or at the end. A quoted value is
// written into `scratch`, and `value` views it.
bool read_value(std::string_view text, size_t& at, std::string_view& value, std::string& scratch) {
  if (at < text.size() && text[at] == '"') {
    scratch.clear();
    for (size_t i = at + 1; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') {
        at = i + 1;
        if (at < text.size() && text[at] != ' ') return false;
        // The view points into scratch and holds until the next quoted value is read, so the
        // caller copies it before that.
        value = scratch;
        return true;
      }
      if (c == '\\') {
        if (++i == text.size()) return false;
        c = text[i];
      }
      scratch += c;
    }
    return false;  // the quote does not end
  }
  // Without a further blank, find gives npos, which min brings down to the end of the text. An
  // empty value is not refused here.
  const size_t end = std::min(text.find(' ', at), text.size());
  value = text.substr(at, end - at);
  at = end;
  return true;
}

}  // namespace

std::optional<int64_t> parse_log_time(std::string_view text) {
  if (text.starts_with('@')) {
    int64_t seconds = 0;
    if (!read_number(text.substr(1), seconds)) return std::nullopt;
    return seconds;
  }
  // The length is tested first, so that the fixed positions lie inside the text.
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != 'Z')
    return std::nullopt;
  const int year = digits(text, 0, 4);
  const int month = digits(text, 5, 2);
  const int day = digits(text, 8, 2);
  const int hour = digits(text, 11, 2);
  const int minute = digits(text, 14, 2);
  const int second = digits(text, 17, 2);
  // The tests below zero catch the -1 of digits. Month and day ranges are left to date.ok(), which
  // knows the month lengths; a second of 60 is taken and counts as the next minute's first.
  if (year < 0 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 60)
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  const int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  return days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
}

std::string format_log_time(int64_t seconds) {
  // Division rounds toward zero, so negative seconds are shifted to round down: -1 becomes -86400
  // / 86400, day -1, which leaves 86399 seconds in the day, 23:59:59.
  const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const int64_t in_day = seconds - days * 86400;
  // The days of 0000-01-01 and 9999-12-31 from 1970-01-01.
  if (days < -719528 || days > 2932896) {
    // Built by appending: g++ 12 at -O2 sees an overlap in "@" +
    // to_string() that is not there.
    std::string text(1, '@');
    text += std::to_string(seconds);
    return text;
  }
  const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days))};
  const int year = static_cast<int>(date.year());
  char text[21];
  // The value must lie in 0 to 99; the range check above keeps the year within four digits, so
  // both its halves fit.
  const auto two = [&text](size_t at, int64_t value) {
    text[at] = static_cast<char>('0' + value / 10);
    text[at + 1] = static_cast<char>('0' + value % 10);
  };
  two(0, year / 100);
  two(2, year % 100);
  text[4] = '-';
  two(5, static_cast<unsigned>(date.month()));
  text[7] = '-';
  two(8, static_cast<unsigned>(date.day()));
  text[10] = 'T';
  two(11, in_day / 3600);
  text[13] = ':';
  two(14, in_day / 60 % 60);
  text[16] = ':';
  two(17, in_day % 60);
  text[19] = 'Z';
  text[20] = '\0';
  return text;
}

bool parse_log_line(std::string_view text, LogLine& out) {
  // The caller may reuse one LogLine, so a field this line lacks must not keep its earlier value.
  out.time = 0;
  out.has_request = false;
  out.request.clear();
  out.sender.clear();
  out.title.clear();
  out.answer = RunLogEntry::Answer::kNone;
  out.lines = 0;
  out.saved = out.deleted = out.shown = out.interleaved = false;
  out.recovery.clear();
  out.undeleted.clear();
  out.status = 0;
  out.error.clear();
  out.ms = 0;
  // The fields every version writes, one bit each.
  enum : unsigned { kTime = 1, kSender = 2, kTitle = 4, kAnswer = 8, kStatus = 16, kMs = 32, kAll = 63 };
  unsigned seen = 0;
  std::string scratch;
  size_t at = 0;
  while (at < text.size()) {
    const size_t equals = text.find('=', at);
    if (equals == std::string_view::npos) return false;
    const std::string_view key = text.substr(at, equals - at);
    // A word without an equals sign runs into the next key and brings a blank with it, as does a
    // second blank between fields.
    if (key.empty() || key.find(' ') != std::string_view::npos) return false;
    at = equals + 1;
    std::string_view value;
    if (!read_value(text, at, value, scratch)) return false;
    if (at < text.size()) ++at;  // the blank between two fields
    if (key == "time") {
      const std::optional<int64_t> time = parse_log_time(value);
      if (!time) return false;
      out.time = *time;
      seen |= kTime;
    } else if (key == "request") {
      out.request = value;
      out.has_request = true;
    } else if (key == "sender") {
      out.sender = value;
      seen |= kSender;
    } else if (key == "title") {
      out.title = value;
      seen |= kTitle;
    } else if (key == "answer") {
      bool known = false;
      for (const RunLogEntry::Answer answer : kAnswers) {
        if (value == answer_word(answer)) {
          out.answer = answer;
          known = true;
        }
      }
      if (!known) return false;
      seen |= kAnswer;
    } else if (key == "lines") {
      if (!read_number(value, out.lines)) return false;
    } else if (key == "saved") {
      out.saved = value == "yes";
    } else if (key == "deleted") {
      out.deleted = value == "yes";
    } else if (key == "shown") {
      out.shown = value == "yes";
    } else if (key == "interleaved") {
      out.interleaved = value == "yes";
    } else if (key == "recovery") {
      out.recovery = value;
    } else if (key == "undeleted") {
      out.undeleted = value;
    } else if (key == "status") {
      if (!read_number(value, out.status)) return false;
      seen |= kStatus;
    } else if (key == "error") {
      out.error = value;
    } else if (key == "ms") {
      if (!read_number(value, out.ms) || out.ms < 0) return false;
      seen |= kMs;
    }
    // Any other key is a field of a later version: passed over.
  }
  // A repeated key sets the same bit again and its last value stands; a line cut short before ms
  // leaves that bit clear.
  return seen == kAll;
}

}  // namespace torvin::host
