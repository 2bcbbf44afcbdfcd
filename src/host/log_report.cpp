/*
 * Gathers parsed run log lines into one LogFigures and writes the figures as a text report or a
 * JSON object. LogFigures::add() does not test the selection itself, so takes() has to be asked
 * before it; the selection in ReportOptions is only printed. The ranking, percentile and period
 * functions read the figures without changing them, and report_text() and report_json() use them,
 * so both come after the last line is added. The text passes the log's strings through shown() and
 * cut() to keep its columns, while the JSON hands them whole to json_string().
 */
#include "host/log_report.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <tuple>

#include "common/append_mark.h"
#include "host/command_line.h"
#include "host/dump_format.h"

namespace torvin::host {
namespace {

constexpr int64_t kDaySeconds = 86400;
// The field comments in the header call these lists "the five slowest" and "the earliest ten", so
// a change here needs one there.
constexpr size_t kSlowest = 5;
constexpr size_t kUndeletedShown = 10;
constexpr size_t kWidth = 79;  // the longest line: an 80-column terminal does not wrap it

// Rounds down, also before 1970, where plain division would round towards zero: -1 gives (-1 -
// 86399) / 86400 = -1, the day 1969-12-31, and not day 0.
int64_t day_of(int64_t seconds) { return (seconds >= 0 ? seconds : seconds - (kDaySeconds - 1)) / kDaySeconds; }

// Monday is 0; 1970-01-01 was a Thursday.
int64_t weekday_of(int64_t day) { return ((day + 3) % 7 + 7) % 7; }

std::chrono::year_month_day date_of(int64_t day) {
  return std::chrono::year_month_day{std::chrono::sys_days(std::chrono::days(day))};
}

// "2026-12-24", from the time's text.
std::string day_text(int64_t day) { return format_log_time(day * kDaySeconds).substr(0, 10); }

// Works without the locale, so bytes outside A to Z, those from 0x80 up included, compare as they
// are.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// `text` for the terminal: a control byte as ".", a byte from 0x80 up as
// "?", so that the report is plain ASCII.
std::string shown(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Plain char may be signed, and a byte such as 0xE9 would then be negative and miss the test
    // for 0x80.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80)
      c = '?';
    else if (u < 0x20 || u == 0x7F)
      c = '.';
  }
  return out;
}

// shown(`text`) in at most `width` columns, a longer one cut with "...".
std::string cut(std::string_view text, size_t width) {
  std::string out = shown(text);
  // The dots count within the width: in 12 columns a text of 20 keeps 9 characters and "...". A
  // cut text fits only in widths of 3 or more.
  if (out.size() > width) out = out.substr(0, width > 3 ? width - 3 : 0) + "...";
  return out;
}

std::string number(int64_t value) { return std::to_string(value); }

// A sender in at most `width` columns; a run that read no sender has "-".
std::string sender_cell(std::string_view sender, size_t width) { return sender.empty() ? "-" : cut(sender, width); }

// `value` right-aligned in `width` columns.
std::string right(const std::string& value, size_t width) {
  // A value that is too wide is kept whole, so a large number shifts its row but loses no digits.
  // The test also keeps the subtraction from wrapping below zero.
  return value.size() >= width ? value : std::string(width - value.size(), ' ') + value;
}

// `value` left-aligned in `width` columns.
std::string left(const std::string& value, size_t width) {
  return value.size() >= width ? value : value + std::string(width - value.size(), ' ');
}

// "12.3 %" of `part` in `whole`, to one decimal.
std::string share(int64_t part, int64_t whole) {
  if (whole == 0) return "0.0 %";
  // Counts in tenths of a percent and adds half of the whole to round to the nearest: 2 of 3 gives
  // (2000 + 1) / 3 = 667, so "66.7 %". Each share is rounded alone, so a column of them can add up
  // to 99.9 or 100.1.
  const int64_t tenths = (part * 1000 + whole / 2) / whole;
  return number(tenths / 10) + "." + number(tenths % 10) + " %";
}

// "1 run" or "2 runs".
std::string counted(int64_t count, const std::string& one, const std::string& many) {
  return number(count) + " " + (count == 1 ? one : many);
}

void heading(std::string& out, const std::string& title) {
  out += "\n" + title + "\n" + std::string(title.size(), '-') + "\n";
}

// What the sysop should know of a recovery's outcome, in 51 columns.
std::string recovery_advice(std::string_view word) {
  // 51 is what files_section() leaves for this text: 79 less 10 for the count, 14 for the word and
  // two gaps of 2. Nothing cuts a longer one.
  const struct {
    Recovery recovery;
    const char* advice;
  } kAdvice[] = {
      {Recovery::kTakeBack, "a killed run's bytes were cut off the import file"},
      {Recovery::kNothingLeft, "the import file was emptied or replaced"},
      {Recovery::kOtherBytes, "left: other bytes stood at the dead run's start"},
      {Recovery::kInterleaved, "left: another program wrote inside the answer"},
      {Recovery::kAppendedAfter, "a half answer stays before another program's bytes"},
      {Recovery::kWholeMessage, "left: a whole message; the user may get it twice"},
  };
  for (const auto& a : kAdvice)
    if (recovery_word(a.recovery) == word) return a.advice;
  return "an outcome of a later version: see torvin(1)";
}

// The recoveries that left a dead run's bytes in the import file.
int64_t bytes_left(const LogFigures& f) {
  // Counts by exclusion: only the two outcomes that leave nothing behind are skipped, so a word
  // this program does not know counts as bytes left.
  int64_t left_in = 0;
  for (const auto& [word, count] : f.recoveries)
    if (word != recovery_word(Recovery::kTakeBack) && word != recovery_word(Recovery::kNothingLeft)) left_in += count;
  return left_in;
}

// "FILE: #ERRNO" split; the error 0 when the text does not end so.
UndeletedFile undeleted_file(int64_t time, std::string_view text) {
  UndeletedFile file{time, std::string(text), 0};
  // The last ": #" is taken, since the name can hold one too: "A: #1: #13" gives the file "A: #1"
  // and the error 13.
  const size_t at = text.rfind(": #");
  if (at == std::string_view::npos) return file;
  int error = 0;
  const std::string_view digits = text.substr(at + 3);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), error);
  // The number has to fill the rest of the text. Without digits, with other characters after them
  // or with a value too large for int, the whole text stays as the file and the error stays 0.
  if (ec != std::errc() || end != digits.data() + digits.size()) return file;
  file.file = text.substr(0, at);
  file.error = error;
  return file;
}

std::string error_reason(int error) { return error == 0 ? "no reason given" : error_words(error); }

// The order of the slowest list: longer runs first, then the earlier one, then by sender. The ms
// change sides between the two ties, which turns only that comparison round.
bool slower(const SlowRun& a, const SlowRun& b) {
  return std::tie(b.ms, a.time, a.sender) < std::tie(a.ms, b.time, b.sender);
}

}  // namespace

bool ReportSelection::takes(const LogLine& line) const {
  // Both bounds are inclusive, which is why parse_report_time() gives the last second of a day for
  // an end.
  if (since && line.time < *since) return false;
  if (until && line.time > *until) return false;
  // The whole sender has to match, not a part of it. When one is selected, runs that read no
  // sender are left out, as the lengths differ.
  return sender.empty() || same_ignoring_case(line.sender, sender);
}

std::string error_group(std::string_view error, std::string_view request) {
  std::string group;
  // find() matches an empty text at every position, and the loop below, which moves on by the
  // request's length, would never end.
  if (request.empty()) return std::string(error);
  size_t at = 0;
  // Matches are replaced from left to right without overlap. With the request "R7", "cannot open
  // R7: #2" becomes "cannot open <request>: #2", the same group as that error for a request "R8".
  for (size_t found; (found = error.find(request, at)) != std::string_view::npos; at = found + request.size()) {
    group.append(error.substr(at, found - at));
    group += "<request>";
  }
  group.append(error.substr(at));
  return group;
}

void LogFigures::add(const LogLine& line) {
  // The default 0 is no real time, so the first run sets both ends. These tests have to come
  // before runs is raised.
  if (runs == 0 || line.time < first) first = line.time;
  if (runs == 0 || line.time > last) last = line.time;
  ++runs;
  // The index in answers is the position in kAnswerOrder, not the enumerator's value; both reports
  // read it the same way.
  for (size_t i = 0; i < kAnswerOrder.size(); ++i)
    if (kAnswerOrder[i] == line.answer) ++answers[i];
  lines_sent += line.lines;
  const int64_t day = day_of(line.time);
  ++runs_per_day[day];
  // The seconds into the day, 0 to 86399, give the hour 0 to 23. This needs day_of() to round
  // down: for the time -1 it is -1 + 86400 = 86399, hour 23.
  ++runs_per_hour[static_cast<size_t>((line.time - day * kDaySeconds) / 3600)];

  // A run that read no sender is no sender's.
  if (!line.sender.empty()) {
    // The key is the text as it stands, so two spellings that differ only in case are two senders
    // here, though takes() treats them as one.
    auto sender = senders.find(std::string_view(line.sender));
    if (sender == senders.end()) sender = senders.emplace(line.sender, SenderFigures{}).first;
    SenderFigures& s = sender->second;
    ++s.runs;
    s.lines += line.lines;
    s.saves += line.saved ? 1 : 0;
    s.deletes += line.deleted ? 1 : 0;
  }

  if (line.status == 1) {
    ++failures;
    // A line without a request has nothing to replace, so its error text is the group's key
    // unchanged.
    const std::string key = error_group(line.error, line.has_request ? line.request : "");
    auto group = failure_groups.find(std::string_view(key));
    if (group == failure_groups.end()) {
      FailureGroup first_run;
      // A new group starts with its own run's time, since the default 0 would win the min() below
      // and stay as the first time.
      first_run.first = first_run.last = line.time;
      group = failure_groups.emplace(key, std::move(first_run)).first;
    }
    FailureGroup& g = group->second;
    ++g.count;
    g.first = std::min(g.first, line.time);
    // Equal times must pass: a new group's last is already this line's time, and its request still
    // has to be stored. Of runs in the same second, the one added last gives the request.
    if (line.time >= g.last) {
      g.last = line.time;
      g.last_has_request = line.has_request;
      g.last_request = line.request;
    }
  }
  if (!line.recovery.empty()) {
    auto recovery = recoveries.find(std::string_view(line.recovery));
    if (recovery == recoveries.end()) recovery = recoveries.emplace(line.recovery, 0).first;
    ++recovery->second;
  }
  if (line.interleaved) {
    if (interleaved == 0 || line.time > interleaved_last) interleaved_last = line.time;
    ++interleaved;
  }
  if (!line.undeleted.empty()) {
    ++undeleted;
    // The list is sorted by time, so its back is the latest. Once it is full only a strictly
    // earlier line gets in, and the text is split and copied just for lines that do.
    const bool earlier = first_undeleted.size() < kUndeletedShown || line.time < first_undeleted.back().time;
    if (earlier) {
      const UndeletedFile file = undeleted_file(line.time, line.undeleted);
      // upper_bound() puts a file after those of the same second, so equal times stay in the order
      // they were added.
      first_undeleted.insert(
          std::upper_bound(first_undeleted.begin(), first_undeleted.end(), file,
                           [](const UndeletedFile& a, const UndeletedFile& b) { return a.time < b.time; }),
          file);
      if (first_undeleted.size() > kUndeletedShown) first_undeleted.pop_back();
    }
  }

  // Short runs have a counter per millisecond and long ones a map entry, so one very long run does
  // not stretch the table: it has at most kDenseMs entries.
  if (line.ms < kDenseMs) {
    const auto ms = static_cast<size_t>(line.ms);
    if (ms >= runs_per_ms.size()) runs_per_ms.resize(ms + 1);
    ++runs_per_ms[ms];
  } else {
    ++long_runs_per_ms[line.ms];
  }
  // A cheap test first, so that sender and title are copied only for a candidate. Equal ms pass
  // it, since slower() then decides by time and sender.
  if (slowest.size() < kSlowest || line.ms >= slowest.back().ms) {
    SlowRun run{line.ms, line.time, line.sender, line.title, line.lines};
    if (slowest.size() < kSlowest || slower(run, slowest.back())) {
      // std::move() only makes a reference; the run is moved inside insert(), after upper_bound()
      // has compared it.
      slowest.insert(std::upper_bound(slowest.begin(), slowest.end(), run, slower), std::move(run));
      if (slowest.size() > kSlowest) slowest.pop_back();
    }
  }
}

void LogFigures::add_not_understood(std::string_view file, int64_t number) {
  // Such a line is counted here alone and enters neither runs nor a share. The first is the first
  // one passed in, whatever its file or number.
  if (not_understood++ == 0) {
    first_not_understood_file = file;
    first_not_understood_line = number;
  }
}

std::optional<int64_t> run_time_percentile(const LogFigures& figures, int percent) {
  if (figures.runs == 0) return std::nullopt;
  // The rank: ceil(percent/100 * runs), at least 1.
  const int64_t rank = std::max<int64_t>(1, (figures.runs * percent + 99) / 100);
  // Counts are added up from the shortest time until they reach the rank. Seven runs at 50 percent
  // have the rank (350 + 99) / 100 = 4, so the fourth shortest time is the median.
  int64_t below = 0;
  for (size_t ms = 0; ms < figures.runs_per_ms.size(); ++ms) {
    below += figures.runs_per_ms[ms];
    if (below >= rank) return static_cast<int64_t>(ms);
  }
  // The map goes on where the table ends: its keys are kDenseMs or more, in ascending order.
  for (const auto& [ms, count] : figures.long_runs_per_ms) {
    below += count;
    if (below >= rank) return ms;
  }
  // Reached only for a percent above 100: add() puts every run in one of the two counts, and up to
  // 100 the rank is at most runs.
  return std::nullopt;
}

std::vector<std::pair<std::string, SenderFigures>> busiest_senders(const LogFigures& figures, size_t top) {
  std::vector<std::pair<std::string, SenderFigures>> all(figures.senders.begin(), figures.senders.end());
  const auto busier = [](const auto& a, const auto& b) {
    return a.second.runs != b.second.runs ? a.second.runs > b.second.runs : a.first < b.first;
  };
  // partial_sort() needs its middle within the vector, so a larger `top` is brought down to the
  // number of senders.
  top = std::min(top, all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(top), all.end(), busier);
  all.resize(top);
  return all;
}

std::vector<std::pair<std::string, FailureGroup>> failure_groups(const LogFigures& figures) {
  std::vector<std::pair<std::string, FailureGroup>> all(figures.failure_groups.begin(), figures.failure_groups.end());
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    // The counts change sides to put the largest first, while time and text ascend. The text is
    // unique to a group and settles the last ties, so the order never depends on the hash map's.
    return std::tie(b.second.count, a.second.first, a.first) < std::tie(a.second.count, b.second.first, b.first);
  });
  return all;
}

PeriodUnit period_unit(const LogFigures& figures) {
  const int64_t first = day_of(figures.first);
  const int64_t last = day_of(figures.last);
  // A difference of 30 is 31 days with both ends counted.
  if (last - first < 31) return PeriodUnit::kDay;
  // Both days go back to their Monday, which counts the calendar weeks touched. Day 0, a Thursday,
  // and day 31, a Sunday, go back to -3 and 25, so there are 28 / 7 + 1 = 5 weeks.
  const int64_t weeks = (last - weekday_of(last) - (first - weekday_of(first))) / 7 + 1;
  return weeks <= 26 ? PeriodUnit::kWeek : PeriodUnit::kMonth;
}

std::vector<PeriodRow> runs_by_period(const LogFigures& figures, PeriodUnit unit) {
  std::vector<PeriodRow> rows;
  if (figures.runs == 0) return rows;
  static constexpr const char* kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  // The first day of the row that holds `day`.
  const auto row_start = [unit](int64_t day) {
    if (unit == PeriodUnit::kDay) return day;
    if (unit == PeriodUnit::kWeek) return day - weekday_of(day);
    const std::chrono::year_month_day date = date_of(day);
    return int64_t{std::chrono::sys_days(date.year() / date.month() / 1).time_since_epoch().count()};
  };
  // The first day of the row after the one that starts on `start`.
  const auto next_start = [unit](int64_t start) {
    if (unit == PeriodUnit::kDay) return start + 1;
    if (unit == PeriodUnit::kWeek) return start + 7;
    const std::chrono::year_month_day date = date_of(start);
    // Adding a month to a year_month carries December over into January of the next year.
    const std::chrono::year_month next = date.year() / date.month() + std::chrono::months(1);
    return int64_t{std::chrono::sys_days(next / 1).time_since_epoch().count()};
  };
  const int64_t last = day_of(figures.last);
  // One pass over the map serves all rows: rows and days both ascend, and the first row starts on
  // or before the first day, so no day is passed over.
  auto day = figures.runs_per_day.begin();
  for (int64_t start = row_start(day_of(figures.first)); start <= last; start = next_start(start)) {
    PeriodRow row{start, day_text(start), 0};
    if (unit == PeriodUnit::kDay) row.label += std::string(" ") + kWeekdays[weekday_of(start)];
    if (unit == PeriodUnit::kWeek) row.label += " week";
    if (unit == PeriodUnit::kMonth) row.label.resize(7);
    const int64_t end = next_start(start);
    // A row without runs takes nothing here and keeps its 0, but is still added, so that a gap
    // shows in the report.
    for (; day != figures.runs_per_day.end() && day->first < end; ++day) row.runs += day->second;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<int64_t> parse_report_time(std::string_view text, bool end_of_day) {
  // The length alone picks the form, and parse_log_time() then judges the characters. With
  // end_of_day, "2026-12-24" becomes 23:59:59 of that day.
  if (text.size() == 10) {
    const std::optional<int64_t> day = parse_log_time(std::string(text) + "T00:00:00Z");
    if (!day) return std::nullopt;
    return end_of_day ? *day + kDaySeconds - 1 : *day;
  }
  // The first 16 characters reach to the minute and are completed with second 0, also when
  // end_of_day is set.
  if (text.size() == 17 && text.back() == 'Z') return parse_log_time(std::string(text.substr(0, 16)) + ":00Z");
  if (text.size() == 20) return parse_log_time(text);
  return std::nullopt;
}

namespace {

// The words of a selection: "since 2026-12-01T00:00:00Z, sender Q1ABC".
std::string selection_words(const ReportSelection& s) {
  std::string words;
  const auto add = [&words](const std::string& part) { words += (words.empty() ? "" : ", ") + part; };
  if (s.since) add("since " + format_log_time(*s.since));
  if (s.until) add("until " + format_log_time(*s.until));
  if (!s.sender.empty()) add("sender " + cut(s.sender, 20));
  return words;
}

// The lines of the summary's "Look at:", one thing each.
std::vector<std::string> look_at(const LogFigures& f) {
  // An entry is made only for a count above 0, so an empty list is what lets summary() write
  // "nothing".
  std::vector<std::string> items;
  if (const int64_t left_in = bytes_left(f); left_in > 0)
    items.push_back(counted(left_in, "recovery", "recoveries") + " that left a dead run's bytes in the import file");
  if (f.interleaved > 0)
    items.push_back(counted(f.interleaved, "run", "runs") + " that met another program's bytes between " +
                    (f.interleaved == 1 ? "its" : "their") + " writes");
  if (f.undeleted > 0)
    items.push_back(counted(f.undeleted, "request file", "request files") + " answered but not deleted");
  if (f.not_understood > 0)
    items.push_back(counted(f.not_understood, "line", "lines") + " not understood (the first: " +
                    cut(f.first_not_understood_file, 24) + " line " + number(f.first_not_understood_line) + ")");
  return items;
}

void summary(std::string& out, const LogFigures& f, const ReportOptions& options) {
  out += "TORVIN run log report\n";
  if (options.selection.any()) out += "Selected: " + selection_words(options.selection) + "\n";
  if (f.runs == 0) {
    out += "Runs:     0\n";
    // A report without runs tells its cause: no log at all, a selection that took nothing, or a
    // log without a run so far.
    if (options.log == LogState::kMissing)
      out += "No run log: torvin writes one only when TORVIN/torvin.log exists;\n\"torvin-host init --log " +
             cut(options.dir, 40) + "\" makes it.\n";
    else if (options.selection.any())
      out += "No runs in the selection.\n";
    else
      out += "No runs yet.\n";
  } else {
    out += "Period:   " + format_log_time(f.first) + " to " + format_log_time(f.last) + "\n";
    out += "Runs:     " + number(f.runs) + " from " +
           counted(static_cast<int64_t>(f.senders.size()), "sender", "senders") + ", " + number(f.lines_sent) +
           " listing lines sent\n";
    out += "Failed:   " + number(f.failures) + " (" + share(f.failures, f.runs) + ")";
    if (f.failures == 0) {
      out += "\n";
    } else {
      const auto groups = failure_groups(f);
      out += ", " + counted(static_cast<int64_t>(groups.size()), "kind", "kinds") + "; the most frequent:\n";
      for (size_t i = 0; i < groups.size() && i < 3; ++i) {
        // With a count of up to 10 digits the head takes 10 + 2 + 6 + 20 + 2 = 40 columns, which
        // leaves 39 for the error text.
        const std::string head =
            right(number(groups[i].second.count), 10) + "  since " + format_log_time(groups[i].second.first) + "  ";
        out += head + cut(groups[i].first, kWidth - head.size()) + "\n";
      }
    }
    out += "Busiest senders:\n";
    for (const auto& [sender, s] : busiest_senders(f, 5))
      out += right(number(s.runs), 10) + "  " + sender_cell(sender, kWidth - 12) + "\n";
  }
  const std::vector<std::string> items = look_at(f);
  // Lines not understood are counted even when there is no run, so they are named then too;
  // "nothing" is written only when there were runs.
  if (f.runs > 0 || !items.empty()) {
    for (size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "Look at:  " : "          ") + items[i] + "\n";
    if (items.empty()) out += "Look at:  nothing\n";
  }
}

void runs_section(std::string& out, const LogFigures& f) {
  heading(out, "Runs");
  out += "First run      " + format_log_time(f.first) + "\n";
  out += "Last run       " + format_log_time(f.last) + "\n";
  out += "Runs           " + number(f.runs) + "\n";
  out += "Failed         " + number(f.failures) + " (" + share(f.failures, f.runs) + "), with status 1\n";
}

void answers_section(std::string& out, const LogFigures& f) {
  heading(out, "Answers");
  for (size_t i = 0; i < kAnswerOrder.size(); ++i)
    out += left(answer_word(kAnswerOrder[i]), 15) + right(number(f.answers[i]), 10) +
           right(share(f.answers[i], f.runs), 9) + "\n";
  out += "Listing lines sent: " + number(f.lines_sent) + "\n";
}

void period_section(std::string& out, const LogFigures& f) {
  const PeriodUnit unit = period_unit(f);
  heading(out, unit == PeriodUnit::kDay    ? "Runs per day (UTC)"
               : unit == PeriodUnit::kWeek ? "Runs per week, from Monday (UTC)"
                                           : "Runs per month (UTC)");
  const std::vector<PeriodRow> rows = runs_by_period(f, unit);
  int64_t most = 0;
  for (const PeriodRow& row : rows) most = std::max(most, row.runs);
  constexpr size_t kBar = kWidth - 15 - 10 - 2;
  for (const PeriodRow& row : rows) {
    // The largest row fills the 79 - 15 - 10 - 2 = 52 columns. Rounding up gives every row with
    // runs at least one "#": 1 run against 1000 is (52 + 999) / 1000 = 1.
    const auto bar =
        most == 0 ? size_t{0} : static_cast<size_t>((row.runs * static_cast<int64_t>(kBar) + most - 1) / most);
    // A row without runs has no bar, so the gap before it is taken off again and the line does not
    // end in blanks.
    std::string line = left(row.label, 15) + right(number(row.runs), 10) + "  " + std::string(bar, '#');
    while (line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
}

void hour_section(std::string& out, const LogFigures& f) {
  heading(out, "Runs per hour of the day (UTC)");
  constexpr int64_t kHeight = 8;
  const int64_t most = *std::max_element(f.runs_per_hour.begin(), f.runs_per_hour.end());
  // The chart is appended line by line, so it is drawn from the top level down; an hour has a mark
  // on each level up to its height.
  for (int64_t level = kHeight; level >= 1; --level) {
    std::string line = level == kHeight ? right(number(most), 5) + " |" : "      |";
    for (const int64_t runs : f.runs_per_hour) {
      // Rounds up as well, so an hour with any run shows on the lowest level: with 100 as the
      // most, 1 run is (8 + 99) / 100 = 1 and 50 runs are 4.
      const int64_t height = most == 0 ? 0 : (runs * kHeight + most - 1) / most;
      line += height >= level ? " ##" : "   ";
    }
    while (line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  // 24 hours of 3 columns make 72, which with the 7 of the axis fills kWidth. The labels below use
  // the same 3 columns.
  out += "      +" + std::string(72, '-') + "\n";
  std::string labels = "       ";
  for (int hour = 0; hour < 24; ++hour) {
    // A blank, two digits and the closing zero byte fill the 4 bytes exactly.
    char label[4];
    (void)std::snprintf(label, sizeof label, " %02d", hour);
    labels += label;
  }
  out += labels + "\n";
  // Both searches give the first of equal hours, so the earliest is named; an hour without runs
  // can be the quietest.
  const auto busiest = std::max_element(f.runs_per_hour.begin(), f.runs_per_hour.end());
  const auto quietest = std::min_element(f.runs_per_hour.begin(), f.runs_per_hour.end());
  // The strings from counted() live until the snprintf() statement ends, so their c_str() is still
  // valid while it reads them.
  char words[160];
  (void)std::snprintf(words, sizeof words, "The busiest hour %02d:00 with %s, the quietest %02d:00 with %s.\n",
                      static_cast<int>(busiest - f.runs_per_hour.begin()), counted(*busiest, "run", "runs").c_str(),
                      static_cast<int>(quietest - f.runs_per_hour.begin()), counted(*quietest, "run", "runs").c_str());
  out += words;
}

void senders_section(std::string& out, const LogFigures& f, size_t top) {
  const auto busiest = busiest_senders(f, top);
  heading(out, "Busiest senders (" + number(static_cast<int64_t>(busiest.size())) + " of " +
                   number(static_cast<int64_t>(f.senders.size())) + ")");
  out += "sender            runs       lines   saves  deletes\n";
  for (const auto& [sender, s] : busiest)
    out += left(sender_cell(sender, 12), 12) + right(number(s.runs), 10) + right(number(s.lines), 12) +
           right(number(s.saves), 8) + right(number(s.deletes), 9) + "\n";
}

void failures_section(std::string& out, const LogFigures& f) {
  const auto groups = failure_groups(f);
  heading(out, "Failures by error line (" + counted(static_cast<int64_t>(groups.size()), "kind", "kinds") + ")");
  if (groups.empty()) {
    out += "none\n";
    return;
  }
  out += "     count  first seen            last seen\n";
  for (const auto& [error, g] : groups) {
    out += right(number(g.count), 10) + "  " + format_log_time(g.first) + "  " + format_log_time(g.last) + "\n";
    out += "            " + (error.empty() ? std::string("(no error line)") : cut(error, kWidth - 12)) + "\n";
    // The indent and the words take 36 columns, which leaves 43 for the request.
    out += "            the last run's request: " +
           (g.last_has_request ? cut(g.last_request, kWidth - 36) : std::string("not named (an older line)")) + "\n";
  }
}

void files_section(std::string& out, const LogFigures& f) {
  heading(out, "Recoveries of killed runs");
  if (f.recoveries.empty()) out += "none\n";
  for (const auto& [word, count] : f.recoveries)
    out += right(number(count), 10) + "  " + left(cut(word, 14), 14) + "  " + recovery_advice(word) + "\n";

  heading(out, "Other programs' bytes between a run's writes");
  if (f.interleaved == 0) {
    out += "none\n";
  } else {
    out += right(number(f.interleaved), 10) + "  " + (f.interleaved == 1 ? "run" : "runs") + ", the last at " +
           format_log_time(f.interleaved_last) + ": a program appends\n";
    out += "            to the import file without its lock (see torvin(1))\n";
  }

  heading(out, "Request files answered but not deleted");
  if (f.undeleted == 0) {
    out += "none\n";
    return;
  }
  // The count covers all such runs, while the list below it holds at most kUndeletedShown of them.
  out += right(number(f.undeleted), 10) + "  still there unless the host put them away; else answered again\n";
  for (const UndeletedFile& file : f.first_undeleted) {
    const std::string head = "            " + format_log_time(file.time) + "  ";
    const std::string reason = error_reason(file.error);
    // The file and its reason on one line when they fit, else the reason
    // on a line of its own.
    const std::string name = shown(file.file);
    out += head;
    // The 2 is for ": ". After a head of 12 + 20 + 2 = 34 columns, name and reason may have 43
    // together.
    if (head.size() + name.size() + 2 + reason.size() <= kWidth) {
      out.append(name).append(": ").append(reason);
    } else {
      // One column is kept for the ":" after the name; the reason's own line is indented by 14.
      out.append(cut(name, kWidth - head.size() - 1)).append(":\n              ");
      out.append(cut(reason, kWidth - 14));
    }
    out += '\n';
  }
}

void times_section(std::string& out, const LogFigures& f) {
  heading(out, "Run times");
  int64_t longest = 0;
  if (!f.slowest.empty()) longest = f.slowest.front().ms;
  const auto row = [&out](const char* what, int64_t ms) { out += left(what, 16) + right(number(ms), 12) + " ms\n"; };
  // The percentiles are read without a test for nothing, so this section needs at least one run.
  row("median", *run_time_percentile(f, 50));
  row("90th percentile", *run_time_percentile(f, 90));
  row("99th percentile", *run_time_percentile(f, 99));
  row("longest", longest);
  out += "The slowest:\n";
  out += "time                  sender      title           lines         ms\n";
  for (const SlowRun& run : f.slowest)
    out += format_log_time(run.time) + "  " + left(sender_cell(run.sender, 10), 10) + "  " +
           left(cut(run.title, 12), 12) + right(number(run.lines), 9) + right(number(run.ms), 11) + "\n";
}

// One value as JSON: a number, or null for nothing.
std::string json_number(std::optional<int64_t> value) { return value ? number(*value) : "null"; }

std::string json_time(int64_t seconds) { return json_string(format_log_time(seconds)); }

}  // namespace

std::string report_text(const LogFigures& f, const ReportOptions& options) {
  std::string out;
  summary(out, f, options);
  // The sections below rely on there being runs, times_section() above all. The summary has
  // already named any lines not understood.
  if (f.runs == 0) return out;
  runs_section(out, f);
  answers_section(out, f);
  period_section(out, f);
  hour_section(out, f);
  senders_section(out, f, options.top);
  failures_section(out, f);
  files_section(out, f);
  times_section(out, f);
  if (f.not_understood > 0) {
    heading(out, "Lines not understood");
    out += counted(f.not_understood, "line", "lines") + ", the first at " + cut(f.first_not_understood_file, 40) +
           " line " + number(f.first_not_understood_line) + "\n";
  }
  return out;
}

std::string report_json(const LogFigures& f, const ReportOptions& options) {
  const bool any = f.runs > 0;
  std::string out = "{";
  const ReportSelection& s = options.selection;
  out += "\"selection\":{\"since\":" + (s.since ? json_time(*s.since) : "null") +
         ",\"until\":" + (s.until ? json_time(*s.until) : "null") +
         ",\"sender\":" + (s.sender.empty() ? "null" : json_string(s.sender)) + "}";
  out += ",\"log\":\"" + std::string(options.log == LogState::kMissing ? "missing" : "read") + "\"";
  out += ",\"first\":" + (any ? json_time(f.first) : "null") + ",\"last\":" + (any ? json_time(f.last) : "null");
  out += ",\"runs\":" + number(f.runs) + ",\"failures\":" + number(f.failures);
  out += ",\"answers\":{";
  // The answer words go in without json_string(), so they must hold no character that JSON
  // escapes.
  for (size_t i = 0; i < kAnswerOrder.size(); ++i)
    out += (i == 0 ? "\"" : ",\"") + std::string(answer_word(kAnswerOrder[i])) + "\":" + number(f.answers[i]);
  out += "},\"lines_sent\":" + number(f.lines_sent);

  // Without runs first and last hold no times. The unit is then just "day", and runs_by_period()
  // gives no rows.
  const PeriodUnit unit = any ? period_unit(f) : PeriodUnit::kDay;
  out += ",\"runs_by_period\":{\"unit\":\"";
  out += unit == PeriodUnit::kDay ? "day" : unit == PeriodUnit::kWeek ? "week" : "month";
  out += "\",\"rows\":[";
  bool first_row = true;
  for (const PeriodRow& row : runs_by_period(f, unit)) {
    // first_row puts the comma before each row but the first, and is set back before each later
    // list. The std::string is needed because two plain literals cannot be joined with +.
    out += (first_row ? "" : ",") + std::string("{\"from\":\"") + day_text(row.first_day) +
           "\",\"runs\":" + number(row.runs) + "}";
    first_row = false;
  }
  out += "]},\"runs_per_hour\":[";
  for (size_t hour = 0; hour < 24; ++hour) out += (hour == 0 ? "" : ",") + number(f.runs_per_hour[hour]);
  out += "]";

  out += ",\"senders\":" + number(static_cast<int64_t>(f.senders.size())) + ",\"busiest_senders\":[";
  first_row = true;
  for (const auto& [sender, v] : busiest_senders(f, options.top)) {
    out += (first_row ? "" : ",") + std::string("{\"sender\":") + json_string(sender) + ",\"runs\":" + number(v.runs) +
           ",\"lines\":" + number(v.lines) + ",\"saves\":" + number(v.saves) + ",\"deletes\":" + number(v.deletes) +
           "}";
    first_row = false;
  }
  out += "],\"failure_groups\":[";
  first_row = true;
  for (const auto& [error, g] : failure_groups(f)) {
    out += (first_row ? "" : ",") + std::string("{\"error\":") + json_string(error) + ",\"count\":" + number(g.count) +
           ",\"first\":" + json_time(g.first) + ",\"last\":" + json_time(g.last) +
           ",\"last_request\":" + (g.last_has_request ? json_string(g.last_request) : "null") + "}";
    first_row = false;
  }
  out += "],\"recoveries\":{";
  first_row = true;
  for (const auto& [word, count] : f.recoveries) {
    out += (first_row ? "" : ",") + json_string(word) + ":" + number(count);
    first_row = false;
  }
  out += "},\"interleaved\":{\"runs\":" + number(f.interleaved) +
         ",\"last\":" + (f.interleaved > 0 ? json_time(f.interleaved_last) : "null") + "}";
  out += ",\"undeleted\":{\"count\":" + number(f.undeleted) + ",\"first\":[";
  first_row = true;
  for (const UndeletedFile& file : f.first_undeleted) {
    out += (first_row ? "" : ",") + std::string("{\"time\":") + json_time(file.time) +
           ",\"file\":" + json_string(file.file) + ",\"errno\":" + number(file.error) + "}";
    first_row = false;
  }
  out += "]}";
  // Without runs these values are null. slowest.front() is read only when there are runs, as add()
  // always puts the first run in that list.
  out += ",\"run_times\":{\"median_ms\":" + json_number(run_time_percentile(f, 50)) +
         ",\"p90_ms\":" + json_number(run_time_percentile(f, 90)) +
         ",\"p99_ms\":" + json_number(run_time_percentile(f, 99)) +
         ",\"longest_ms\":" + json_number(any ? std::optional<int64_t>(f.slowest.front().ms) : std::nullopt) +
         ",\"slowest\":[";
  first_row = true;
  for (const SlowRun& run : f.slowest) {
    out += (first_row ? "" : ",") + std::string("{\"time\":") + json_time(run.time) +
           ",\"sender\":" + json_string(run.sender) + ",\"title\":" + json_string(run.title) +
           ",\"lines\":" + number(run.lines) + ",\"ms\":" + number(run.ms) + "}";
    first_row = false;
  }
  out += "]},\"not_understood\":{\"lines\":" + number(f.not_understood) + ",\"first\":";
  out += f.not_understood > 0 ? "{\"file\":" + json_string(f.first_not_understood_file) +
                                    ",\"line\":" + number(f.first_not_understood_line) + "}"
                              : std::string("null");
  out += "}}\n";
  return out;
}

}  // namespace torvin::host
