// End-to-end tests of the directory listing: the columns
// of a listing line, which records are visible to whom, where the backward
// scan stops, the reading in chunks of 50 records, directories that are
// short or end in a partial record, and bytes of a record that must not
// make lines of their own in the import file.
//
// The listing lines are written out column by column at the
// default line length of 78 (title cut to 32 characters). Dates are noon UTC
// and the tests run with TZ=UTC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e_expect.h"
#include "host.h"
#include "messages.h"
#include "support/case_name.h"

namespace torvin::test {
namespace {

constexpr int32_t kNoon240229 = 1709208000;  // 2024-02-29 12:00:00 UTC
constexpr int32_t kNoon991231 = 946641600;   // 1999-12-31 12:00:00 UTC
constexpr int32_t kNoon000101 = 946728000;   // 2000-01-01 12:00:00 UTC
constexpr int32_t kNoon691231 = -43200;      // 1969-12-31 12:00:00 UTC

const std::string kHead = "#\nSP Q1ABC < TORVIN\nTorVin reply\n";

// Writes `board` as the host's directory and asks, as `sender`, for every
// number from 1 on; the run must answer. Gives what it appended.
std::string answer_to(const Host& h, const std::vector<Msg>& board, const std::string& sender) {
  h.write_dirmes(board);
  const RunResult r = h.ask(request(sender, "1"));
  ExpectAnswered(r);
  return r.appended;
}

Msg Make(int32_t number, char type, int32_t size, const std::string& to, const std::string& from,
         const std::string& title, const std::string& via = "") {
  Msg m = Bulletin(number, size, title);
  m.type = type;
  m.to = to;
  m.from = from;
  m.via = via;
  return m;
}

// ---------------------------------------------------------------------------
// The columns of a listing line.

TEST(ListingLine, HasTheFixedColumns) {
  std::vector<Msg> ms;
  Msg m = Make(10, 'B', 1234, "ALL", "Q5DEF", "Hello world");
  m.via = "EU";
  ms.push_back(m);
  // Remote origin, D flag, via cut at its first dot, title cut to 32.
  m = Make(11, 'B', 5, "TECH", "Q6GHI", "abcdefghijklmnopqrstuvwxyz0123456789ABCD");
  m.via = "DB0ABC.DEU.EU";
  m.origin = "Q7XYZ";
  m.attributes = 1;
  m.date = kNoon240229;
  ms.push_back(m);
  // Bits other than bit 0 show no D; empty title; via cut to 6 characters.
  m = Make(12, 'B', 0, "ALL", "Q5DEFG", "");
  m.via = "ABCDEFGHIJ.X";
  m.attributes = 0xFE;
  m.date = kNoon991231;
  ms.push_back(m);
  // Origin whose first byte is 0 is local whatever follows; 6-character to.
  m = Make(13, 'B', 99999, "Q6ABCD", "Q5DEF", "12345678901234567890123456789012");
  m.via = "AB.CDEFG";
  m.origin = std::string("\0XYZ", 4);
  m.attributes = 3;
  m.date = kNoon000101;
  ms.push_back(m);
  // Via beginning with a dot: no "@"; negative size and date; remote.
  m = Make(14, 'B', -1, "ALL", "Q5DEF", "Negative size");
  m.via = ".EU";
  m.origin = "X";
  m.date = kNoon691231;
  ms.push_back(m);
  // A title that fills its 61 bytes, with the attributes byte after it.
  std::string sixty_one;
  for (int i = 0; i < 6; ++i) sixty_one += "0123456789";
  sixty_one += "X";
  m = Make(15, 'B', 7, "ALL", "Q5DEF", sixty_one);
  m.via = "ABCDEFG";
  m.attributes = 0x41;
  ms.push_back(m);
  // Six characters of size: the line moves one column to the right.
  m = Make(16, 'B', -99999, "ALL", "Q5DEF", "Six digit size");
  m.via = "ABCDEF.G";
  ms.push_back(m);
  // Numbers and sizes wider than their columns are written in full.
  ms.push_back(Make(1234567, 'B', 123456, "ALL", "Q5DEF", "Wide"));
  m = Make(99999999, 'B', 1, "ALL", "Q5DEF", "Eight digits");
  m.via = "X";
  ms.push_back(m);
  for (Msg& each : ms) each.filler = 0xAA;  // bytes never interpreted

  Host h;
  EXPECT_EQ(answer_to(h, ms, "Q1ABC"),
            kHead +
                "99999999 B     1 ALL   @X      Q5DEF  231114  L Eight digits\n"
                "1234567 B 123456 ALL           Q5DEF  231114  L Wide\n"
                "    16 B -99999 ALL   @ABCDEF Q5DEF  231114  L Six digit size\n"
                "    15 B     7 ALL   @ABCDEF Q5DEF  231114 DL 01234567890123456789012345678901\n"
                "    14 B    -1 ALL           Q5DEF  691231    Negative size\n"
                "    13 B 99999 Q6ABCD@AB     Q5DEF  000101 DL 12345678901234567890123456789012\n"
                "    12 B     0 ALL   @ABCDEF Q5DEFG 991231  L \n"
                "    11 B     5 TECH  @DB0ABC Q6GHI  240229 D  abcdefghijklmnopqrstuvwxyz012345\n"
                "    10 B  1234 ALL   @EU     Q5DEF  231114  L Hello world\n"
                "/EX\n");
  EXPECT_FALSE(h.exists("request.txt"));
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 100000000));
}

TEST(ListingLine, SevenCharacterCallsignsWithoutNul) {
  // `to` and `from` fill their 7-byte fields: the text ends at the field's
  // end (the next field is not read), is shown whole, and never equals a
  // sender of 6 characters.
  std::vector<Msg> ms = {Make(20, 'B', 10, "ABCDEFG", "Q5DEF", "Seven to", "EU"),
                         Make(21, 'B', 10, "ALL", "Q5DEFGH", "Seven from", "EU"),
                         Make(22, 'P', 10, "Q1ABCDX", "Q5DEF", "Not for you")};
  ms[0].bid = "BIDXYZ12";
  ms[2].bid = "Q1ABCD";
  ms.push_back(Make(23, 'P', 10, "Q5DEF", "Q1ABCDX", "Not from you"));
  ms.push_back(Make(24, 'P', 10, "Q1ABCD", "Q5DEF", "For you"));
  ms.push_back(Make(25, 'P', 10, "Q5DEFGH", "Q1ABCD", "From you"));

  Host h;
  EXPECT_EQ(answer_to(h, ms, "Q1ABCD"),
            "#\nSP Q1ABCD < TORVIN\nTorVin reply\n"
            "    25 P    10 Q5DEFGH        Q1ABCD 231114  L From you\n"
            "    24 P    10 Q1ABCD        Q5DEF  231114  L For you\n"
            "    21 B    10 ALL   @EU     Q5DEFGH 231114  L Seven from\n"
            "    20 B    10 ABCDEFG@EU     Q5DEF  231114  L Seven to\n"
            "/EX\n");
}

TEST(ListingLine, ControlBytesFromTheRecordAreWrittenAsDots) {
  const std::vector<Msg> ms = {Make(30, 'B', 1, "AL\nL", "Q5\x7f", "Hi\r\n/EX\nSP X < Y", "E\x01U"),
                               Make(31, '\n', 1, "Q1ABC", "Q5DEF", "\x1b[2Jclear"),
                               Make(32, 'B', 1, "ALL", "Q5DEF", "caf\xe9 \x80\xff"),
                               Make(33, '\x7f', 1, "Q1ABC", "Q5DEF", "\ttab", "\x01.EU"),
                               Make(34, 'B', 1, "\x01", "\x1f", "\x01\x02\x03", "\x7f\x7f")};

  Host h;
  const std::string appended = answer_to(h, ms, "Q1ABC");
  EXPECT_EQ(appended, kHead +
                          "    34 B     1 .     @..     .      231114  L ...\n"
                          "    33 .     1 Q1ABC @.      Q5DEF  231114  L .tab\n"
                          "    32 B     1 ALL           Q5DEF  231114  L caf\xe9 \x80\xff\n"
                          "    31 .     1 Q1ABC         Q5DEF  231114  L .[2Jclear\n"
                          "    30 B     1 AL.L  @E.U    Q5.    231114  L Hi../EX.SP X < Y\n"
                          "/EX\n");
  // The reply is exactly its 3 head lines, 5 listing lines and "/EX".
  EXPECT_EQ(std::count(appended.begin(), appended.end(), '\n'), 9);
}

// ---------------------------------------------------------------------------
// Who sees which record.

std::vector<Msg> VisibilityRecords() {
  struct Row {
    int32_t number;
    char type;
    char status;
    const char* to;
    const char* from;
  };
  const Row rows[] = {
      {1, 'B', 'N', "ALL", "Q5DEF"},     // bulletin: everybody
      {2, 'B', 'K', "ALL", "Q5DEF"},     // killed: nobody
      {3, 'B', 'A', "ALL", "Q5DEF"},     // archived: nobody
      {4, 'P', 'N', "Q1ABC", "Q5DEF"},   // to the sender
      {5, 'P', 'N', "Q2XYZ", "Q1ABC"},   // from the sender
      {6, 'P', 'N', "Q3AAA", "Q2XYZ"},   // between two others
      {7, 'P', 'N', "q1abc", "Q5DEF"},   // to the sender in lower case
      {8, 'P', 'K', "Q1ABC", "Q5DEF"},   // to the sender, killed
      {9, 'P', 'A', "Q2XYZ", "Q1ABC"},   // from the sender, archived
      {10, 'b', 'N', "ALL", "Q5DEF"},    // lower-case b is no bulletin
      {11, 'T', 'Y', "Q1ABC", "Q5DEF"},  // any other type and status
      {12, 'B', 'k', "ALL", "Q5DEF"},    // lower-case k is listable
      {13, 'P', 'N', "Q1ABCD", "Q1AB"},  // longer and shorter callsigns
      {14, 'B', '\0', "ALL", "Q5DEF"},   // status byte 0 is listable
      {15, 'P', 'N', "Q2XYZ", "Q3AAA"},  // between two others
      {16, 'P', ' ', "ALL", "Q1ABC"},    // from the sender, to ALL
  };
  std::vector<Msg> ms;
  for (const Row& row : rows) {
    Msg m = Make(row.number, row.type, row.number, row.to, row.from, "V" + std::to_string(row.number));
    m.status = row.status;
    ms.push_back(m);
  }
  return ms;
}

// A request to the records above, and the lines its sender sees.
struct VisibilityCase : NamedRow {
  std::string sender;
  std::string title;
  std::string address;  // of the reply
  std::string lines;    // newest first
  int32_t next_number;  // the sender's bookmark after it
};

class Visibility : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(Visibility, ListsWhatTheSenderMaySee) {
  const VisibilityCase& c = GetParam();
  Host h;
  h.write_dirmes(VisibilityRecords());
  const RunResult r = h.ask(request(c.sender, c.title));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, "#\nSP " + c.address + " < TORVIN\nTorVin reply\n" + c.lines + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark(c.sender, c.next_number));
}

const std::string kSeenByQ1ABC =
    "    16 P    16 ALL           Q1ABC  231114  L V16\n"
    "    14 B    14 ALL           Q5DEF  231114  L V14\n"
    "    12 B    12 ALL           Q5DEF  231114  L V12\n"
    "    11 T    11 Q1ABC         Q5DEF  231114  L V11\n"
    "     5 P     5 Q2XYZ         Q1ABC  231114  L V5\n"
    "     4 P     4 Q1ABC         Q5DEF  231114  L V4\n"
    "     1 B     1 ALL           Q5DEF  231114  L V1\n";

INSTANTIATE_TEST_SUITE_P(
    Records, Visibility,
    ::testing::Values(VisibilityCase{"bulletins_for_all_personal_messages_for_sender_and_addressee", "Q1ABC", "1",
                                     "Q1ABC", kSeenByQ1ABC, 17},
                      VisibilityCase{"keyed_by_the_sender_not_the_reply_to", "Q1ABC", "1 q2xyz@q3bbs", "Q2XYZ @ Q3BBS",
                                     kSeenByQ1ABC, 17},
                      VisibilityCase{"callsigns_compared_case_sensitively", "q1abc", "1", "q1abc",
                                     "    14 B    14 ALL           Q5DEF  231114  L V14\n"
                                     "    12 B    12 ALL           Q5DEF  231114  L V12\n"
                                     "     7 P     7 q1abc         Q5DEF  231114  L V7\n"
                                     "     1 B     1 ALL           Q5DEF  231114  L V1\n",
                                     15}),
    ByName());

// ---------------------------------------------------------------------------
// Where the scan stops: at the first record, from the end, whose number is
// below the start number, before any other test of that record.

struct StopRecord {
  int32_t number;
  char type;
  char status;
};

struct StopCase : NamedRow {
  std::vector<StopRecord> records;  // in file order
  std::string title;
  std::vector<int32_t> listed;  // the numbers of the bulletins listed, in the order of their lines
  int32_t bookmark;             // 0: no bookmark stored
};

// The listing line of the bulletin numbered `number` that ScanStop writes.
std::string stop_line(int32_t number) {
  char line[80];
  (void)std::snprintf(line, sizeof line, "%6d B     1 ALL           Q5DEF  231114  L S%d\n", number, number);
  return line;
}

class ScanStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(ScanStop, EndsAtTheFirstNumberBelowTheStart) {
  const StopCase& c = GetParam();
  std::vector<Msg> ms;
  for (const StopRecord& s : c.records) {
    Msg m = Make(s.number, s.type, 1, s.type == 'B' ? "ALL" : "Q2XYZ", s.type == 'B' ? "Q5DEF" : "Q3AAA",
                 "S" + std::to_string(s.number));
    m.status = s.status;
    ms.push_back(m);
  }
  Host h;
  h.write_dirmes(ms);
  const RunResult r = h.ask(request("Q1ABC", c.title));
  ExpectAnswered(r);
  std::string lines;
  for (const int32_t number : c.listed) lines += stop_line(number);
  EXPECT_EQ(r.appended, kHead + lines + "/EX\n");
  if (c.bookmark == 0) {
    EXPECT_EQ(h.read("TORVIN/torvin.dat").value_or(""), "");
  } else {
    EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", c.bookmark));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanStop,
    ::testing::Values(
        StopCase{"killed_record_below_start_ends_scan", {{7, 'B', 'N'}, {4, 'B', 'K'}, {20, 'B', 'N'}}, "5", {20}, 21},
        StopCase{
            "invisible_record_below_start_ends_scan", {{9, 'B', 'N'}, {2, 'P', 'N'}, {12, 'B', 'N'}}, "5", {12}, 13},
        StopCase{"numbers_out_of_order", {{30, 'B', 'N'}, {10, 'B', 'N'}, {25, 'B', 'N'}}, "20", {25}, 26},
        StopCase{"start_equal_to_a_number_is_listed", {{3, 'B', 'N'}, {5, 'B', 'N'}, {8, 'B', 'N'}}, "5", {8, 5}, 9},
        StopCase{"start_above_every_number", {{3, 'B', 'N'}, {5, 'B', 'N'}, {8, 'B', 'N'}}, "9", {}, 0},
        StopCase{"killed_record_at_start_is_skipped_not_a_stop",
                 {{8, 'B', 'N'}, {5, 'B', 'K'}, {7, 'B', 'N'}},
                 "5",
                 {7, 8},
                 8},
        StopCase{"next_number_from_first_listed_not_highest", {{30, 'B', 'N'}, {12, 'B', 'N'}}, "10", {12, 30}, 13},
        StopCase{
            "newest_invisible_next_from_first_listed", {{7, 'B', 'N'}, {8, 'B', 'N'}, {20, 'P', 'N'}}, "1", {8, 7}, 9},
        StopCase{"number_zero_is_listed", {{0, 'B', 'N'}, {1, 'B', 'N'}}, "-3", {1, 0}, 2},
        StopCase{"negative_numbers", {{-10, 'B', 'N'}, {-3, 'B', 'N'}, {4, 'B', 'N'}}, "-5", {4, -3}, 5},
        StopCase{"everything_invisible", {{3, 'B', 'K'}, {5, 'P', 'N'}, {8, 'B', 'A'}}, "1", {}, 0}),
    ByName());

// ---------------------------------------------------------------------------
// Reading in chunks of 50 records gives the same listing as one read of the
// whole file, and the header record (record 0) is never listed, even when it
// looks like a visible bulletin numbered 0.

struct ChunkCase {
  int count;
  int32_t start;
  bool mixed;  // some records killed or personal
};

void PrintTo(const ChunkCase& c, std::ostream* os) {
  *os << c.count << " records from " << c.start << (c.mixed ? ", some killed or personal" : "");
}

class Chunks : public ::testing::TestWithParam<ChunkCase> {};

bool Killed(int i) { return i % 7 == 0; }
char TypeOf(int i) { return i % 5 == 0 ? 'P' : 'B'; }
std::string ToOf(int i) { return i % 10 == 0 ? "Q1ABC" : i % 5 == 0 ? "Q2XYZ" : "ALL"; }

// The listing line of record i, from the column table: number (6), type,
// size (5), `to` (6), a blank for "@" and six for the empty via column, a
// blank, `from` (6), a blank, the date, a blank, no D, L, a blank, the title.
std::string ChunkLine(int i, char type, const std::string& to) {
  char buf[100];
  (void)std::snprintf(buf, sizeof buf, "%6d %c %5d %-6s        Q5DEF  231114  L Msg %d\n", i, type, 3 * i, to.c_str(),
                      i);
  return buf;
}

TEST_P(Chunks, GiveTheSameListingAsOneRead) {
  const ChunkCase& c = GetParam();
  std::string file = Make(0, 'B', 0, "ALL", "Q5DEF", "HEADER").bytes();
  std::string lines;
  int32_t next = 0;
  for (int i = 1; i <= c.count; ++i) {
    Msg m = Make(i, c.mixed ? TypeOf(i) : 'B', 3 * i, c.mixed ? ToOf(i) : "ALL", "Q5DEF", "Msg " + std::to_string(i));
    if (c.mixed && Killed(i)) m.status = 'K';
    file += m.bytes();
  }
  for (int i = c.count; i >= std::max(c.start, 1); --i) {
    if (c.mixed) {
      if (Killed(i) || (TypeOf(i) != 'B' && ToOf(i) != "Q1ABC")) continue;
      lines += ChunkLine(i, TypeOf(i), ToOf(i));
    } else {
      lines += ChunkLine(i, 'B', "ALL");
    }
    if (next == 0) next = i + 1;
  }
  Host h;
  h.write("dirmes.sys", file);
  const RunResult r = h.ask(request("Q1ABC", std::to_string(c.start)));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + lines + "/EX\n");
  if (next == 0) {
    EXPECT_EQ(h.read("TORVIN/torvin.dat").value_or(""), "");
  } else {
    EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", next));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Chunks,
                         ::testing::Values(ChunkCase{0, 0, false}, ChunkCase{1, 0, false}, ChunkCase{49, 0, false},
                                           ChunkCase{50, 0, false}, ChunkCase{51, 0, false}, ChunkCase{99, 0, false},
                                           ChunkCase{100, 0, false}, ChunkCase{101, 0, false}, ChunkCase{120, 0, false},
                                           ChunkCase{300, 0, false}, ChunkCase{51, 1, false}, ChunkCase{51, 2, false},
                                           ChunkCase{50, 50, false}, ChunkCase{120, 15, false},
                                           ChunkCase{120, 20, false}, ChunkCase{120, 21, false},
                                           ChunkCase{120, 70, false}, ChunkCase{120, 71, false},
                                           ChunkCase{300, 299, false}, ChunkCase{49, 0, true}, ChunkCase{51, 0, true},
                                           ChunkCase{120, 0, true}, ChunkCase{120, 18, true}, ChunkCase{300, 0, true},
                                           ChunkCase{300, 151, true}),
                         [](const auto& tp) {
                           return "records_" + std::to_string(tp.param.count) + "_from_" +
                                  std::to_string(tp.param.start) + (tp.param.mixed ? "_mixed" : "");
                         });

// ---------------------------------------------------------------------------
// Directories without whole message records, and a partial last record.

struct ShortCase : NamedRow {
  std::string file;
};

class ShortDirmes : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortDirmes, ListsNothingAndStoresNoBookmark) {
  Host h;
  h.write("dirmes.sys", GetParam().file);
  const RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat").value_or(""), "");
  EXPECT_FALSE(h.exists("request.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ShortDirmes,
    ::testing::Values(
        ShortCase{"empty", ""}, ShortCase{"one_byte", "B"},
        ShortCase{"part_of_a_record", Make(5, 'B', 1, "ALL", "Q5DEF", "Part").bytes().substr(0, 100)},
        ShortCase{"one_short_of_a_record", Make(5, 'B', 1, "ALL", "Q5DEF", "Part").bytes().substr(0, 193)},
        ShortCase{"header_only", Make(5, 'B', 1, "ALL", "Q5DEF", "Header").bytes()},
        ShortCase{"header_and_part_of_a_record", Make(5, 'B', 1, "ALL", "Q5DEF", "Header").bytes() +
                                                     Make(6, 'B', 1, "ALL", "Q5DEF", "Part").bytes().substr(0, 150)},
        ShortCase{"header_and_one_short_of_a_record",
                  Make(5, 'B', 1, "ALL", "Q5DEF", "Header").bytes() +
                      Make(6, 'B', 1, "ALL", "Q5DEF", "Part").bytes().substr(0, 193)}),
    ByName());

struct PartialCase : NamedRow {
  int count;     // whole message records
  size_t extra;  // bytes of a further record the host is still writing
};

class PartialLastRecord : public ::testing::TestWithParam<PartialCase> {};

TEST_P(PartialLastRecord, IsIgnored) {
  const PartialCase& c = GetParam();
  std::vector<Msg> ms;
  std::string lines;
  for (int i = 1; i <= c.count; ++i) ms.push_back(Make(i, 'B', 3 * i, "ALL", "Q5DEF", "Msg " + std::to_string(i)));
  for (int i = c.count; i >= 1; --i) lines += ChunkLine(i, 'B', "ALL");
  Host h;
  h.write("dirmes.sys", dirmes(ms) + Make(999, 'B', 1, "ALL", "Q5DEF", "Growing").bytes().substr(0, c.extra));
  const RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + lines + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", c.count + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Files, PartialLastRecord,
    ::testing::Values(PartialCase{"one_record_and_1", 1, 1}, PartialCase{"one_record_and_193", 1, 193},
                      PartialCase{"three_records_and_100", 3, 100}, PartialCase{"fifty_records_and_97", 50, 97},
                      PartialCase{"sixty_records_and_97", 60, 97}, PartialCase{"sixty_records_and_193", 60, 193},
                      PartialCase{"hundred_twenty_records_and_50", 120, 50}),
    ByName());

// The request file is deleted once the listing is in the import file, also
// when the listing is long enough to pass the 256 KiB output buffer.
TEST(Listing, LongListingIsWrittenWholeAndTheRequestDeleted) {
  std::vector<Msg> ms;
  std::string lines;
  for (int i = 1; i <= 6000; ++i) ms.push_back(Make(i, 'B', 3 * i, "ALL", "Q5DEF", "Msg " + std::to_string(i)));
  for (int i = 6000; i >= 1; --i) lines += ChunkLine(i, 'B', "ALL");
  Host h;
  h.write_dirmes(ms);
  h.write("import.txt", "SP Q7OLD\nOld\n/EX\n");
  const RunResult r = h.ask(request("Q1ABC", "1"));
  ExpectAnswered(r);
  EXPECT_GT(lines.size(), 256u * 1024u);
  EXPECT_EQ(h.read("import.txt"), "SP Q7OLD\nOld\n/EX\n" + kHead + lines + "/EX\n");
  EXPECT_FALSE(h.exists("request.txt"));
}

}  // namespace
}  // namespace torvin::test
