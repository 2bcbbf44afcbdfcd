/*
 * Checks the path from text to record: parsing a message line, setting a single field, judging a
 * whole message, and encoding it and decoding it again. Most tests are tables of rows run by one
 * loop, each row with its input and the exact error text expected. An empty error text stands for
 * a message that is accepted. The wording of the errors is therefore fixed here, and changing a
 * message in the code means changing its row.
 */
#include "host/message.h"

#include <gtest/gtest.h>

#include <string>

#include "host/usage_error_test.h"

// Messages are written with designated initializers: the fields left out
// keep their defaults, which is the point.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace torvin::host {
namespace {

// These three values differ from those of a fresh Message, so a row shows whether a default was
// really taken from here.
const Message kDefaults{.from = "Q9BBS", .to = "ALL", .date = 100};

// Position alone picks the field: five tabs put "local" at index 5, the origin, and two more put
// "73" at index 7, the title. The date of the first row is midnight, 1797120000, plus 24000
// seconds for 06:40.
TEST(ParseMessageLine, FillsTheColumnsGivenAndKeepsTheDefaultsOfTheRest) {
  const struct {
    const char* name;
    std::string line;
    Message message;
  } rows[] = {
      {"every column",
       "P\tY\tQ1ABC\tQ9BBS.#XX\tQ2XYZ\tQ8BBS\t4105_Q8BBS\tSked\t945\t2026-12-13 06:40\t7",
       {.type = 'P',
        .status = 'Y',
        .size = 945,
        .origin = "Q8BBS",
        .via = "Q9BBS.#XX",
        .from = "Q2XYZ",
        .to = "Q1ABC",
        .bid = "4105_Q8BBS",
        .title = "Sked",
        .attributes = 7,
        .date = 1797144000}},
      {"origin local, the rest the defaults",
       "\t\t\t\t\tlocal\t\t73",
       {.from = "Q9BBS", .to = "ALL", .title = "73", .date = 100}},
      {"only the last column", "\t\t\t\t\t\t\t\t\t\t1", {.from = "Q9BBS", .to = "ALL", .attributes = 1, .date = 100}},
      {"one empty column", "", kDefaults},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_message_line(row.line, kDefaults), row.message) << row.name;
}

// The rows fail at three stages. A wrong type, status, size, date or attribute is refused by
// set_field; a text too long or with a CR passes it and is refused by check_message at the end;
// the twelve columns of the last row are refused before any field is set.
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
    EXPECT_EQ(usage_error([&] { parse_message_line(row.line, kDefaults); }), row.error) << row.line;
}

// The same function serves columns and options, so the name given as `what` must appear in the
// error unchanged. 255 is the highest attribute accepted and 256 the first refused; 2147483648 is
// one more than a signed 32-bit number holds.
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
    // Builds the option's name from kFieldNames, as the post command does.
    const std::string what = "--" + std::string(kFieldNames[row.field]);
    EXPECT_EQ(usage_error([&] { set_field(m, row.field, row.text, what); }), row.error) << row.error;
  }
}

// "widest fields" fills every text to its limit: 6, 6, 6, 12, 40 and 61 characters. The rows for
// to, origin, via and title go one character over, so a limit moved by one in either direction
// shows up.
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
    // Each row damages its own copy, so no change carries over into the next.
    Message m = kDefaults;
    row.damage(m);
    EXPECT_EQ(usage_error([&] { check_message(m); }), row.error) << row.name;
  }
}

// The values sit at the edges of the layout: negative size and date need their sign kept through
// four bytes, 0x81 has the highest and lowest attribute bits set, and a title of 61 characters
// leaves no room for a NUL.
TEST(EncodeMessage, WritesTheRecordThatDecodeReadsBack) {
  const Message m{.type = 'P',
                  .status = 'Y',
                  .number = 4105,
                  .size = -5,
                  .origin = "Q8BBS1",
                  .via = std::string(40, 'V'),
                  .from = "Q2XYZ",
                  .to = "Q1ABC",
                  .bid = "TWELVE_CHARS",
                  .title = std::string(61, 't'),
                  .attributes = 0x81,
                  .date = -1};
  const RecordBytes bytes = encode_message(m);
  // This comparison alone would also pass if writing and reading shared the same mistake, so the
  // lines below look at the bytes themselves.
  EXPECT_EQ(decode_message(DirRecord(bytes.data())), m);
  // 4105 is 0x1009, so 0x09 comes first and 0x10 after it.
  EXPECT_EQ(bytes[dirmes::kNumber], 4105 & 0xFF);
  EXPECT_EQ(bytes[dirmes::kNumber + 1], 4105 >> 8);
  // "Q2XYZ" fills offsets 0 to 4, which makes offset 5 the first byte after the text.
  EXPECT_EQ(bytes[dirmes::kFrom + 5], '\0');  // a text that leaves room ends in a NUL
  EXPECT_EQ(bytes[dirmes::kAttributes], 0x81);
}

}  // namespace
}  // namespace torvin::host
