/*
 * Compares the dump's columns and JSON lines with complete literal lines, so a shift of one blank
 * or a reordered key fails. Two shared messages go through both forms: one with its texts filled
 * in, and one with empty fields and characters that need escaping. Further tests cover control
 * bytes, the JSON string rules, bookmarks and the date limits on their own.
 */
#include "host/dump_format.h"

#include <gtest/gtest.h>

#include <string>

// Messages are written with designated initializers: the fields left out
// keep their defaults, which is the point.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace torvin::host {
namespace {

// Type and status are left to their defaults, which the expected lines below show as B and N.
const Message kKeps{.number = 4109,
                    .size = 41288,
                    .origin = "Q6BBS",
                    .via = "AMSAT.WW",
                    .from = "Q5RST",
                    .to = "KEPS",
                    .bid = "K7P349_Q6BBS",
                    .title = "7PLUS: keps349.zip",
                    .attributes = 1,
                    .date = 1796817600};

// A killed personal message entered here, with every text the JSON lines
// must escape.
const Message kKilled{.type = 'P',
                      .status = 'K',
                      .number = 4120,
                      .size = 402,
                      .from = "Q4DEF",
                      .to = "Q1ABC",
                      .title = "tab\there \"quoted\" \\ \xE9"};

TEST(MessageLine, ShowsEveryFieldTheServerReadsInColumns) {
  EXPECT_EQ(message_header(),
            "number T S   size to     via          from   origin bid          D date (UTC)       title\n");
  EXPECT_EQ(message_line(kKeps),
            "  4109 B N  41288 KEPS   AMSAT.WW     Q5RST  Q6BBS  K7P349_Q6BBS D 2026-12-09 12:00 7PLUS: keps349.zip\n");
  // The empty origin reads "local", but the empty via and bid read "-". In the title the tab turns
  // into a dot while the byte 0xE9 passes unchanged; only the JSON form escapes it.
  EXPECT_EQ(message_line(kKilled),
            "  4120 P K    402 Q1ABC  -            Q4DEF  local  -            - 1970-01-01 00:00 "
            "tab.here \"quoted\" \\ \xE9\n");
}

// Control bytes in every text of a record, and in the type and status
// bytes, are shown as "." in their columns.
TEST(MessageLine, ShowsControlBytesAsDots) {
  // In the via text the first dot of the expected "A..WW" stands for the byte 0x1F and the second
  // is the text's own. 0x7F counts as a control byte too, in the status as well as in the title.
  const Message m{.type = '\x02',
                  .status = '\x7F',
                  .number = 7,
                  .size = 1,
                  .origin = "Q6\x01",
                  .via = "A\x1F.WW",
                  .from = "Q5\tST",
                  .to = "KE\nS",
                  .bid = "B\rD",
                  .title = "t\x7F"};
  EXPECT_EQ(message_line(m),
            "     7 . .      1 KE.S   A..WW        Q5.ST  Q6.    B.D          - 1970-01-01 00:00 t.\n");
}

TEST(MessageJson, WritesEveryTextExact) {
  EXPECT_EQ(message_json(kKeps),
            "{\"number\":4109,\"type\":\"B\",\"status\":\"N\",\"size\":41288,\"to\":\"KEPS\","
            "\"via\":\"AMSAT.WW\",\"from\":\"Q5RST\",\"origin\":\"Q6BBS\",\"local\":false,"
            "\"bid\":\"K7P349_Q6BBS\",\"title\":\"7PLUS: keps349.zip\",\"attributes\":1,"
            "\"7plus\":true,\"date\":1796817600,\"date_utc\":\"2026-12-09 12:00\"}\n");
  // Unlike the columns, JSON keeps an empty text as "" and tells a local message by its own
  // boolean, so "local" can't be mistaken for an origin.
  EXPECT_EQ(message_json(kKilled),
            "{\"number\":4120,\"type\":\"P\",\"status\":\"K\",\"size\":402,\"to\":\"Q1ABC\","
            "\"via\":\"\",\"from\":\"Q4DEF\",\"origin\":\"\",\"local\":true,\"bid\":\"\","
            "\"title\":\"tab\\u0009here \\\"quoted\\\" \\\\ \\u00e9\",\"attributes\":0,"
            "\"7plus\":false,\"date\":0,\"date_utc\":\"1970-01-01 00:00\"}\n");
}

TEST(JsonString, EscapesQuotesBackslashesControlAndHighBytes) {
  const struct {
    // A std::string, because one row holds a zero byte: built with an explicit length of 4, it
    // keeps the bytes that a plain C string would lose.
    std::string text;
    const char* json;
  } rows[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"\"\\", "\"\\\"\\\\\""},
      {std::string("\0\n\x1F\x7F", 4), "\"\\u0000\\u000a\\u001f\\u007f\""},
      {"\xE9\xFF", "\"\\u00e9\\u00ff\""},
  };
  for (const auto& row : rows) EXPECT_EQ(json_string(row.text), row.json) << row.json;
}

TEST(BookmarkLine, ShowsTheCallsignAndItsNextNumber) {
  const BookmarkRecord record = BookmarkRecord::make("Q12345", -7);
  EXPECT_EQ(bookmark_header(), "callsign next\n");
  // The six characters are padded to eight and one blank follows, hence three blanks before -7.
  EXPECT_EQ(bookmark_line(record), "Q12345   -7\n");
  EXPECT_EQ(bookmark_json(record), "{\"callsign\":\"Q12345\",\"next_number\":-7}\n");
}

TEST(UtcDate, ShowsMinutesInUtc) {
  EXPECT_EQ(utc_date(0), "1970-01-01 00:00");
  EXPECT_EQ(utc_date(-1), "1969-12-31 23:59");
  // INT32_MAX falls at 03:14:07, and the seven seconds are dropped.
  EXPECT_EQ(utc_date(INT32_MAX), "2038-01-19 03:14");
}

}  // namespace
}  // namespace torvin::host
