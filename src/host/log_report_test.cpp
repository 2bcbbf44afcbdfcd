/*
 * Pins down the figures that a run log report is made of and the text written from them. Most
 * tests build LogLine values with run_at, add them one at a time to a LogFigures and compare what
 * a query such as run_time_percentile or failure_groups returns; error_group, parse_report_time
 * and ReportSelection are called directly. Lines are often added out of time order, since the
 * results must not depend on it. Several tests join their results into one string, so that order
 * and values are checked together.
 */
#include "host/log_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace torvin::host {
namespace {

using test::ByName;
using test::NamedRow;

// A listing run of `sender` at `time` ("YYYY-MM-DDTHH:MM:SSZ").
LogLine run_at(const std::string& time, const std::string& sender = "Q1ABC", int64_t ms = 1) {
  // Fields not set here keep the defaults of LogLine, so a test changes just what its case is
  // about.
  LogLine line;
  // value() throws for a time that does not parse, so a mistyped time stops the test instead of
  // passing as another moment.
  line.time = parse_log_time(time).value();
  line.sender = sender;
  line.title = "1";
  line.answer = RunLogEntry::Answer::kListing;
  line.lines = 2;
  line.ms = ms;
  return line;
}

// The first text of each row goes to the NamedRow base; error, request and group start at the
// row's second value.
struct GroupCase : NamedRow {
  std::string error;
  std::string request;
  std::string group;
};

// Masking the request's name lets the same fault on different files count as one group. In the
// second row a.txt is also replaced inside a.txt.old. An empty request must leave the line as it
// is, because an empty search text would match everywhere.
const GroupCase kGroupCases[] = {
    {"the request path", "Error opening in/m7.txt: #2", "in/m7.txt", "Error opening <request>: #2"},
    {"every time it stands", "Error renaming a.txt to a.txt.old: #18", "a.txt",
     "Error renaming <request> to <request>.old: #18"},
    {"a fault of another file", "Error opening TORVIN/torvin.dat: #13", "m1.txt",
     "Error opening TORVIN/torvin.dat: #13"},
    {"no request named", "Error opening m1.txt: #2", "", "Error opening m1.txt: #2"},
    {"no error line", "", "m1.txt", ""},
};

class ErrorGroup : public testing::TestWithParam<GroupCase> {};

TEST_P(ErrorGroup, WritesTheRequestFileAsRequest) {
  const GroupCase& c = GetParam();
  EXPECT_EQ(error_group(c.error, c.request), c.group);
}

INSTANTIATE_TEST_SUITE_P(Errors, ErrorGroup, testing::ValuesIn(kGroupCases), ByName());

struct PercentileCase : NamedRow {
  std::vector<int64_t> ms;
  // An empty optional stands for no runs at all, which differs from a real run of 0 ms.
  std::optional<int64_t> p50, p90, p99;
};

// The value at rank k is k itself, so percentiles expected over these lists can be read as ranks.
std::vector<int64_t> one_to(int64_t n) {
  std::vector<int64_t> ms;
  for (int64_t i = 1; i <= n; ++i) ms.push_back(i);
  return ms;
}

// The rank is p * n / 100 rounded up, counted from 1. For 101 runs that gives 50.5, 90.9 and
// 99.99, so ranks 51, 91 and 100. For the five runs with ties it gives 2.5, 4.5 and 4.95, so rank
// 3 holds 3 and rank 5 holds 9.
const PercentileCase kPercentileCases[] = {
    {"no runs", {}, std::nullopt, std::nullopt, std::nullopt},
    {"one run", {7}, 7, 7, 7},
    {"ten runs: the 5th, 9th and 10th", one_to(10), 5, 9, 10},
    {"a hundred runs", one_to(100), 50, 90, 99},
    {"a hundred and one runs: ranks 51, 91 and 100", one_to(101), 51, 91, 100},
    {"ties", {3, 3, 3, 3, 9}, 3, 9, 9},
    {"runs beyond the table", {5, kDenseMs, kDenseMs + 7}, kDenseMs, kDenseMs + 7, kDenseMs + 7},
    {"a run of 0 ms", {0, 0, 1}, 0, 1, 1},
};

class RunTimePercentile : public testing::TestWithParam<PercentileCase> {};

TEST_P(RunTimePercentile, IsTheNearestRank) {
  const PercentileCase& c = GetParam();
  LogFigures figures;
  // The rows list their times in ascending order and are added from the end, so the percentile
  // cannot come from the order of arrival.
  for (size_t i = 0; i < c.ms.size(); ++i)
    figures.add(run_at("2026-12-24T22:58:01Z", "Q1ABC", c.ms[c.ms.size() - 1 - i]));
  EXPECT_EQ(run_time_percentile(figures, 50), c.p50);
  EXPECT_EQ(run_time_percentile(figures, 90), c.p90);
  EXPECT_EQ(run_time_percentile(figures, 99), c.p99);
}

INSTANTIATE_TEST_SUITE_P(Times, RunTimePercentile, testing::ValuesIn(kPercentileCases), ByName());

// Q2B and Q3C have two runs each and the other three have one, so the callsign settles both ties.
// The limit of 4 then cuts off Q9Z, and a limit above the number of senders returns just the five
// there are.
TEST(BusiestSenders, AreByRunsThenByCallsign) {
  LogFigures figures;
  for (const char* sender : {"Q3C", "Q2B", "Q1A", "Q3C", "Q9Z", "Q2B", "Q4D"})
    figures.add(run_at("2026-12-24T22:58:01Z", sender));
  std::string got;
  for (const auto& [sender, s] : busiest_senders(figures, 4)) got += sender + "=" + std::to_string(s.runs) + " ";
  EXPECT_EQ(got, "Q2B=2 Q3C=2 Q1A=1 Q4D=1 ");
  EXPECT_EQ(busiest_senders(figures, 99).size(), 5U);
}

// Groups by count, then by the first time; each knows its first and last
// run and the last run's request file, whatever the lines' order.
TEST(FailureGroups, AreMostFrequentFirstWithTheirFirstAndLastRun) {
  LogFigures figures;
  const auto fail = [&figures](const std::string& time, const std::string& request, const std::string& error) {
    LogLine line = run_at(time);
    line.status = 1;
    line.answer = RunLogEntry::Answer::kNone;
    // An empty request makes a failed run that named no request file.
    line.has_request = !request.empty();
    line.request = request;
    line.error = error;
    figures.add(line);
  };
  // The latest run of the largest group is added first and its earliest second, so neither can be
  // taken from the order of adding. The latest run of the torvin.dat group has no request, so that
  // group must show none, although its earlier run had m4.txt.
  fail("2026-12-24T10:00:00Z", "m2.txt", "Error opening m2.txt: #2");
  fail("2026-12-20T10:00:00Z", "m1.txt", "Error opening m1.txt: #2");
  fail("2026-12-22T10:00:00Z", "m3.txt", "Error opening m3.txt: #2");
  fail("2026-12-21T10:00:00Z", "m4.txt", "Error opening TORVIN/torvin.dat: #13");
  fail("2026-12-23T10:00:00Z", "", "Error opening TORVIN/torvin.dat: #13");
  fail("2026-12-19T10:00:00Z", "m6.txt", "Error writing import.txt: #28");
  std::ostringstream got;
  for (const auto& [error, g] : failure_groups(figures))
    got << g.count << " " << error << " " << format_log_time(g.first) << " " << format_log_time(g.last) << " "
        << (g.last_has_request ? g.last_request : "-") << "\n";
  EXPECT_EQ(got.str(),
            "3 Error opening <request>: #2 2026-12-20T10:00:00Z 2026-12-24T10:00:00Z m2.txt\n"
            "2 Error opening TORVIN/torvin.dat: #13 2026-12-21T10:00:00Z 2026-12-23T10:00:00Z -\n"
            "1 Error writing import.txt: #28 2026-12-19T10:00:00Z 2026-12-19T10:00:00Z m6.txt\n");
  // The total counts runs, not groups: 3 + 2 + 1.
  EXPECT_EQ(figures.failures, 6);
}

TEST(Slowest, AreTheFiveLongestRunsTheEarlierFirstOnATie) {
  LogFigures figures;
  // The seconds fall from 9 to 1, so a higher index is an earlier run. Of the three runs of 9 ms,
  // Q6 is at second 3, Q3 at 6 and Q1 at 8, which gives their order; 8 and 7 ms fill the five
  // places.
  const int64_t ms[] = {4, 9, 1, 9, 7, 2, 9, 3, 8};
  for (int i = 0; i < 9; ++i)
    figures.add(run_at("2026-12-24T22:58:0" + std::to_string(9 - i) + "Z", "Q" + std::to_string(i), ms[i]));
  std::string got;
  for (const SlowRun& run : figures.slowest) got += run.sender + ":" + std::to_string(run.ms) + " ";
  EXPECT_EQ(got, "Q6:9 Q3:9 Q1:9 Q8:8 Q4:7 ");
}

struct PeriodCase : NamedRow {
  std::string first, last;  // the first and the last run's time
  PeriodUnit unit;
  std::string rows;  // "label=runs" each
};

// The rows sit on both sides of each change of unit: 31 days are still shown by day and 32 by
// week, 26 weeks by week and one second more by month. A week is labelled by its Monday, which may
// lie before the first run. The row before 1970 needs days rounded down: 23:00 on 1969-12-31 is
// -3600 seconds, which rounding toward zero would put on 1970-01-01.
const PeriodCase kPeriodCases[] = {
    {"one day", "2026-12-24T00:00:00Z", "2026-12-24T23:59:59Z", PeriodUnit::kDay, "2026-12-24 Thu=2"},
    {"31 days, with the days between", "2026-12-01T12:00:00Z", "2026-12-31T12:00:00Z", PeriodUnit::kDay,
     "2026-12-01 Tue=1 2026-12-02 Wed=0 ... 2026-12-31 Thu=1"},
    {"32 days: weeks from Monday", "2026-12-01T12:00:00Z", "2027-01-01T12:00:00Z", PeriodUnit::kWeek,
     "2026-11-30 week=1 2026-12-07 week=0 2026-12-14 week=0 2026-12-21 week=0 2026-12-28 week=1"},
    {"26 weeks", "2026-01-05T00:00:00Z", "2026-07-05T23:59:59Z", PeriodUnit::kWeek,
     "2026-01-05 week=1 2026-01-12 week=0 ... 2026-06-29 week=1"},
    {"a Sunday begins the 27th week: months", "2026-01-05T00:00:00Z", "2026-07-06T00:00:00Z", PeriodUnit::kMonth,
     "2026-01=1 2026-02=0 2026-03=0 2026-04=0 2026-05=0 2026-06=0 2026-07=1"},
    {"over a new year", "2025-11-30T23:59:59Z", "2026-02-01T00:00:00Z", PeriodUnit::kWeek,
     "2025-11-24 week=1 2025-12-01 week=0 ... 2026-01-26 week=1"},
    {"before 1970", "1969-12-31T23:00:00Z", "1970-01-01T01:00:00Z", PeriodUnit::kDay,
     "1969-12-31 Wed=1 1970-01-01 Thu=1"},
};

class RunsByPeriod : public testing::TestWithParam<PeriodCase> {};

TEST_P(RunsByPeriod, HasEveryRowFromTheFirstRunToTheLast) {
  const PeriodCase& c = GetParam();
  LogFigures figures;
  figures.add(run_at(c.last));  // the order of the lines does not matter
  figures.add(run_at(c.first));
  EXPECT_EQ(period_unit(figures), c.unit);
  const std::vector<PeriodRow> rows = runs_by_period(figures, c.unit);
  std::string got;
  // A table of seven rows, like the months above, is still written in full. From eight on, the
  // first two rows and the last remain, and index 2 alone writes the dots so that they appear
  // once.
  for (size_t i = 0; i < rows.size(); ++i) {
    // The middle of a long table, as "...".
    if (rows.size() > 7 && i >= 2 && i + 1 < rows.size()) {
      if (i == 2) got += " ...";
      continue;
    }
    got += (got.empty() ? "" : " ") + rows[i].label + "=" + std::to_string(rows[i].runs);
  }
  EXPECT_EQ(got, c.rows);
}

INSTANTIATE_TEST_SUITE_P(Periods, RunsByPeriod, testing::ValuesIn(kPeriodCases), ByName());

struct ReportTimeCase : NamedRow {
  std::string text;
  // Matters for a bare day only: false gives its first second, as --since needs, and true its
  // last, as --until needs.
  bool end_of_day;
  std::optional<std::string> time;  // as format_log_time writes it
};

const ReportTimeCase kReportTimeCases[] = {
    {"a day, from its start", "2026-12-24", false, "2026-12-24T00:00:00Z"},
    {"a day, to its end", "2026-12-24", true, "2026-12-24T23:59:59Z"},
    {"a minute", "2026-12-24T22:58Z", true, "2026-12-24T22:58:00Z"},
    {"a second", "2026-12-24T22:58:01Z", true, "2026-12-24T22:58:01Z"},
    {"no Z", "2026-12-24T22:58", false, std::nullopt},
    {"a blank for T", "2026-12-24 22:58Z", false, std::nullopt},
    {"no such day", "2026-02-30", false, std::nullopt},
    {"seconds since 1970", "@1798153081", false, std::nullopt},
};

class ReportTime : public testing::TestWithParam<ReportTimeCase> {};

TEST_P(ReportTime, TakesADayOrATimeInUtc) {
  const ReportTimeCase& c = GetParam();
  const std::optional<int64_t> got = parse_report_time(c.text, c.end_of_day);
  // An accepted time is compared as text, so that a failure shows a date and not a count of
  // seconds.
  EXPECT_EQ(got ? std::optional<std::string>(format_log_time(*got)) : std::nullopt, c.time);
}

INSTANTIATE_TEST_SUITE_P(Times, ReportTime, testing::ValuesIn(kReportTimeCases), ByName());

TEST(ReportSelection, TakesItsBoundsAndTheSenderInAnyCase) {
  ReportSelection s;
  s.since = parse_report_time("2026-12-24", false);
  // Both bounds are inclusive: the 25th is taken up to 23:59:59 and the next second is out.
  s.until = parse_report_time("2026-12-25", true);
  s.sender = "q1abc";
  EXPECT_FALSE(s.takes(run_at("2026-12-23T23:59:59Z")));
  EXPECT_TRUE(s.takes(run_at("2026-12-24T00:00:00Z")));
  EXPECT_TRUE(s.takes(run_at("2026-12-25T23:59:59Z")));
  EXPECT_FALSE(s.takes(run_at("2026-12-26T00:00:00Z")));
  EXPECT_FALSE(s.takes(run_at("2026-12-24T12:00:00Z", "Q1ABD")));
  // The whole callsign has to match, not just its beginning.
  EXPECT_FALSE(s.takes(run_at("2026-12-24T12:00:00Z", "Q1AB")));
}

// Lines of every length a log can hold, in a year of runs: the summary is
// the first screen, and no line is wider than 79 columns or other than
// plain ASCII.
TEST(ReportText, KeepsToTheScreenAndToAscii) {
  LogFigures figures;
  for (int i = 0; i < 1300; ++i) {
    const int64_t n = i;
    // The runs are 75600 + 3607 = 79207 seconds apart, so they move through the hours of the day
    // and span about 1190 days. The senders have 40 lengths and 9 endings, which makes 360 names,
    // far more than the 50 asked for below.
    LogLine line = run_at(format_log_time(1767225600 + n * 86400 * 7 / 8 + n * 3607),
                          std::string(static_cast<size_t>(i % 40), 'Q') + "\xe4" + std::to_string(i % 9), n * 977);
    line.status = i % 3 == 0 ? 1 : 0;
    line.error = std::string(static_cast<size_t>(i % 150), 'E') + "\xff" + std::to_string(i % 7);
    line.has_request = true;
    line.request = std::string(static_cast<size_t>(i % 90), 'r');
    line.title = std::string(static_cast<size_t>(i % 20), '7');
    // The shift reaches 39, beyond a 32-bit int, so the 1 has to be 64 bits wide.
    line.lines = int64_t{1} << (i % 40);
    if (i % 5 == 0) line.recovery = i % 10 == 0 ? "appended-after" : "a-word-of-a-version-to-come";
    line.interleaved = i % 11 == 0;
    if (i % 13 == 0) line.undeleted = std::string(static_cast<size_t>(i % 120), 'u') + ": #" + std::to_string(i % 134);
    figures.add(line);
  }
  figures.add_not_understood(std::string(200, 'f'), 99);
  ReportOptions options;
  options.top = 50;
  // This sender filters nothing, as takes is not called here; it is a long text for report_text to
  // deal with.
  options.selection.sender = std::string(60, 'S');
  const std::string text = report_text(figures, options);
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  int summary_lines = 0;
  while (std::getline(lines, line)) {
    ++number;
    // 0 means that no empty line has ended the summary yet; a report without one fails the lower
    // bound below.
    if (summary_lines == 0 && line.empty()) summary_lines = number - 1;
    EXPECT_LE(line.size(), 79U) << "line " << number << ": " << line;
    // A byte such as 0xE4 is negative where char is signed and above 0x7F where it is not, so the
    // two bounds catch it either way.
    for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "line " << number << ": " << line;
  }
  EXPECT_GT(summary_lines, 8);
  EXPECT_LE(summary_lines, 24);
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace torvin::host
