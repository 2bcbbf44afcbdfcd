// End-to-end tests of the bookmark store: a title "0" resumes from
// the sender's stored next number, and a listing that wrote at least one line
// stores the newest listed number plus 1 in TORVIN/torvin.dat, a file of
// 12-byte records (callsign, NUL padding to 8 bytes, little-endian number).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_expect.h"
#include "host.h"
#include "messages.h"
#include "support/case_name.h"

namespace torvin::test {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

std::vector<Msg> Bulletins(const std::vector<int32_t>& numbers) {
  std::vector<Msg> ms;
  ms.reserve(numbers.size());
  for (int32_t n : numbers) ms.push_back(Bulletin(n, 1, "Msg " + std::to_string(n)));
  return ms;
}

const std::string kHead = "#\nSP Q1ABC < TORVIN\nTorVin reply\n";
const std::string k11 = "    11 B     1 ALL           Q5DEF  231114  L Msg 11\n";
const std::string k10 = "    10 B     1 ALL           Q5DEF  231114  L Msg 10\n";
const std::string k9 = "     9 B     1 ALL           Q5DEF  231114  L Msg 9\n";
const std::string k8 = "     8 B     1 ALL           Q5DEF  231114  L Msg 8\n";
const std::string k7 = "     7 B     1 ALL           Q5DEF  231114  L Msg 7\n";
const std::string k6 = "     6 B     1 ALL           Q5DEF  231114  L Msg 6\n";
const std::string k5 = "     5 B     1 ALL           Q5DEF  231114  L Msg 5\n";
const std::string kAll = k9 + k8 + k7 + k6 + k5;

// The listing reply to `to` (as its send line names it) with these lines.
std::string Reply(const std::string& to, const std::string& lines) {
  return "#\nSP " + to + " < TORVIN\nTorVin reply\n" + lines + "/EX\n";
}

// Host with bulletins 5 to 9 and, unless `store` is "<none>", that store.
void Prepare(const Host& h, const std::string& store) {
  h.write_dirmes(Bulletins({5, 6, 7, 8, 9}));
  if (store != "<none>") h.write("TORVIN/torvin.dat", store);
}

// One run of a request in the same host folder as the runs before it.
struct Step {
  std::string sender;
  std::string title;
  std::string answer;               // everything the run appends to import.txt
  std::string after;                // TORVIN/torvin.dat after the run ("": missing or empty)
  std::vector<int32_t> board = {};  // when given, dirmes.sys is rewritten to these bulletins first
};

// A host folder with a board and a store, then runs in a row: each answers
// and leaves its store.
struct BookmarkCase {
  std::string name;
  std::optional<std::string> store;  // TORVIN/torvin.dat before the first run; nothing: no file
  std::vector<Step> steps;
  std::vector<int32_t> board = {5, 6, 7, 8, 9};
};

void PrintTo(const BookmarkCase& c, std::ostream* os) { *os << c.name; }

class Bookmark : public ::testing::TestWithParam<BookmarkCase> {};

TEST_P(Bookmark, EachRunListsFromItsNumberAndStoresTheNext) {
  const BookmarkCase& c = GetParam();
  Host h;
  h.write_dirmes(Bulletins(c.board));
  if (c.store) h.write("TORVIN/torvin.dat", *c.store);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("run " + std::to_string(i + 1) + ": " + step.sender + " \"" + step.title + "\"");
    if (!step.board.empty()) h.write_dirmes(Bulletins(step.board));
    const RunResult r = h.ask(request(step.sender, step.title));
    ExpectAnswered(r);
    EXPECT_EQ(r.appended, step.answer);
    EXPECT_EQ(h.read("TORVIN/torvin.dat").value_or(""), step.after);
    EXPECT_FALSE(h.exists("request.txt"));
  }
}

const std::string kOthers =
    bookmark("Q1AB", 8) + bookmark("Q1ABCD", 8) + std::string("Q1ABCXYZ", 8) + bookmark("", 8).substr(8);
const std::string kStoredAfterTheNul = std::string("Q1ABC\0XY", 8);
const std::string kMaxAnd5 =
    "2147483647 B     1 ALL           Q5DEF  231114  L Msg 2147483647\n"
    "     5 B     1 ALL           Q5DEF  231114  L Msg 5\n";

INSTANTIATE_TEST_SUITE_P(
    Runs, Bookmark,
    ::testing::Values(
        BookmarkCase{.name = "without_a_store_title_zero_lists_from_zero_and_creates_one_record",
                     .store = std::nullopt,
                     .steps = {{"Q1ABC", "0", Reply("Q1ABC", kAll), std::string("Q1ABC\0\0\0\x0a\0\0\0", 12)}}},
        BookmarkCase{.name = "title_zero_resumes_from_the_stored_number",
                     .store = bookmark("Q1ABC", 8),
                     .steps = {{"Q1ABC", "0", Reply("Q1ABC", k9 + k8), bookmark("Q1ABC", 10)}}},
        BookmarkCase{.name = "record_is_rewritten_in_place",
                     .store = bookmark("Q2XYZ", 5) + bookmark("Q1ABC", 7) + bookmark("Q3AAA", 9),
                     .steps = {{"Q1ABC", "0", Reply("Q1ABC", k9 + k8 + k7),
                                bookmark("Q2XYZ", 5) + bookmark("Q1ABC", 10) + bookmark("Q3AAA", 9)}}},
        BookmarkCase{
            .name = "second_listing_rewrites_the_same_record",
            .store = std::nullopt,
            .steps = {{"Q1ABC", "0", Reply("Q1ABC", kAll), bookmark("Q1ABC", 10)},
                      {"Q1ABC", "0", Reply("Q1ABC", k11 + k10), bookmark("Q1ABC", 12), {5, 6, 7, 8, 9, 10, 11}},
                      // Nothing new: no line, the store is left alone.
                      {"Q1ABC", "0", Reply("Q1ABC", ""), bookmark("Q1ABC", 12)}}},
        BookmarkCase{.name = "lower_next_number_replaces_the_stored_one",
                     .store = bookmark("Q1ABC", 100),
                     .steps = {{"Q1ABC", "0", Reply("Q1ABC", ""), bookmark("Q1ABC", 100)},
                               {"Q1ABC", "6", Reply("Q1ABC", k9 + k8 + k7 + k6), bookmark("Q1ABC", 10)}}},
        BookmarkCase{.name = "listing_without_lines_leaves_the_store_alone",
                     .store = bookmark("Q2XYZ", 3) + bookmark("Q1ABC", 50),
                     .steps = {{"Q1ABC", "0", Reply("Q1ABC", ""), bookmark("Q2XYZ", 3) + bookmark("Q1ABC", 50)}}},
        BookmarkCase{.name = "listing_without_lines_makes_no_store",
                     .store = std::nullopt,
                     .steps = {{"Q1ABC", "100", Reply("Q1ABC", ""), ""}}},
        BookmarkCase{.name = "callsigns_that_differ_in_case_have_separate_records",
                     .store = bookmark("q1abc", 8),
                     .steps = {{"Q1ABC", "0", Reply("Q1ABC", kAll), bookmark("q1abc", 8) + bookmark("Q1ABC", 10)},
                               {"q1abc", "0", Reply("q1abc", k9 + k8), bookmark("q1abc", 10) + bookmark("Q1ABC", 10)}}},
        BookmarkCase{.name = "only_the_first_of_two_records_is_read_and_rewritten",
                     .store = bookmark("Q1ABC", 8) + bookmark("Q1ABC", 6),
                     .steps = {{"Q1ABC", "0", Reply("Q1ABC", k9 + k8), bookmark("Q1ABC", 10) + bookmark("Q1ABC", 6)}}},
        BookmarkCase{
            .name = "callsign_bytes_after_the_nul_are_kept",
            .store = kStoredAfterTheNul + bookmark("", 8).substr(8),
            .steps = {{"Q1ABC", "0", Reply("Q1ABC", k9 + k8), kStoredAfterTheNul + bookmark("", 10).substr(8)}}},
        BookmarkCase{.name = "records_of_other_callsigns_do_not_match",
                     .store = kOthers,
                     .steps = {{"Q1ABC", "0", Reply("Q1ABC", kAll), kOthers + bookmark("Q1ABC", 10)}}},
        BookmarkCase{
            .name = "six_character_callsign_record",
            .store = std::nullopt,
            .steps = {{"Q1ABCD", "7", Reply("Q1ABCD", k9 + k8 + k7), std::string("Q1ABCD\0\0\x0a\0\0\0", 12)}}},
        BookmarkCase{.name = "empty_store_file",
                     .store = "",
                     .steps = {{"Q1ABC", "0", Reply("Q1ABC", kAll), bookmark("Q1ABC", 10)}}},
        BookmarkCase{.name = "is_keyed_by_the_sender_not_the_reply_to",
                     .store = bookmark("Q2XYZ", 9) + bookmark("Q1ABC", 8),
                     .steps = {{"Q1ABC", "0 q2xyz@q3bbs", Reply("Q2XYZ @ Q3BBS", k9 + k8),
                                bookmark("Q2XYZ", 9) + bookmark("Q1ABC", 10)}}},
        BookmarkCase{.name = "negative_stored_number",
                     .store = bookmark("Q1ABC", -3),
                     .steps = {{"Q1ABC", "0",
                                Reply("Q1ABC",
                                      "     4 B     1 ALL           Q5DEF  231114  L Msg 4\n"
                                      "    -2 B     1 ALL           Q5DEF  231114  L Msg -2\n"),
                                bookmark("Q1ABC", 5)}},
                     .board = {-5, -2, 4}},
        BookmarkCase{.name = "stored_maximum_lists_nothing",
                     .store = bookmark("Q1ABC", kMax),
                     .steps = {{"Q1ABC", "0", Reply("Q1ABC", ""), bookmark("Q1ABC", kMax)}}},
        // 2147483647 + 1 in 32 bits is -2147483648, and that bookmark lists
        // every message again.
        BookmarkCase{.name = "next_number_wraps_at_the_largest_message_number",
                     .store = std::nullopt,
                     .steps = {{"Q1ABC", "0", Reply("Q1ABC", kMaxAnd5), std::string("Q1ABC\0\0\0\0\0\0\x80", 12)},
                               {"Q1ABC", "0", Reply("Q1ABC", kMaxAnd5), bookmark("Q1ABC", kMin)}},
                     .board = {5, kMax}}),
    ByName());

// An incomplete last record is never read as a record; a record that must
// be appended is written at the end of the last whole record.
struct PartialStoreCase : NamedRow {
  std::string store;
  std::string lines;
  std::string after;
};

class PartialStore : public ::testing::TestWithParam<PartialStoreCase> {};

TEST_P(PartialStore, IncompleteTailIsNotARecord) {
  const PartialStoreCase& c = GetParam();
  Host h;
  Prepare(h, c.store);
  const RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + c.lines + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PartialStore,
    ::testing::Values(
        PartialStoreCase{"only_a_partial_record", bookmark("Q1ABC", 8).substr(0, 5), kAll, bookmark("Q1ABC", 10)},
        PartialStoreCase{"partial_record_of_the_sender", bookmark("Q2XYZ", 5) + bookmark("Q1ABC", 8).substr(0, 11),
                         kAll, bookmark("Q2XYZ", 5) + bookmark("Q1ABC", 10)},
        PartialStoreCase{"partial_record_of_another", bookmark("Q2XYZ", 5) + bookmark("Q3AAA", 8).substr(0, 1), kAll,
                         bookmark("Q2XYZ", 5) + bookmark("Q1ABC", 10)},
        PartialStoreCase{"two_records_and_a_partial",
                         bookmark("Q2XYZ", 5) + bookmark("Q3AAA", 6) + std::string("Q1ABC\0\0\0\x07", 9), kAll,
                         bookmark("Q2XYZ", 5) + bookmark("Q3AAA", 6) + bookmark("Q1ABC", 10)}),
    ByName());

TEST(PartialStore, WholeRecordBeforeTheTailIsFound) {
  Host h;
  Prepare(h, bookmark("Q1ABC", 7) + "xyz");
  const RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + k9 + k8 + k7 + "/EX\n");
  // The record is rewritten in place; whether the tail is kept is not said.
  const std::string after = h.read("TORVIN/torvin.dat").value_or("");
  EXPECT_EQ(after.substr(0, 12), bookmark("Q1ABC", 10));
  EXPECT_TRUE(after.size() == 12 || after == bookmark("Q1ABC", 10) + "xyz") << after.size();
}

// A run that ends with the help or the request-error reply never writes the
// store.
class EndingReply : public ::testing::TestWithParam<std::string> {};

TEST_P(EndingReply, NeverWritesTheStore) {
  Host h;
  Prepare(h, bookmark("Q1ABC", 6));
  RunResult r = h.ask(request("Q1ABC", GetParam()));
  ExpectAnswered(r);
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 6));

  Host fresh;
  Prepare(fresh, "<none>");
  r = fresh.ask(request("Q1ABC", GetParam()));
  ExpectAnswered(r);
  EXPECT_EQ(fresh.read("TORVIN/torvin.dat").value_or(""), "");
}

INSTANTIATE_TEST_SUITE_P(Titles, EndingReply, ::testing::Values("HELP", "nonsense", "-1", "-2"), ByName());

}  // namespace
}  // namespace torvin::test
