// torvin-host report end to end: the built tool over run logs written for
// each case and over the log of real runs of the built torvin, its whole
// text section by section, its JSON, and its errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e_expect.h"
#include "filter_fixture.h"
#include "host.h"
#include "support/case_name.h"
#include "tool.h"

namespace torvin::test {
namespace {

using Words = std::vector<std::string>;

// A week of a small BBS: listings, HELP, a request error, a filter error
// (a line of a version before request=), a failure of two request files
// and one of the bookmark store, a recovery of each kind that the sysop
// must know of, another program's bytes and an undeleted request file.
const std::string kWeek =
    "time=2026-12-24T08:00:00Z request=m1.txt sender=Q1ABC title=4100 answer=listing lines=12 saved=yes status=0 "
    "ms=3\n"
    "time=2026-12-24T08:30:00Z request=m2.txt sender=Q2XYZ title=help answer=help status=0 ms=1\n"
    "time=2026-12-25T09:00:00Z request=m3.txt sender=Q1ABC title=0 start=4101 answer=listing lines=4 deleted=yes "
    "recovery=taken-back status=0 ms=12\n"
    "time=2026-12-25T09:05:00Z request=\"in/m 4.txt\" sender=\"\" title=none answer=none status=1 error=\"Error "
    "opening in/m 4.txt: #2\" ms=0\n"
    "time=2026-12-26T22:00:00Z request=m5.txt sender=Q1ABC title=1 answer=none status=1 error=\"Error opening "
    "TORVIN/torvin.dat: #13\" ms=2\n"
    "time=2026-12-26T23:00:00Z request=m6.txt sender=Q3DEF title=unrecognised answer=request-error status=0 ms=1\n"
    "time=2026-12-27T10:00:00Z request=m7.txt sender=Q2XYZ title=4130 answer=listing lines=10 interleaved=yes "
    "recovery=appended-after undeleted=\"m7.txt: #13\" status=0 ms=40\n"
    "time=2026-12-23T07:00:00Z sender=Q2XYZ title=1 answer=filter-error filter=\"Invalid command: shows\" status=0 "
    "ms=5\n"
    "time=2026-12-27T11:00:00Z request=m9.txt sender=Q3DEF title=1 answer=none status=1 error=\"Error opening "
    "m9.txt: #2\" ms=1\n";

// Worked out by hand from kWeek, so a change to a run there must be carried over here. The lines
// sent are 12 + 4 + 10 = 26. The run with an empty sender counts among the 9 runs but not among
// the 3 senders, whose runs add up to 8. The failures on "in/m 4.txt" and m9.txt become one kind
// because each run's own request name is replaced by <request>. The period starts with the eighth
// line, since the log is not in order of time. Of the two recoveries only appended-after is
// listed, as taken-back left nothing behind.
const std::string kWeekSummary =
    "TORVIN run log report\n"
    "Period:   2026-12-23T07:00:00Z to 2026-12-27T11:00:00Z\n"
    "Runs:     9 from 3 senders, 26 listing lines sent\n"
    "Failed:   3 (33.3 %), 2 kinds; the most frequent:\n"
    "         2  since 2026-12-25T09:05:00Z  Error opening <request>: #2\n"
    "         1  since 2026-12-26T22:00:00Z  Error opening TORVIN/torvin.dat: #13\n"
    "Busiest senders:\n"
    "         3  Q1ABC\n"
    "         3  Q2XYZ\n"
    "         2  Q3DEF\n"
    "Look at:  1 recovery that left a dead run's bytes in the import file\n"
    "          1 run that met another program's bytes between its writes\n"
    "          1 request file answered but not deleted\n";

// The block of `text` that starts with the line `heading` (its underline
// and lines up to the next empty line); "" names the summary, the first
// block. "<none>" when there is no such block.
std::string section(const std::string& text, const std::string& heading) {
  // Stays 0 for an empty heading, because the summary has no empty line before it that the search
  // below could find.
  size_t at = 0;
  if (!heading.empty()) {
    at = text.find("\n\n" + heading + "\n");
    if (at == std::string::npos) return "<none>";
    // Skips the two newlines of the match, so that the block starts at its heading and the search
    // for its end does not find the same empty line again.
    at += 2;
  }
  // The block keeps the newline of its last line but not the empty line after it: in "A\nb\n\nC\n"
  // the search stops at 3, and 4 characters, "A\nb\n", are returned. The last block has no empty
  // line after it and runs to the end of the text, so it too ends as the report ends it.
  const size_t end = text.find("\n\n", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// One run of the report over one log. The rows are filled by position: the first value goes to the
// NamedRow base and the others to the fields in their order. All but args are strings, so swapping
// two of those fields here without changing the rows would still compile and would compare the
// wrong texts.
struct ReportCase : NamedRow {
  std::string log;      // TORVIN/torvin.log of the host folder "bbs"
  Words args;           // after "report"
  std::string heading;  // the section compared; "" the summary, "*" the whole output
  // The exact text expected, with its underline, its column widths and its last newline. Any
  // change to the report's layout shows up as a difference here.
  std::string out;
};

// The span of the log chooses the unit of the period chart: five days give days, 1 December to 1
// January gives weeks, January to July gives months, and empty periods in between are shown with
// 0. The week from 28 December holds 3 runs, as it starts at Monday 00:00:00 and goes on over New
// Year. In kWeek the run times sorted are 0 1 1 1 2 3 5 12 40: the median is the fifth, 2, and the
// 90th percentile is the ninth, 40, because 0.9 * 9 = 8.1 is rounded up.
const ReportCase kCases[] = {
    {"summary", kWeek, {"bbs"}, "", kWeekSummary},
    {"runs",
     kWeek,
     {"bbs"},
     "Runs",
     "Runs\n----\n"
     "First run      2026-12-23T07:00:00Z\n"
     "Last run       2026-12-27T11:00:00Z\n"
     "Runs           9\n"
     "Failed         3 (33.3 %), with status 1\n"},
    {"answers",
     kWeek,
     {"bbs"},
     "Answers",
     "Answers\n-------\n"
     "listing                 3   33.3 %\n"
     "help                    1   11.1 %\n"
     "request-error           1   11.1 %\n"
     "filter-error            1   11.1 %\n"
     "none                    3   33.3 %\n"
     "Listing lines sent: 26\n"},
    {"per day",
     kWeek,
     {"bbs"},
     "Runs per day (UTC)",
     "Runs per day (UTC)\n------------------\n"
     "2026-12-23 Wed          1  ##########################\n"
     "2026-12-24 Thu          2  ####################################################\n"
     "2026-12-25 Fri          2  ####################################################\n"
     "2026-12-26 Sat          2  ####################################################\n"
     "2026-12-27 Sun          2  ####################################################\n"},
    {"per week, from Monday",
     "time=2026-12-01T12:00:00Z sender=Q1ABC title=1 answer=help status=0 ms=1\n"
     "time=2027-01-01T12:00:00Z sender=Q1ABC title=1 answer=help status=0 ms=1\n"
     "time=2026-12-31T12:00:00Z sender=Q1ABC title=1 answer=help status=0 ms=1\n"
     "time=2026-12-28T00:00:00Z sender=Q1ABC title=1 answer=help status=0 ms=1\n",
     {"bbs"},
     "Runs per week, from Monday (UTC)",
     "Runs per week, from Monday (UTC)\n--------------------------------\n"
     "2026-11-30 week         1  ##################\n"
     "2026-12-07 week         0\n"
     "2026-12-14 week         0\n"
     "2026-12-21 week         0\n"
     "2026-12-28 week         3  ####################################################\n"},
    {"per month",
     "time=2026-01-05T12:00:00Z sender=Q1ABC title=1 answer=help status=0 ms=1\n"
     "time=2026-07-06T12:00:00Z sender=Q1ABC title=1 answer=help status=0 ms=1\n",
     {"bbs"},
     "Runs per month (UTC)",
     "Runs per month (UTC)\n--------------------\n"
     "2026-01                 1  ####################################################\n"
     "2026-02                 0\n"
     "2026-03                 0\n"
     "2026-04                 0\n"
     "2026-05                 0\n"
     "2026-06                 0\n"
     "2026-07                 1  ####################################################\n"},
    {"per hour",
     kWeek,
     {"bbs"},
     "Runs per hour of the day (UTC)",
     "Runs per hour of the day (UTC)\n------------------------------\n"
     "    2 |                         ## ##\n"
     "      |                         ## ##\n"
     "      |                         ## ##\n"
     "      |                         ## ##\n"
     "      |                      ## ## ## ## ##                               ## ##\n"
     "      |                      ## ## ## ## ##                               ## ##\n"
     "      |                      ## ## ## ## ##                               ## ##\n"
     "      |                      ## ## ## ## ##                               ## ##\n"
     "      +------------------------------------------------------------------------\n"
     "        00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23\n"
     "The busiest hour 08:00 with 2 runs, the quietest 00:00 with 0 runs.\n"},
    {"busiest senders",
     kWeek,
     {"bbs", "--top", "3"},
     "Busiest senders (3 of 3)",
     "Busiest senders (3 of 3)\n------------------------\n"
     "sender            runs       lines   saves  deletes\n"
     "Q1ABC                3          16       1        1\n"
     "Q2XYZ                3          10       0        0\n"
     "Q3DEF                2           0       0        0\n"},
    {"failures",
     kWeek,
     {"bbs"},
     "Failures by error line (2 kinds)",
     "Failures by error line (2 kinds)\n--------------------------------\n"
     "     count  first seen            last seen\n"
     "         2  2026-12-25T09:05:00Z  2026-12-27T11:00:00Z\n"
     "            Error opening <request>: #2\n"
     "            the last run's request: m9.txt\n"
     "         1  2026-12-26T22:00:00Z  2026-12-26T22:00:00Z\n"
     "            Error opening TORVIN/torvin.dat: #13\n"
     "            the last run's request: m5.txt\n"},
    {"a long error line, cut, and one of an older line",
     "time=2026-12-24T08:00:00Z sender=Q1ABC title=1 answer=none status=1 error=\"Error opening " +
         std::string(100, 'd') + "/dirmes.sys: #2\" ms=1\n",
     {"bbs"},
     "Failures by error line (1 kind)",
     "Failures by error line (1 kind)\n-------------------------------\n"
     "     count  first seen            last seen\n"
     "         1  2026-12-24T08:00:00Z  2026-12-24T08:00:00Z\n"
     "            Error opening " +
         std::string(50, 'd') +
         "...\n"
         "            the last run's request: not named (an older line)\n"},
    {"recoveries",
     kWeek,
     {"bbs"},
     "Recoveries of killed runs",
     "Recoveries of killed runs\n-------------------------\n"
     "         1  appended-after  a half answer stays before another program's bytes\n"
     "         1  taken-back      a killed run's bytes were cut off the import file\n"},
    {"other programs' bytes",
     kWeek,
     {"bbs"},
     "Other programs' bytes between a run's writes",
     "Other programs' bytes between a run's writes\n--------------------------------------------\n"
     "         1  run, the last at 2026-12-27T10:00:00Z: a program appends\n"
     "            to the import file without its lock (see torvin(1))\n"},
    {"undeleted request files",
     kWeek,
     {"bbs"},
     "Request files answered but not deleted",
     "Request files answered but not deleted\n--------------------------------------\n"
     "         1  still there unless the host put them away; else answered again\n"
     "            2026-12-27T10:00:00Z  m7.txt: Permission denied (errno 13)\n"},
    {"an undeleted request file whose reason does not fit its line",
     "time=2026-12-24T08:00:00Z request=in/requests/m12.txt sender=Q1ABC title=1 answer=help "
     "undeleted=\"in/requests/m12.txt: #11\" status=0 ms=1\n",
     {"bbs"},
     "Request files answered but not deleted",
     "Request files answered but not deleted\n--------------------------------------\n"
     "         1  still there unless the host put them away; else answered again\n"
     "            2026-12-24T08:00:00Z  in/requests/m12.txt:\n"
     "              Resource temporarily unavailable (errno 11)\n"},
    {"nothing to look at",
     "time=2026-12-24T08:00:00Z sender=Q1ABC title=1 answer=help status=0 ms=1\n",
     {"bbs"},
     "Recoveries of killed runs",
     "Recoveries of killed runs\n-------------------------\nnone\n"},
    {"run times",
     kWeek,
     {"bbs"},
     "Run times",
     "Run times\n---------\n"
     "median                     2 ms\n"
     "90th percentile           40 ms\n"
     "99th percentile           40 ms\n"
     "longest                   40 ms\n"
     "The slowest:\n"
     "time                  sender      title           lines         ms\n"
     "2026-12-27T10:00:00Z  Q2XYZ       4130               10         40\n"
     "2026-12-25T09:00:00Z  Q1ABC       0                   4         12\n"
     "2026-12-23T07:00:00Z  Q2XYZ       1                   0          5\n"
     "2026-12-24T08:00:00Z  Q1ABC       4100               12          3\n"
     "2026-12-26T22:00:00Z  Q1ABC       1                   0          2\n"},
    {"since and until, a whole day",
     kWeek,
     {"bbs", "--since", "2026-12-25", "--until", "2026-12-26"},
     "",
     "TORVIN run log report\n"
     "Selected: since 2026-12-25T00:00:00Z, until 2026-12-26T23:59:59Z\n"
     "Period:   2026-12-25T09:00:00Z to 2026-12-26T23:00:00Z\n"
     "Runs:     4 from 2 senders, 4 listing lines sent\n"
     "Failed:   2 (50.0 %), 2 kinds; the most frequent:\n"
     "         1  since 2026-12-25T09:05:00Z  Error opening <request>: #2\n"
     "         1  since 2026-12-26T22:00:00Z  Error opening TORVIN/torvin.dat: #13\n"
     "Busiest senders:\n"
     "         2  Q1ABC\n"
     "         1  Q3DEF\n"
     "Look at:  nothing\n"},
    {"since and until to the second",
     kWeek,
     {"bbs", "--since", "2026-12-24T08:30:00Z", "--until", "2026-12-25T09:00Z"},
     "Runs",
     "Runs\n----\n"
     "First run      2026-12-24T08:30:00Z\n"
     "Last run       2026-12-25T09:00:00Z\n"
     "Runs           2\n"
     "Failed         0 (0.0 %), with status 1\n"},
    {"a sender, in lower case",
     kWeek,
     {"bbs", "--sender", "q2xyz"},
     "",
     "TORVIN run log report\n"
     "Selected: sender q2xyz\n"
     "Period:   2026-12-23T07:00:00Z to 2026-12-27T10:00:00Z\n"
     "Runs:     3 from 1 sender, 10 listing lines sent\n"
     "Failed:   0 (0.0 %)\n"
     "Busiest senders:\n"
     "         3  Q2XYZ\n"
     "Look at:  1 recovery that left a dead run's bytes in the import file\n"
     "          1 run that met another program's bytes between its writes\n"
     "          1 request file answered but not deleted\n"},
    {"a selection without runs",
     kWeek,
     {"bbs", "--sender", "Q9NOP"},
     "*",
     "TORVIN run log report\nSelected: sender Q9NOP\nRuns:     0\nNo runs in the selection.\n"},
    {"torn and foreign lines",
     "Dec 24 08:00:00 bbs cron[99]: (root) CMD (run-parts)\n"
     "time=2026-12-24T08:00:00Z sender=Q1ABC title=1 answer=help future=\"a b\" status=0 ms=1\n"
     "time=2026-12-24T08:01:00Z sender=Q1ABC ti",
     {"bbs"},
     "*",
     "TORVIN run log report\n"
     "Period:   2026-12-24T08:00:00Z to 2026-12-24T08:00:00Z\n"
     "Runs:     1 from 1 sender, 0 listing lines sent\n"
     "Failed:   0 (0.0 %)\n"
     "Busiest senders:\n"
     "         1  Q1ABC\n"
     "Look at:  2 lines not understood (the first: bbs/TORVIN/torvin.log line 1)\n"
     "\nRuns\n----\n"
     "First run      2026-12-24T08:00:00Z\n"
     "Last run       2026-12-24T08:00:00Z\n"
     "Runs           1\n"
     "Failed         0 (0.0 %), with status 1\n"
     "\nAnswers\n-------\n"
     "listing                 0    0.0 %\n"
     "help                    1  100.0 %\n"
     "request-error           0    0.0 %\n"
     "filter-error            0    0.0 %\n"
     "none                    0    0.0 %\n"
     "Listing lines sent: 0\n"
     "\nRuns per day (UTC)\n------------------\n"
     "2026-12-24 Thu          1  ####################################################\n"
     "\nRuns per hour of the day (UTC)\n------------------------------\n"
     "    1 |                         ##\n"
     "      |                         ##\n"
     "      |                         ##\n"
     "      |                         ##\n"
     "      |                         ##\n"
     "      |                         ##\n"
     "      |                         ##\n"
     "      |                         ##\n"
     "      +------------------------------------------------------------------------\n"
     "        00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23\n"
     "The busiest hour 08:00 with 1 run, the quietest 00:00 with 0 runs.\n"
     "\nBusiest senders (1 of 1)\n------------------------\n"
     "sender            runs       lines   saves  deletes\n"
     "Q1ABC                1           0       0        0\n"
     "\nFailures by error line (0 kinds)\n--------------------------------\nnone\n"
     "\nRecoveries of killed runs\n-------------------------\nnone\n"
     "\nOther programs' bytes between a run's writes\n--------------------------------------------\nnone\n"
     "\nRequest files answered but not deleted\n--------------------------------------\nnone\n"
     "\nRun times\n---------\n"
     "median                     1 ms\n"
     "90th percentile            1 ms\n"
     "99th percentile            1 ms\n"
     "longest                    1 ms\n"
     "The slowest:\n"
     "time                  sender      title           lines         ms\n"
     "2026-12-24T08:00:00Z  Q1ABC       1                   0          1\n"
     "\nLines not understood\n--------------------\n"
     "2 lines, the first at bbs/TORVIN/torvin.log line 1\n"},
    {"a line longer than any of the log's, over more than one read",
     std::string(3 << 20, 'x') + "\ntime=2026-12-24T08:00:00Z sender=Q1ABC title=1 answer=help status=0 ms=1\n" +
         std::string(100, 'y'),
     {"bbs"},
     "",
     "TORVIN run log report\n"
     "Period:   2026-12-24T08:00:00Z to 2026-12-24T08:00:00Z\n"
     "Runs:     1 from 1 sender, 0 listing lines sent\n"
     "Failed:   0 (0.0 %)\n"
     "Busiest senders:\n"
     "         1  Q1ABC\n"
     "Look at:  2 lines not understood (the first: bbs/TORVIN/torvin.log line 1)\n"},
    {"an empty log", "", {"bbs"}, "*", "TORVIN run log report\nRuns:     0\nNo runs yet.\n"},
    {"only lines not understood",
     "garbage\n",
     {"bbs"},
     "*",
     "TORVIN run log report\nRuns:     0\nNo runs yet.\n"
     "Look at:  1 line not understood (the first: bbs/TORVIN/torvin.log line 1)\n"},
};

// Holds no state; it only ties the rows to the TEST_P below. The rows run under the suite name
// Logs/Report and the plain tests further down under Report, so a filter of "Report.*" leaves the
// rows out.
class Report : public testing::TestWithParam<ReportCase> {};

// Each row gets a host folder of its own with just the run log in it, so rows cannot affect each
// other and may run in any order. The folder is named relative to the temporary one, which is why
// the expected texts can say "bbs/TORVIN/torvin.log" whatever the temporary folder is called.
TEST_P(Report, ShowsWhatTheLogSays) {
  const ReportCase& c = GetParam();
  const TempFolder top;
  std::filesystem::create_directories(top.path("bbs/TORVIN"));
  write_file(top.path("bbs/TORVIN/torvin.log"), c.log);
  Words args = {"report"};
  // The row's own words come after the subcommand. With --since and --until both ends belong to
  // the selection: "--until 2026-12-25T09:00Z" still takes the run at 09:00:00, and a day without
  // a time reaches to 23:59:59 as --until but starts at 00:00:00 as --since.
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ProcessResult r = run_host_tool(args, top.dir());
  // The status tells whether the report could be made, not what the log says: it is 0 for logs
  // full of failed runs, for an empty log and for one with no line that is understood.
  EXPECT_EQ(r.status, 0);
  // Torn and foreign lines are counted in the report itself, under "Look at", and give no message
  // on standard error.
  EXPECT_EQ(r.err, "");
  // With "*" the order of the sections and the empty lines between them are compared too;
  // section() alone would not notice a section that moved or one too many.
  EXPECT_EQ(c.heading == "*" ? r.out : section(r.out, c.heading), c.out);
}

// Googletest wants the names of an instantiation to be unique and made of letters, digits and
// underscores only, so a new row needs a name that differs from the others in more than its spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Logs, Report, testing::ValuesIn(kCases), ByName());

// The files named, in their order, standard input among them: the period
// is from the earliest line to the latest, and a line not understood is
// named by its file and its line there.
TEST(Report, ReadsTheFilesNamedAndStandardInput) {
  const TempFolder top;
  // The older log holds neither the first nor the last time of the whole, so a period taken from
  // the order of the files would come out wrong.
  write_file(top.path("torvin.log.1"),
             "time=2026-12-27T10:00:00Z sender=Q2XYZ title=1 answer=help status=0 ms=1\n"
             "time=2026-12-28T10:00:00Z sender=Q2XYZ title=1 answer=help status=0 ms=1\n");
  // The latest run of all is in the file that is named first below.
  write_file(top.path("torvin.log"), "time=2026-12-29T10:00:00Z sender=Q1ABC title=1 answer=help status=0 ms=1\n");
  const ProcessResult r = run_host_tool({"report", "--log", "torvin.log", "-", "torvin.log.1", "--top", "1"}, top.dir(),
                                        "time=2026-12-20T10:00:00Z sender=Q1ABC title=1 answer=help status=0 ms=1\n"
                                        "time=2026-12-21T10:00:00Z sender=Q1ABC ti\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Both senders are listed although --top is 1: here that option shortens the table of its own
  // section, checked next, and not the summary. Q1ABC's 2 runs come from two sources, torvin.log
  // and standard input, and are added up.
  EXPECT_EQ(section(r.out, ""),
            "TORVIN run log report\n"
            "Period:   2026-12-20T10:00:00Z to 2026-12-29T10:00:00Z\n"
            "Runs:     4 from 2 senders, 0 listing lines sent\n"
            "Failed:   0 (0.0 %)\n"
            "Busiest senders:\n"
            "         2  Q1ABC\n"
            "         2  Q2XYZ\n"
            "Look at:  1 line not understood (the first: standard input line 2)\n");
  // The heading gives the rows shown and the senders there are, so a table cut by --top can be
  // told from a complete one.
  EXPECT_EQ(section(r.out, "Busiest senders (1 of 2)"),
            "Busiest senders (1 of 2)\n------------------------\n"
            "sender            runs       lines   saves  deletes\n"
            "Q1ABC                2           0       0        0\n");
}

TEST(Report, WithoutARunLogSaysHowToTurnItOn) {
  const TempFolder top;
  // Only the log is absent. Without the host folder itself the report would fail with status 1, as
  // the next test shows for "nope"; a host that has not turned its log on is no error.
  std::filesystem::create_directories(top.path("bbs/TORVIN"));
  const ProcessResult r = run_host_tool({"report", "bbs"}, top.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "TORVIN run log report\n"
            "Runs:     0\n"
            "No run log: torvin writes one only when TORVIN/torvin.log exists;\n"
            "\"torvin-host init --log bbs\" makes it.\n");
  // The JSON keeps its full shape without a log: every count is 0, times and percentiles are null
  // rather than 0, and lists are empty, so a reader finds the same keys as in any other report.
  // "log":"missing" is what marks this case. The text is compared byte for byte, so the order of
  // the keys counts as well.
  const ProcessResult json = run_host_tool({"report", "bbs", "--json"}, top.dir());
  EXPECT_EQ(json.out,
            "{\"selection\":{\"since\":null,\"until\":null,\"sender\":null},\"log\":\"missing\",\"first\":null,"
            "\"last\":null,\"runs\":0,\"failures\":0,\"answers\":{\"listing\":0,\"help\":0,\"request-error\":0,"
            "\"filter-error\":0,\"none\":0},\"lines_sent\":0,\"runs_by_period\":{\"unit\":\"day\",\"rows\":[]},"
            "\"runs_per_hour\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"senders\":0,"
            "\"busiest_senders\":[],\"failure_groups\":[],\"recoveries\":{},\"interleaved\":{\"runs\":0,\"last\":null},"
            "\"undeleted\":{\"count\":0,\"first\":[]},\"run_times\":{\"median_ms\":null,\"p90_ms\":null,"
            "\"p99_ms\":null,\"longest_ms\":null,\"slowest\":[]},\"not_understood\":{\"lines\":0,\"first\":null}}\n");
}

// Status 1 stands for a file or folder that cannot be used, status 2 for a wrong command line,
// whose message ends by pointing to --help. A new case should keep to that division.
TEST(Report, RefusesWhatItCannotRead) {
  const TempFolder top;
  // A folder in the log's place: on Linux it can be opened for reading and only the read fails,
  // with errno 21, hence "cannot read" in the message where a file that does not exist gives
  // "cannot open".
  std::filesystem::create_directories(top.path("bbs/TORVIN/torvin.log"));
  std::filesystem::create_directories(top.path("fifo/TORVIN"));
  // Opening a FIFO for reading normally waits until some program opens it for writing, so a report
  // that just opened the log would hang here. The check is an ASSERT because without the FIFO the
  // folder would look like a host without a log, which is reported with status 0.
  ASSERT_EQ(::mkfifo(top.path("fifo/TORVIN/torvin.log").c_str(), 0600), 0);
  // Serves two cases: as a readable log before nope.log, to show that one bad file refuses the
  // whole report, and as a plain file given where a host folder belongs.
  write_file(top.path("file"), "");
  const struct {
    const char* name;
    Words args;
    int status;
    // The whole of standard error. The wording and number after a file's name are the system's
    // own, as Linux gives them: 2 for a missing file, 21 for a folder.
    std::string err;
  } cases[] = {
      {"a file that is not there",
       {"report", "--log", "file", "nope.log"},
       1,
       "torvin-host report: cannot open nope.log: No such file or directory (errno 2)\n"},
      {"a folder named as a file",
       {"report", "--log", "bbs"},
       1,
       "torvin-host report: cannot read bbs: Is a directory (errno 21)\n"},
      {"a log that is a folder",
       {"report", "bbs"},
       1,
       "torvin-host report: cannot read bbs/TORVIN/torvin.log: Is a directory (errno 21)\n"},
      {"a host folder that is not there",
       {"report", "nope"},
       1,
       "torvin-host report: cannot open nope: No such file or directory (errno 2)\n"},
      {"a log that is a FIFO, which would wait for a writer",
       {"report", "fifo"},
       1,
       "torvin-host report: fifo/TORVIN/torvin.log is a FIFO: its lines go to the program that reads it (report "
       "over what it keeps with --log)\n"},
      {"a file for a host folder",
       {"report", "file"},
       1,
       "torvin-host report: file is no folder (--log reads a file)\n"},
      {"--log without files",
       {"report", "--log"},
       2,
       "torvin-host report: --log needs at least one file (\"-\" for standard input) (see torvin-host report "
       "--help)\n"},
      {"two host folders",
       {"report", "bbs", "bbs"},
       2,
       "torvin-host report: report takes one host folder, or --log and files (see torvin-host report --help)\n"},
      {"a day that does not exist",
       {"report", "bbs", "--since", "2026-02-29"},
       2,
       "torvin-host report: --since must be YYYY-MM-DD, YYYY-MM-DDTHH:MMZ or YYYY-MM-DDTHH:MM:SSZ, not "
       "\"2026-02-29\" (see torvin-host report --help)\n"},
      {"a time without its Z",
       {"report", "bbs", "--until", "2026-12-24T10:00"},
       2,
       "torvin-host report: --until must be YYYY-MM-DD, YYYY-MM-DDTHH:MMZ or YYYY-MM-DDTHH:MM:SSZ, not "
       "\"2026-12-24T10:00\" (see torvin-host report --help)\n"},
      {"since after until",
       {"report", "bbs", "--since", "2026-12-25", "--until", "2026-12-24"},
       2,
       "torvin-host report: --since is after --until (see torvin-host report --help)\n"},
      {"a negative top",
       {"report", "bbs", "--top", "-1"},
       2,
       "torvin-host report: --top must not be negative (see torvin-host report --help)\n"},
  };
  for (const auto& c : cases) {
    // All cases run through one loop, so this name is what tells in a failure message which of
    // them it was.
    SCOPED_TRACE(c.name);
    const ProcessResult r = run_host_tool(c.args, top.dir());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // Nothing may be printed before the error, not even for the sources that could be read, so
    // that a script does not take part of a report for a whole one.
    EXPECT_EQ(r.out, "");
  }
}

// The figures of the JSON object, each found by its key, are those of the
// text, for the whole log and for a selection.
TEST(Report, GivesTheTextsFiguresAsJson) {
  const TempFolder top;
  std::filesystem::create_directories(top.path("bbs/TORVIN"));
  // The extra line gives the section of lines not understood something to count, so that its
  // figure can be compared as well.
  write_file(top.path("bbs/TORVIN/torvin.log"), kWeek + "garbage\n");
  // The selections give different figures, so a number that ignored the selection in one of the
  // two outputs would show: the whole log has 9 runs and 3 failures, from 25 December there are 6
  // and 3, and for Q1ABC 3 and 1.
  for (const Words& selection : {Words{}, Words{"--since", "2026-12-25"}, Words{"--sender", "Q1ABC"}}) {
    Words args = {"report", "bbs"};
    args.insert(args.end(), selection.begin(), selection.end());
    const std::string text = run_host_tool(args, top.dir()).out;
    // Added only after the text run, so both outputs come from the same log and the same
    // selection.
    args.emplace_back("--json");
    const std::string json = run_host_tool(args, top.dir()).out;
    SCOPED_TRACE(text);
    // Returns what the pattern's first group matched, so each pattern needs one. The patterns
    // start with a newline to bind them to the start of a line.
    const auto in_text = [&text](const std::string& pattern) {
      std::smatch m;
      return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : "<missing>";
    };
    const auto in_json = [&json](const std::string& key) {
      std::smatch m;
      // Takes the value up to the next comma, brace or quote and drops an opening quote, so it
      // reads both "runs":9 and "first":"2026-12-23T07:00:00Z". The first match counts: "runs" and
      // "first" also occur deeper in the object, and the figures of the whole report are found
      // because they are printed before those.
      return std::regex_search(json, m, std::regex("\"" + key + "\":\"?([^,}\"]*)")) ? m[1].str() : "<missing>";
    };
    // Reads the Runs section and not the summary, whose line has a colon after "Runs"; the heading
    // "Runs" does not match either, as no number follows it.
    EXPECT_EQ(in_json("runs"), in_text("\nRuns +([0-9]+)\n"));
    EXPECT_EQ(in_json("failures"), in_text("\nFailed +([0-9]+) "));
    EXPECT_EQ(in_json("first"), in_text("\nFirst run +(\\S+)\n"));
    EXPECT_EQ(in_json("last"), in_text("\nLast run +(\\S+)\n"));
    EXPECT_EQ(in_json("lines_sent"), in_text("\nListing lines sent: ([0-9]+)\n"));
    // The blank and the number after the word matter for "none": a section with nothing in it
    // consists of that word alone on a line, and only the row of the Answers table goes on with a
    // count.
    for (const char* answer : {"listing", "help", "request-error", "filter-error", "none"})
      EXPECT_EQ(in_json(answer), in_text(std::string("\n") + answer + " +([0-9]+) ")) << answer;
    EXPECT_EQ(in_json("median_ms"), in_text("\nmedian +([0-9]+) ms"));
    EXPECT_EQ(in_json("p90_ms"), in_text("\n90th percentile +([0-9]+) ms"));
    EXPECT_EQ(in_json("p99_ms"), in_text("\n99th percentile +([0-9]+) ms"));
    EXPECT_EQ(in_json("longest_ms"), in_text("\nlongest +([0-9]+) ms\n"));
    // Compares the second number of the heading, all the senders there are, and not the first,
    // which is only the number of rows shown.
    EXPECT_EQ(in_json("senders"), in_text("\nBusiest senders \\([0-9]+ of ([0-9]+)\\)"));
    // "lines" alone would be too vague a key, as the senders have one too. This one includes the
    // name of the enclosing object; in_json adds the outer quotes, so the pattern reads
    // "not_understood":{"lines": and then the value.
    EXPECT_EQ(in_json("not_understood\":\\{\"lines"), in_text("\n([0-9]+) lines?, the first at"));
  }
}

// The log of real runs of the built torvin: the report counts what the
// runs did, and a request file that could not be read is named.
TEST(Report, AgreesWithWhatRealRunsDid) {
  Host host;
  filter_e2e::write_board_at_work(host);
  // Must come before the first request: torvin writes a run log only when the file exists, so runs
  // made earlier would be absent from the counts below.
  host.write("TORVIN/torvin.log", "");
  // Kept for its appended text, from which the lines that Q1ABC was sent are counted further down,
  // independently of the log.
  const RunResult listing = host.ask(request("Q1ABC", "1"));
  ExpectAnswered(listing);
  ExpectAnswered(host.ask(request("Q1ABC", "help")));
  // A listing with a filter that saves: it makes the second "listing" answer, and its lines belong
  // to Q2XYZ, so they are in lines_sent but not in Q1ABC's figure.
  ExpectAnswered(host.ask(request("Q2XYZ", "1", "-----\n+ > ALL\nsave\n-----\n")));
  ExpectAnswered(host.ask(request("Q2XYZ", "what?")));
  // These two runs fail to open their request file and so learn no sender: the report has 6 runs
  // but 2 senders. As both errors name the run's own request file, they form one group with a
  // count of 2.
  EXPECT_EQ(host.run({"m7.txt"}).status, 1);
  EXPECT_EQ(host.run({"m8.txt"}).status, 1);
  // The listing's lines as the user got them: one per message.
  const std::regex listing_line("\n +[0-9]+ [BP] ");
  // Each match starts at the newline before its line and stops at the letter and blank after the
  // number, so the newline that the next match needs is still there and neighbouring lines are all
  // counted.
  const auto lines = std::distance(std::sregex_iterator(listing.appended.begin(), listing.appended.end(), listing_line),
                                   std::sregex_iterator());
  // Without this, a listing whose layout no longer fits the pattern could agree with a report of 0
  // lines, and the comparison at the end would prove nothing.
  EXPECT_GT(lines, 0);
  const ProcessResult r = run_host_tool({"report", host.dir(), "--json"}, host.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Fixes the counts that follow from the six runs above and leaves open what changes from run to
  // run, such as times. The bracket that closes failure_groups right after the first entry shows
  // there is no second kind. Either request may be the last one, since both runs can fall within
  // the same second.
  EXPECT_TRUE(MatchedWhole(
      r.out,
      "\\{\"selection\":.*,\"runs\":6,\"failures\":2,\"answers\":\\{\"listing\":2,\"help\":1,"
      "\"request-error\":1,\"filter-error\":0,\"none\":2\\},\"lines_sent\":([0-9]+),.*"
      "\"senders\":2,\"busiest_senders\":\\[\\{\"sender\":\"Q1ABC\",\"runs\":2,.*"
      "\"failure_groups\":\\[\\{\"error\":\"Error opening <request>: #2\",\"count\":2,\"first\":\"[^\"]+\","
      "\"last\":\"[^\"]+\",\"last_request\":\"m[78].txt\"\\}\\].*\n"));
  std::smatch m;
  // An ASSERT, as the group it captures is read next. Q1ABC's other run was answered with help and
  // adds no listing lines, so the sender's total must equal the lines counted in the one listing.
  ASSERT_TRUE(std::regex_search(r.out, m,
                                std::regex("\"busiest_senders\":.*\\{\"sender\":\"Q1ABC\",\"runs\":2,"
                                           "\"lines\":([0-9]+),\"saves\":0,\"deletes\":0\\}")));
  EXPECT_EQ(m[1].str(), std::to_string(lines));
}

// The README's example report is what the report prints for the log that
// it says bench/make_run_log writes: its summary and the sections shown.
TEST(Report, IsTheReadmesExample) {
  const std::string readme = project_file("README.md");
  // Must be in README.md word for word, with its line break: rewrapping that paragraph makes the
  // search below fail.
  const std::string intro =
      "(a log that `bench/make_run_log 2100 60 7` writes), the summary and two\nof its sections:\n\n";
  const size_t at = readme.find(intro);
  ASSERT_NE(at, std::string::npos);
  // The indented block after it, without its indent.
  std::string shown;
  for (size_t line = at + intro.size(); line < readme.size();) {
    const size_t end = readme.find('\n', line);
    const std::string text = readme.substr(line, end - line);
    // The first line that is neither empty nor indented by four blanks ends the block. Empty lines
    // do not end it, because they also separate the sections inside it; those collected after its
    // last line are cut off below, down to the single newline with which section() ends a block
    // too.
    if (!text.empty() && !text.starts_with("    ")) break;
    shown += (text.empty() ? "" : text.substr(4)) + "\n";
    line = end + 1;
  }
  while (shown.ends_with("\n\n")) shown.pop_back();

  const TempFolder top;
  // The same three arguments as in the README's sentence; change them in both places or not at
  // all. The example can only match as long as they give the same log every time.
  const ProcessResult log = run_program(TORVIN_MAKE_RUN_LOG, {"2100", "60", "7"}, top.dir());
  ASSERT_EQ(log.status, 0);
  // The log goes straight from one program's output to the other's standard input, so no file name
  // gets into the report.
  const ProcessResult r = run_host_tool({"report", "--log", "-", "--top", "5"}, top.dir(), log.out);
  EXPECT_EQ(r.status, 0);
  // section() returns a block without the empty line after it, so the newline put before each
  // further section restores the separation that the README shows.
  std::string want = section(r.out, "");
  for (const char* heading : {"Runs per hour of the day (UTC)", "Failures by error line (3 kinds)"})
    want += "\n" + section(r.out, heading);
  EXPECT_EQ(shown, want);
}

}  // namespace
}  // namespace torvin::test
