#include "host/message.h"

#include <gtest/gtest.h>

#include <string>

#include "host/command_line.h"

namespace torvin::host {
namespace {

template <typename F>
std::string usage_error(F&& f) {
  try {
    f();
  } catch (const UsageError& e) {
    return e.text();
  }
  return "";
}

Message defaults() {
  Message m;
  m.from = "Q9BBS";
  m.to = "ALL";
  m.date = 100;
  return m;
}

TEST(ParseMessageLine, FillsTheColumnsGivenAndKeepsTheDefaultsOfTheRest) {
  Message every;
  every.type = 'P';
  every.status = 'Y';
  every.to = "Q1ABC";
  every.via = "Q9BBS.#XX";
  every.from = "Q2XYZ";
  every.origin = "Q8BBS";
  every.bid = "4105_Q8BBS";
  every.title = "Sked";
  every.size = 945;
  every.date = 1797144000;
  every.attributes = 7;
  Message local = defaults();
  local.title = "73";
  local.origin = "";
  Message seven = defaults();
  seven.attributes = 1;
  const struct {
    const char* name;
    std::string line;
    Message message;
  } rows[] = {
      {"every column", "P\tY\tQ1ABC\tQ9BBS.#XX\tQ2XYZ\tQ8BBS\t4105_Q8BBS\tSked\t945\t2026-12-13 06:40\t7", every},
      {"origin local, the rest the defaults", "\t\t\t\t\tlocal\t\t73", local},
      {"only the last column", "\t\t\t\t\t\t\t\t\t\t1", seven},
      {"one empty column", "", defaults()},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_message_line(row.line, defaults()), row.message) << row.name;
}

TEST(ParseMessageLine, NamesTheColumnThatDoesNotParse) {
  const struct {
    std::string line;
    const char* error;
  } rows[] = {
      {"BB", "type must be one character, not \"BB\""},
      {"B\tNN", "status must be one character, not \"NN\""},
      {"\t\t\t\t\t\t\t\tlots", "size must be a whole number of 32 bits, not \"lots\""},
      {"\t\t\t\t\t\t\t\t\tsoon", "date must be YYYY-MM-DD, \"YYYY-MM-DD HH:MM\" (UTC) or @SECONDS, not \"soon\""},
      {"\t\t\t\t\t\t\t\t\t\t256", "attributes must be 0 to 255"},
      {"\t\t\t\t\t\t\t\t\t\t-1", "attributes must be 0 to 255"},
      {"\t\tSEVENCH", "to \"SEVENCH\" is longer than 6 characters"},
      {"\t\t\t\t\t\tTHIRTEEN_CHAR", "bid \"THIRTEEN_CHAR\" is longer than 12 characters"},
      {"\t\t\t\t\t\t\ttitle\r", "title holds a NUL, tab or line end"},
      {"B\tN\tALL\t\t\t\t\t\t\t\t1\t1", "a message line has at most 11 tab-separated columns, this one has 12"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(usage_error([&] { parse_message_line(row.line, defaults()); }), row.error) << row.line;
}

TEST(SetField, SetsAFieldAsItsColumnDoesAndNamesItAsTold) {
  Message m;
  set_field(m, 5, "local", "--origin");
  EXPECT_EQ(m.origin, "");
  set_field(m, 10, "255", "--attributes");
  EXPECT_EQ(m.attributes, 255);
  const struct {
    size_t field;
    const char* text;
    const char* error;
  } rows[] = {
      {0, "BB", "--type must be one character, not \"BB\""},
      {0, "", "--type must be one character, not \"\""},
      // A tab separates the columns of a message line: it is no type.
      {1, "\t", "--status must be one character, not \"\t\""},
      {8, "12k", "--size must be a whole number of 32 bits, not \"12k\""},
      {8, "2147483648", "--size must be a whole number of 32 bits, not \"2147483648\""},
      {10, "256", "--attributes must be 0 to 255"},
  };
  for (const auto& row : rows) {
    const std::string what = "--" + std::string(kFieldNames[row.field]);
    EXPECT_EQ(usage_error([&] { set_field(m, row.field, row.text, what); }), row.error) << row.error;
  }
}

TEST(CheckMessage, RefusesATextThatDoesNotFitItsField) {
  const struct {
    const char* name;
    void (*damage)(Message&);
    const char* error;
  } rows[] = {
      {"fits", [](Message&) {}, ""},
      {"widest fields",
       [](Message& m) {
         m.to = "SIXSIX";
         m.from = "Q12345";
         m.origin = "Q8BBS1";
         m.bid = "TWELVE_CHARS";
         m.via = std::string(40, 'V');
         m.title = std::string(61, 't');
       },
       ""},
      {"to", [](Message& m) { m.to = "SEVENCH"; }, "to \"SEVENCH\" is longer than 6 characters"},
      {"origin", [](Message& m) { m.origin = "Q8BBS12"; }, "origin \"Q8BBS12\" is longer than 6 characters"},
      {"via", [](Message& m) { m.via = std::string(41, 'V'); },
       "via \"VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV\" is longer than 40 characters"},
      {"title", [](Message& m) { m.title = std::string(62, 't'); },
       "title \"tttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt\" is longer than 61 characters"},
      {"a tab", [](Message& m) { m.title = "a\tb"; }, "title holds a NUL, tab or line end"},
      {"a NUL", [](Message& m) { m.from = std::string("Q1\0A", 4); }, "from holds a NUL, tab or line end"},
      {"a newline", [](Message& m) { m.bid = "B\nD"; }, "bid holds a NUL, tab or line end"},
      {"a NUL type", [](Message& m) { m.type = '\0'; }, "type and status must not be NUL"},
  };
  for (const auto& row : rows) {
    Message m = defaults();
    row.damage(m);
    EXPECT_EQ(usage_error([&] { check_message(m); }), row.error) << row.name;
  }
}

TEST(EncodeMessage, WritesTheRecordThatDecodeReadsBack) {
  Message m;
  m.type = 'P';
  m.status = 'Y';
  m.number = 4105;
  m.size = -5;
  m.origin = "Q8BBS1";
  m.via = std::string(40, 'V');
  m.from = "Q2XYZ";
  m.to = "Q1ABC";
  m.bid = "TWELVE_CHARS";
  m.title = std::string(61, 't');
  m.attributes = 0x81;
  m.date = -1;
  const RecordBytes bytes = encode_message(m);
  EXPECT_EQ(decode_message(DirRecord(bytes.data())), m);
  EXPECT_EQ(bytes[dirmes::kNumber], 4105 & 0xFF);
  EXPECT_EQ(bytes[dirmes::kNumber + 1], 4105 >> 8);
  EXPECT_EQ(bytes[dirmes::kFrom + 5], '\0');  // a text that leaves room ends in a NUL
  EXPECT_EQ(bytes[dirmes::kAttributes], 0x81);
}

}  // namespace
}  // namespace torvin::host
