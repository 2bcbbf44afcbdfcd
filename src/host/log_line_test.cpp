/*
 * Checks the run-log reader against hand-written lines and against the server's own writer.
 * fields() turns a LogLine into one string, so a table row can state the whole result of a parse,
 * with an empty string for a refused line. Two further line tests cover the reuse of one LogLine
 * and the way back from format_run_log_line. The time table runs both ways through format_log_time
 * and parse_log_time, and its rows within the clock's range are also compared with the server's
 * writer.
 */
#include "host/log_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"

namespace torvin::host {
namespace {

using test::ByName;
using test::NamedRow;
using Answer = RunLogEntry::Answer;

// 2026-12-24T22:58:01Z.
constexpr int64_t kChristmasEve = 1798153081;

// What a line gives, in a form that compares whole.
std::string fields(const LogLine& l) {
  // Optional fields are added only when set, so a value left over from another line shows up as a
  // difference. The request hangs on has_request and not on its text: an empty one that the line
  // names still gives "request=[]". The brackets make blanks at the ends visible.
  std::string out = "time=" + std::to_string(l.time);
  if (l.has_request) out += " request=[" + l.request + "]";
  out += " sender=[" + l.sender + "] title=[" + l.title + "] answer=" + answer_word(l.answer);
  out += " lines=" + std::to_string(l.lines);
  if (l.saved) out += " saved";
  if (l.deleted) out += " deleted";
  if (l.shown) out += " shown";
  if (l.interleaved) out += " interleaved";
  if (!l.recovery.empty()) out += " recovery=[" + l.recovery + "]";
  if (!l.undeleted.empty()) out += " undeleted=[" + l.undeleted + "]";
  out += " status=" + std::to_string(l.status);
  if (!l.error.empty()) out += " error=[" + l.error + "]";
  return out + " ms=" + std::to_string(l.ms);
}

struct LineCase : NamedRow {
  std::string line;    // without its newline
  std::string fields;  // as fields() gives them; empty: not a line of the log
};

// KeepsNothingOfTheLineBefore picks rows 2 and 6 by index, so a row put in before them changes
// what that test reads.
const LineCase kLineCases[] = {
    {"a listing",
     "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=4100 answer=listing lines=12 status=0 ms=3",
     "time=1798153081 request=[m1.txt] sender=[Q1ABC] title=[4100] answer=listing lines=12 status=0 ms=3"},
    {"a line of a version before request=",
     "time=2026-12-24T22:58:01Z sender=Q1ABC title=0 start=4100 answer=none status=1 error=\"Error opening "
     "TORVIN/torvin.dat: #13\" ms=0",
     "time=1798153081 sender=[Q1ABC] title=[0] answer=none lines=0 status=1 error=[Error opening TORVIN/torvin.dat: "
     "#13] ms=0"},
    {"every field that applies",
     "time=2026-12-24T22:58:01Z request=\"in box/m1.txt\" sender=Q1ABC title=4100 answer=filter-error "
     "filter=\"Invalid command: shows\" saved=yes deleted=yes shown=yes interleaved=yes recovery=appended-after "
     "undeleted=\"in box/m1.txt: #13\" status=0 ms=61234",
     "time=1798153081 request=[in box/m1.txt] sender=[Q1ABC] title=[4100] answer=filter-error lines=0 saved deleted "
     "shown interleaved recovery=[appended-after] undeleted=[in box/m1.txt: #13] status=0 ms=61234"},
    {"quotes and backslashes in quoted values",
     "time=2026-12-24T22:58:01Z request=\"a\\\"b\\\\c\" sender=\"\\\"Q\\\\1\\\"\" title=help answer=help status=0 "
     "ms=1",
     "time=1798153081 request=[a\"b\\c] sender=[\"Q\\1\"] title=[help] answer=help lines=0 status=0 ms=1"},
    {"an empty sender and a value that looks like a field",
     "time=2026-12-24T22:58:01Z request=\"sender=Q9X\" sender=\"\" title=none answer=none status=1 "
     "error=\"a b=c\" ms=0",
     "time=1798153081 request=[sender=Q9X] sender=[] title=[none] answer=none lines=0 status=1 error=[a b=c] ms=0"},
    {"a field of a later version is passed over",
     "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC queue=\"fast lane\" title=1 answer=help status=0 ms=2",
     "time=1798153081 request=[m1.txt] sender=[Q1ABC] title=[1] answer=help lines=0 status=0 ms=2"},
    {"fields in another order", "ms=2 status=0 answer=help title=1 sender=Q1ABC time=2026-12-24T22:58:01Z",
     "time=1798153081 sender=[Q1ABC] title=[1] answer=help lines=0 status=0 ms=2"},
    {"a clock outside the calendar", "time=@-99999999999 sender=Q1ABC title=1 answer=help status=0 ms=2",
     "time=-99999999999 sender=[Q1ABC] title=[1] answer=help lines=0 status=0 ms=2"},
    {"torn: cut before ms",
     "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=4100 answer=listing lines=12 st", ""},
    {"torn: an empty ms", "time=2026-12-24T22:58:01Z sender=Q1ABC title=1 answer=help status=0 ms=", ""},
    {"torn inside a quote", "time=2026-12-24T22:58:01Z sender=Q1ABC title=1 answer=none status=1 error=\"Error op", ""},
    {"a backslash at the end of a quote", "time=2026-12-24T22:58:01Z sender=\"Q1\\", ""},
    {"another program's line", "Dec 24 22:58:01 bbs kernel: usb 1-1: new device", ""},
    {"an empty line", "", ""},
    {"no sender", "time=2026-12-24T22:58:01Z title=1 answer=help status=0 ms=2", ""},
    {"an answer of no version", "time=2026-12-24T22:58:01Z sender=Q1ABC title=1 answer=maybe status=0 ms=2", ""},
    {"a day that does not exist", "time=2026-02-29T22:58:01Z sender=Q1ABC title=1 answer=help status=0 ms=2", ""},
    {"a time without its Z", "time=2026-12-24T22:58:01 sender=Q1ABC title=1 answer=help status=0 ms=2", ""},
    {"a status that is no number", "time=2026-12-24T22:58:01Z sender=Q1ABC title=1 answer=help status=x ms=2", ""},
    {"a negative duration", "time=2026-12-24T22:58:01Z sender=Q1ABC title=1 answer=help status=0 ms=-2", ""},
    {"bytes after a closing quote", "time=2026-12-24T22:58:01Z sender=\"Q1\"AB title=1 answer=help status=0 ms=2", ""},
    {"two blanks between fields", "time=2026-12-24T22:58:01Z  sender=Q1ABC title=1 answer=help status=0 ms=2", ""},
};

class ParseLogLine : public testing::TestWithParam<LineCase> {};

TEST_P(ParseLogLine, ReadsTheFieldsOrRefusesTheLine) {
  const LineCase& c = GetParam();
  LogLine line;
  const bool read = parse_log_line(c.line, line);
  // The fields are unspecified after a refusal, so a refused line is compared as the empty string
  // and never goes through fields().
  EXPECT_EQ(read ? fields(line) : "", c.fields);
}

INSTANTIATE_TEST_SUITE_P(Lines, ParseLogLine, testing::ValuesIn(kLineCases), ByName());

// A line read after a longer one keeps nothing of it.
TEST(ParseLogLine, KeepsNothingOfTheLineBefore) {
  LogLine line;
  // Row 2 sets the request, the four flags, recovery and undeleted; row 6 names none of them, so
  // one that parse_log_line did not reset would appear in fields().
  ASSERT_TRUE(parse_log_line(kLineCases[2].line, line));
  ASSERT_TRUE(parse_log_line(kLineCases[6].line, line));
  EXPECT_EQ(fields(line), kLineCases[6].fields);
}

// What the server writes reads back: every byte in the request path, the
// sender and the error line, as the writer made it printable.
TEST(ParseLogLine, ReadsBackWhatTheServerWrites) {
  std::vector<std::string> texts = {"", " ", "\"", "\\", "a=b", "\\\"", "x\"", "in box/m1.txt"};
  // Puts each byte value from 1 to 255 beside a blank, a double quote, an equals sign and a
  // backslash, so that quoting and the replacing of control bytes are tried together.
  for (int b = 1; b < 256; ++b) texts.push_back(std::string("Q") + static_cast<char>(b) + " \"=\\");
  for (const std::string& text : texts) {
    RunLogEntry entry;
    entry.started = std::chrono::system_clock::time_point(std::chrono::seconds(kChristmasEve));
    entry.request = text;
    entry.sender = text;
    entry.title = RunLogEntry::Title::kNumber;
    entry.number = -7;
    entry.answer = Answer::kListing;
    entry.lines = 9;
    entry.recovery = Recovery::kWholeMessage;
    entry.undeleted = text;
    entry.undeleted_error = 30;
    entry.status = 1;
    // The entry's error line ends in a newline, but the field read back is expected without it.
    entry.error_line = text + "\n";
    entry.duration = std::chrono::milliseconds(17);
    std::string written = format_run_log_line(entry);
    SCOPED_TRACE(written);
    written.pop_back();
    std::string made_printable = text;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, count as
    // below 0x20 and wrongly be expected as dots.
    for (char& c : made_printable) c = (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '.' : c;
    LogLine line;
    ASSERT_TRUE(parse_log_line(written, line));
    std::string want = "time=1798153081 request=[" + made_printable;
    want += "] sender=[" + made_printable;
    want += "] title=[-7] answer=listing lines=9 recovery=[whole-message]";
    // With an empty path no undeleted field is expected, even though undeleted_error is 30. In the
    // same way an error line of a bare newline gives no error field, while an empty request and
    // sender still appear.
    if (!made_printable.empty()) want += " undeleted=[" + made_printable + ": #30]";
    want += " status=1";
    if (!made_printable.empty()) want += " error=[" + made_printable + "]";
    want += " ms=17";
    EXPECT_EQ(fields(line), want);
  }
}

struct TimeCase : NamedRow {
  int64_t seconds;
  std::string text;
};

// Four rows sit on the two sides of the day limits in format_log_time: -62167219200 is the start
// of day -719528, and one second less falls in the day before and takes the "@" form. The row at
// -1 checks the rounding down of negative times.
const TimeCase kTimeCases[] = {
    {"the epoch", 0, "1970-01-01T00:00:00Z"},
    {"a second before it", -1, "1969-12-31T23:59:59Z"},
    {"Christmas Eve", kChristmasEve, "2026-12-24T22:58:01Z"},
    {"a leap day", 1709251199, "2024-02-29T23:59:59Z"},
    {"the first second of year 0", -62167219200, "0000-01-01T00:00:00Z"},
    {"the last second of 9999", 253402300799, "9999-12-31T23:59:59Z"},
    {"beyond 9999", 253402300800, "@253402300800"},
    {"before year 0", -62167219201, "@-62167219201"},
};

class LogTime : public testing::TestWithParam<TimeCase> {};

TEST_P(LogTime, IsWrittenAndReadAsTorvinWritesIt) {
  const TimeCase& c = GetParam();
  EXPECT_EQ(format_log_time(c.seconds), c.text);
  EXPECT_EQ(parse_log_time(c.text), c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Times, LogTime, testing::ValuesIn(kTimeCases), ByName());

// The server's own writer agrees on every time above that its clock can
// hold (system_clock counts nanoseconds: the years 1678 to 2261).
TEST(LogTime, AgreesWithTheServersWriter) {
  for (const TimeCase& c : kTimeCases) {
    // A signed 64-bit count of nanoseconds ends near 9.22 thousand million seconds, so converting
    // a larger value would overflow. The bound keeps the first four rows and skips the last four.
    if (c.seconds < -9'000'000'000 || c.seconds > 9'000'000'000) continue;
    RunLogEntry entry;
    entry.started = std::chrono::system_clock::time_point(std::chrono::seconds(c.seconds));
    const std::string line = format_run_log_line(entry);
    // The line opens with the five bytes "time=" and a time holds no blank, so the text from 5 up
    // to the first blank is the value.
    EXPECT_EQ(line.substr(5, line.find(' ') - 5), c.text) << c.name;
  }
}

TEST(LogTime, RefusesWhatTorvinNeverWrites) {
  // The texts fail at different steps: "@" and "@1x" in read_number, the blank for "T" and the
  // one-digit second in the check of length and separators, hour 24 and minute 60 in the range
  // check, month 13 and day 32 in date.ok(). "+026" keeps the right length, but its sign is no
  // digit.
  for (const char* text :
       {"", "@", "@1x", "2026-12-24 22:58:01Z", "2026-13-01T00:00:00Z", "2026-12-24T24:00:00Z", "2026-12-24T22:60:00Z",
        "2026-12-32T00:00:00Z", "2026-12-24T22:58:1Z", "+026-12-24T22:58:01Z"})
    EXPECT_EQ(parse_log_time(text), std::nullopt) << text;
}

}  // namespace
}  // namespace torvin::host
