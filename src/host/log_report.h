// The figures of "torvin-host report" over the run log's lines, and the
// report made of them: a text of 80 columns in plain ASCII, or one JSON
// object.
//
// The figures are gathered in one pass over the lines, in any order. What
// they keep grows with the number of senders, of distinct error lines and
// of days, and with the longest run's milliseconds (a count per
// millisecond gives the percentiles exactly), never with the number of
// lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/log_line.h"

namespace torvin::host {

// Which runs the report takes.
struct ReportSelection {
  std::optional<int64_t> since;  // the first second taken, UTC
  std::optional<int64_t> until;  // the last second taken
  std::string sender;            // only this sender's runs (ASCII case ignored); empty for all

  bool takes(const LogLine& line) const;
  bool any() const { return since || until || !sender.empty(); }
};

struct SenderFigures {
  int64_t runs = 0;
  int64_t lines = 0;    // listing lines sent to the sender
  int64_t saves = 0;    // filters saved
  int64_t deletes = 0;  // filters deleted
};

// The failures of one error line.
struct FailureGroup {
  int64_t count = 0;
  int64_t first = 0;  // the earliest run's time
  int64_t last = 0;   // the latest run's time
  bool last_has_request = false;
  std::string last_request;  // the latest run's request file
};

struct SlowRun {
  int64_t ms = 0;
  int64_t time = 0;
  std::string sender;
  std::string title;
  int64_t lines = 0;
};

struct UndeletedFile {
  int64_t time = 0;
  std::string file;  // the request file
  int error = 0;     // the errno of its deletion; 0 when the line gives none
};

// Heterogeneous lookup, so that a sender's line finds its entry without a
// copy of its name.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

struct LogFigures {
  int64_t runs = 0;
  int64_t failures = 0;              // runs with status 1
  int64_t first = 0;                 // the earliest run's time; only when runs > 0
  int64_t last = 0;                  // the latest run's time
  std::array<int64_t, 5> answers{};  // by RunLogEntry::Answer, in kAnswerOrder's order
  int64_t lines_sent = 0;
  std::map<int64_t, int64_t> runs_per_day;  // by days since 1970-01-01
  std::array<int64_t, 24> runs_per_hour{};
  std::unordered_map<std::string, SenderFigures, TextHash, std::equal_to<>> senders;        // a run without one in none
  std::unordered_map<std::string, FailureGroup, TextHash, std::equal_to<>> failure_groups;  // by error_group()
  std::map<std::string, int64_t, std::less<>> recoveries;                                   // by the recovery's word
  int64_t interleaved = 0;  // runs that met another program's bytes between their writes
  int64_t interleaved_last = 0;
  int64_t undeleted = 0;
  std::vector<UndeletedFile> first_undeleted;   // the earliest ten
  std::vector<int64_t> runs_per_ms;             // by the run's milliseconds, up to kDenseMs
  std::map<int64_t, int64_t> long_runs_per_ms;  // the rest
  std::vector<SlowRun> slowest;                 // the five slowest, slowest first
  int64_t not_understood = 0;
  std::string first_not_understood_file;
  int64_t first_not_understood_line = 0;

  // Counts `line`, a run the selection takes.
  void add(const LogLine& line);
  // Counts line `number` of `file`, which is no line of the run log.
  void add_not_understood(std::string_view file, int64_t number);
};

// The answers in the order the report lists them.
inline constexpr std::array kAnswerOrder = {RunLogEntry::Answer::kListing, RunLogEntry::Answer::kHelp,
                                            RunLogEntry::Answer::kRequestError, RunLogEntry::Answer::kFilterError,
                                            RunLogEntry::Answer::kNone};

// The milliseconds below which runs are counted in a table; longer runs in
// a map.
inline constexpr int64_t kDenseMs = 100000;

// `error` with every occurrence of `request` (when not empty) written as
// "<request>", so that one fault of many request files is one group.
std::string error_group(std::string_view error, std::string_view request);

// The run time in ms at or below which `percent` of the runs fall, by the
// nearest rank (the smallest time whose runs, with all shorter ones, are
// at least percent/100 of all); nothing without runs.
std::optional<int64_t> run_time_percentile(const LogFigures& figures, int percent);

// The first `top` senders by runs, ties by callsign.
std::vector<std::pair<std::string, SenderFigures>> busiest_senders(const LogFigures& figures, size_t top);

// The failure groups, most frequent first, ties by their first time, then
// by their text.
std::vector<std::pair<std::string, FailureGroup>> failure_groups(const LogFigures& figures);

// The rows of the runs per day, per week or per month.
enum class PeriodUnit { kDay, kWeek, kMonth };
struct PeriodRow {
  int64_t first_day = 0;  // days since 1970-01-01 of the row's first day
  std::string label;      // "2026-12-24 Thu", "2026-12-21 week", "2026-12"
  int64_t runs = 0;
};
// Per day over a period of up to 31 days, per week (from Monday) up to 26
// weeks, per month beyond; every row from the first run's to the last
// run's, those without runs too.
PeriodUnit period_unit(const LogFigures& figures);
std::vector<PeriodRow> runs_by_period(const LogFigures& figures, PeriodUnit unit);

// How the log was found, for the words of a report without runs.
enum class LogState { kRead, kMissing };

struct ReportOptions {
  size_t top = 10;  // the busiest senders listed
  ReportSelection selection;
  LogState log = LogState::kRead;
  std::string dir = ".";  // the host folder, for the words of a missing log
};

// The report as text: a summary of at most 24 lines (the period, runs,
// failures with their three largest groups, the five busiest senders, what
// to look at), then each section. Lines of at most 79 columns, plain ASCII.
std::string report_text(const LogFigures& figures, const ReportOptions& options);

// The same figures as one JSON object, with "\n".
std::string report_json(const LogFigures& figures, const ReportOptions& options);

// "YYYY-MM-DD" (the day from 00:00:00Z), "YYYY-MM-DDTHH:MMZ" or
// "YYYY-MM-DDTHH:MM:SSZ" as seconds since 1970; `end_of_day` makes a day
// its last second (for --until). Nothing for any other text.
std::optional<int64_t> parse_report_time(std::string_view text, bool end_of_day);

}  // namespace torvin::host
