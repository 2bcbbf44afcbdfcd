// End-to-end tests of the bookmark store: a title "0" resumes from
// the sender's stored next number, and a listing that wrote at least one line
// stores the newest listed number plus 1 in TORVIN/torvin.dat, a file of
// 12-byte records (callsign, NUL padding to 8 bytes, little-endian number).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "e2e_expect.h"
#include "host.h"

namespace torvin::test {
namespace {

constexpr int32_t kNoon231114 = 1699963200;  // 2023-11-14 12:00:00 UTC
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

Msg Bulletin(int32_t number) {
  Msg m;
  m.number = number;
  m.size = 1;
  m.to = "ALL";
  m.from = "Q5DEF";
  m.date = kNoon231114;
  m.title = "Msg " + std::to_string(number);
  return m;
}

std::vector<Msg> Bulletins(const std::vector<int32_t>& numbers) {
  std::vector<Msg> ms;
  ms.reserve(numbers.size());
  for (int32_t n : numbers) ms.push_back(Bulletin(n));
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

// Host with bulletins 5 to 9 and, unless `store` is "<none>", that store.
void Prepare(const Host& h, const std::string& store) {
  h.write_dirmes(Bulletins({5, 6, 7, 8, 9}));
  if (store != "<none>") h.write("TORVIN/torvin.dat", store);
}

TEST(Bookmark, WithoutAStoreTitleZeroListsFromZeroAndCreatesOneRecord) {
  Host h;
  Prepare(h, "<none>");
  const RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + kAll + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), std::string("Q1ABC\0\0\0\x0a\0\0\0", 12));
  EXPECT_FALSE(h.exists("request.txt"));
}

TEST(Bookmark, TitleZeroResumesFromTheStoredNumber) {
  Host h;
  Prepare(h, bookmark("Q1ABC", 8));
  const RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + k9 + k8 + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 10));
}

TEST(Bookmark, RecordIsRewrittenInPlace) {
  Host h;
  Prepare(h, bookmark("Q2XYZ", 5) + bookmark("Q1ABC", 7) + bookmark("Q3AAA", 9));
  const RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + k9 + k8 + k7 + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q2XYZ", 5) + bookmark("Q1ABC", 10) + bookmark("Q3AAA", 9));
}

TEST(Bookmark, SecondListingRewritesTheSameRecord) {
  Host h;
  Prepare(h, "<none>");
  RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 10));
  h.write_dirmes(Bulletins({5, 6, 7, 8, 9, 10, 11}));
  r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + k11 + k10 + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 12));
  // Nothing new: no line, the store is left alone.
  r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 12));
}

TEST(Bookmark, LowerNextNumberReplacesTheStoredOne) {
  Host h;
  Prepare(h, bookmark("Q1ABC", 100));
  RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 100));
  r = h.ask(request("Q1ABC", "6"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + k9 + k8 + k7 + k6 + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 10));
}

TEST(Bookmark, ListingWithoutLinesWritesNothing) {
  Host h;
  Prepare(h, bookmark("Q2XYZ", 3) + bookmark("Q1ABC", 50));
  RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q2XYZ", 3) + bookmark("Q1ABC", 50));

  Host fresh;
  Prepare(fresh, "<none>");
  r = fresh.ask(request("Q1ABC", "100"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + "/EX\n");
  EXPECT_EQ(fresh.read("TORVIN/torvin.dat").value_or(""), "");
}

TEST(Bookmark, CallsignsThatDifferInCaseHaveSeparateRecords) {
  Host h;
  Prepare(h, bookmark("q1abc", 8));
  RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + kAll + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("q1abc", 8) + bookmark("Q1ABC", 10));
  r = h.ask(request("q1abc", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, "#\nSP q1abc < TORVIN\nTorVin reply\n" + k9 + k8 + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("q1abc", 10) + bookmark("Q1ABC", 10));
}

TEST(Bookmark, OnlyTheFirstOfTwoRecordsIsReadAndRewritten) {
  Host h;
  Prepare(h, bookmark("Q1ABC", 8) + bookmark("Q1ABC", 6));
  const RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + k9 + k8 + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 10) + bookmark("Q1ABC", 6));
}

TEST(Bookmark, CallsignBytesAfterTheNulAreKept) {
  Host h;
  const std::string stored = std::string("Q1ABC\0XY", 8);
  Prepare(h, stored + bookmark("", 8).substr(8));
  const RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + k9 + k8 + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), stored + bookmark("", 10).substr(8));
}

TEST(Bookmark, RecordsOfOtherCallsignsDoNotMatch) {
  Host h;
  const std::string others =
      bookmark("Q1AB", 8) + bookmark("Q1ABCD", 8) + std::string("Q1ABCXYZ", 8) + bookmark("", 8).substr(8);
  Prepare(h, others);
  const RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + kAll + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), others + bookmark("Q1ABC", 10));
}

TEST(Bookmark, SixCharacterCallsignRecord) {
  Host h;
  Prepare(h, "<none>");
  const RunResult r = h.ask(request("Q1ABCD", "7"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, "#\nSP Q1ABCD < TORVIN\nTorVin reply\n" + k9 + k8 + k7 + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), std::string("Q1ABCD\0\0\x0a\0\0\0", 12));
}

TEST(Bookmark, EmptyStoreFile) {
  Host h;
  Prepare(h, "");
  const RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + kAll + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 10));
}

TEST(Bookmark, IsKeyedByTheSenderNotTheReplyTo) {
  Host h;
  Prepare(h, bookmark("Q2XYZ", 9) + bookmark("Q1ABC", 8));
  const RunResult r = h.ask(request("Q1ABC", "0 q2xyz@q3bbs"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, "#\nSP Q2XYZ @ Q3BBS < TORVIN\nTorVin reply\n" + k9 + k8 + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q2XYZ", 9) + bookmark("Q1ABC", 10));
}

TEST(Bookmark, NegativeStoredNumber) {
  Host h;
  h.write_dirmes(Bulletins({-5, -2, 4}));
  h.write("TORVIN/torvin.dat", bookmark("Q1ABC", -3));
  const RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead +
                            "     4 B     1 ALL           Q5DEF  231114  L Msg 4\n"
                            "    -2 B     1 ALL           Q5DEF  231114  L Msg -2\n"
                            "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 5));
}

TEST(Bookmark, StoredMaximumListsNothing) {
  Host h;
  Prepare(h, bookmark("Q1ABC", kMax));
  const RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", kMax));
}

TEST(Bookmark, NextNumberWrapsAtTheLargestMessageNumber) {
  Host h;
  h.write_dirmes(Bulletins({5, kMax}));
  const std::string both =
      "2147483647 B     1 ALL           Q5DEF  231114  L Msg 2147483647\n"
      "     5 B     1 ALL           Q5DEF  231114  L Msg 5\n";
  RunResult r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + both + "/EX\n");
  // 2147483647 + 1 in 32 bits is -2147483648.
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), std::string("Q1ABC\0\0\0\0\0\0\x80", 12));
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", kMin));
  // That bookmark lists every message again.
  r = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + both + "/EX\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", kMin));
}

// An incomplete last record is never read as a record; a record that must
// be appended is written at the end of the last whole record.
struct PartialStoreCase {
  std::string name;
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
    [](const auto& tp) { return tp.param.name; });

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

INSTANTIATE_TEST_SUITE_P(Titles, EndingReply, ::testing::Values("HELP", "nonsense", "-1", "-2"),
                         [](const auto& tp) { return CaseName(tp.param); });

}  // namespace
}  // namespace torvin::test
