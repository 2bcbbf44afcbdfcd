/*
 * Checks explain() by comparing its whole answer, character for character, with the text that a
 * table row spells out. A row's message is encoded into a directory record and its filter section,
 * when it has one, is parsed from memory into a FilterRun; both then go to explain() for the
 * callsign Q1ABC. The rows move from verdicts that status and type settle to those that need
 * filter lines, and the last covers unprintable bytes.
 */
#include "host/explanation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/line_reader.h"
#include "host/message.h"

// Messages are written with designated initializers: the fields left out
// keep their defaults, which is the point.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace torvin::host {
namespace {

// Message 15 of the board: a bulletin to ALL from another BBS.
const Message kTest{.number = 15,
                    .size = 820,
                    .origin = "Q6BBS",
                    .via = "WW",
                    .from = "Q6MNO",
                    .to = "ALL",
                    .title = "TEST please ignore",
                    .date = 1797152700};

// The heading shared by the rows built on kTest. Type B and status N are not set there: they come
// from Message's defaults.
const std::string kHead15 = "message 15: type B, status N, from Q6MNO to ALL @WW, title \"TEST please ignore\"\n";
// The listing line of kTest when the section sets no linelen: 46 fixed columns and the 18
// characters of the title, 64 in all, so nothing is cut.
const std::string kLine15 = "    15 B   820 ALL   @WW     Q6MNO  261213    TEST please ignore\n";

struct ExplainCase {
  const char* name;
  Message message;
  std::string section;  // the filter section the user sent in f.txt; none when empty
  std::string answer;
};

TEST(Explain, SaysWhyTheServerListsAMessageOrNot) {
  const ExplainCase rows[] = {
      {"killed",
       {.status = 'K', .number = 11, .from = "Q6MNO", .to = "ALL", .title = "x"},
       "",
       "message 11: type B, status K, from Q6MNO to ALL, title \"x\"\n"
       "filter: none\nfor Q1ABC: not listed\n"
       "because: it is killed (status K); killed and archived messages are never listed\n"},
      {"archived",
       {.status = 'A', .number = 12, .from = "Q6MNO", .to = "ALL", .title = "x"},
       "",
       "message 12: type B, status A, from Q6MNO to ALL, title \"x\"\n"
       "filter: none\nfor Q1ABC: not listed\n"
       "because: it is archived (status A); killed and archived messages are never listed\n"},
      {"a personal message of others",
       {.type = 'P', .number = 13, .from = "Q2XYZ", .to = "Q3KLM", .title = "x"},
       "",
       "message 13: type P, status N, from Q2XYZ to Q3KLM, title \"x\"\n"
       "filter: none\nfor Q1ABC: not listed\n"
       "because: it is a personal message (type P) neither from nor to Q1ABC; such a message is listed only for its "
       "sender and its addressee\n"},
      {"an own personal message, whatever the filter",
       {.type = 'P',
        .number = 14,
        .size = 540,
        .via = "Q9BBS.#XX",
        .from = "Q2XYZ",
        .to = "Q1ABC",
        .title = "73 and thanks",
        .date = 1797033600},
       "-----\n- > *\n-----\n",
       "message 14: type P, status N, from Q2XYZ to Q1ABC @Q9BBS.#XX, title \"73 and thanks\"\n"
       "filter: f.txt\nfor Q1ABC: listed\n"
       "because: it is a message of type P to Q1ABC; such a message is listed for its sender and its addressee, "
       "whatever the filter says\n"
       "it is listed as:\n"
       "    14 P   540 Q1ABC @Q9BBS  Q2XYZ  261212  L 73 and thanks\n"},
      {"no filter lines", kTest, "",
       kHead15 +
           "filter: none\nfor Q1ABC: listed\n"
           "because: it is a bulletin and there are no filter lines; every bulletin is listed\n"
           "it is listed as:\n" +
           kLine15},
      {"no line matches", kTest, "-----\n- > SALE\n-----\n",
       kHead15 +
           "filter: f.txt\nfor Q1ABC: listed\n"
           "because: it is a bulletin and no filter line matches it; a bulletin that no line matches is listed\n"
           "it is listed as:\n" +
           kLine15},
      {"an exception turns the verdict", kTest,
       "-----\nlinelen 60\n- > SALE\n+ < Q2* @ WW loc ! $ X* s *test*\n-----\n",
       kHead15 + "filter: f.txt\nfor Q1ABC: not listed\n"
                 "because: filter line 2 decides: + < Q2* @ WW loc ! $ X* s *TEST*\n"
                 "  its condition \"@ WW\" matches the routing area WW\n"
                 "  its exception \"s *TEST*\" matches the title TEST PLEASE IGNORE, which turns the line's verdict "
                 "round\n"},
      // The listing line is as long as the section says: 46 fixed columns
      // and 14 of the title.
      {"a line that lists, at the section's line length", kTest, "-----\nlinelen 60\n+ > ALL\n-----\n",
       kHead15 + "filter: f.txt\nfor Q1ABC: listed\n"
                 "because: filter line 1 decides: + > ALL\n"
                 "  its condition \"> ALL\" matches the addressee ALL\n"
                 "it is listed as:\n"
                 "    15 B   820 ALL   @WW     Q6MNO  261213    TEST please ig\n"},
      {"control bytes shown as dots",
       {.number = 17, .via = "EU", .from = "Q7\x01VW", .to = "SA\x7FLE", .title = "For\tsale"},
       "-----\n- > SA*\n-----\n",
       "message 17: type B, status N, from Q7.VW to SA.LE @EU, title \"For.sale\"\n"
       "filter: f.txt\nfor Q1ABC: not listed\n"
       "because: filter line 1 decides: - > SA*\n"
       "  its condition \"> SA*\" matches the addressee SA.LE\n"},
  };
  for (const ExplainCase& row : rows) {
    // A new run for each row keeps the filter lines of one row out of the next. With an empty
    // section it stays as constructed, which stands for no filter.
    FilterRun run;
    if (!row.section.empty()) {
      // fmemopen takes a writable buffer and `row` is const, hence the copy. It is declared before
      // the stream that reads it, so it is destroyed later.
      std::string text = row.section;
      const Stream section(fmemopen(text.data(), text.size(), "r"), "f.txt");
      parse_filter_section(run, section);
      // explain() does not look at a filter error, so a section that failed to parse would surface
      // as a puzzling answer. ASSERT ends the whole test, while the EXPECT below lets the
      // remaining rows go on.
      ASSERT_EQ(run.error_text, "") << row.name;
    }
    const RecordBytes record = encode_message(row.message);
    EXPECT_EQ(explain(DirRecord(record.data()), "Q1ABC", run, row.section.empty() ? "" : "f.txt"), row.answer)
        << row.name;
  }
}

}  // namespace
}  // namespace torvin::host
