#include "host/explanation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/line_reader.h"
#include "host/message.h"

namespace torvin::host {
namespace {

Message message(int32_t number, const std::string& from, const std::string& to, const std::string& title) {
  Message m;
  m.number = number;
  m.from = from;
  m.to = to;
  m.title = title;
  return m;
}

// Message 15 of the board: a bulletin to ALL from another BBS.
Message test_bulletin() {
  Message m = message(15, "Q6MNO", "ALL", "TEST please ignore");
  m.size = 820;
  m.origin = "Q6BBS";
  m.via = "WW";
  m.date = 1797152700;
  return m;
}

const std::string kHead15 = "message 15: type B, status N, from Q6MNO to ALL @WW, title \"TEST please ignore\"\n";
const std::string kLine15 = "    15 B   820 ALL   @WW     Q6MNO  261213    TEST please ignore\n";

struct ExplainCase {
  const char* name;
  Message message;
  std::string section;  // the filter section the user sent in f.txt; none when empty
  std::string answer;
};

TEST(Explain, SaysWhyTheServerListsAMessageOrNot) {
  Message killed = message(11, "Q6MNO", "ALL", "x");
  killed.status = 'K';
  Message archived = message(12, "Q6MNO", "ALL", "x");
  archived.status = 'A';
  Message others = message(13, "Q2XYZ", "Q3KLM", "x");
  others.type = 'P';
  Message own = message(14, "Q2XYZ", "Q1ABC", "73 and thanks");
  own.type = 'P';
  own.size = 540;
  own.via = "Q9BBS.#XX";
  own.date = 1797033600;
  Message control = message(17, "Q7\x01VW", "SA\x7FLE", "For\tsale");
  control.via = "EU";
  const ExplainCase rows[] = {
      {"killed", killed, "",
       "message 11: type B, status K, from Q6MNO to ALL, title \"x\"\n"
       "filter: none\nfor Q1ABC: not listed\n"
       "because: it is killed (status K); killed and archived messages are never listed\n"},
      {"archived", archived, "",
       "message 12: type B, status A, from Q6MNO to ALL, title \"x\"\n"
       "filter: none\nfor Q1ABC: not listed\n"
       "because: it is archived (status A); killed and archived messages are never listed\n"},
      {"a personal message of others", others, "",
       "message 13: type P, status N, from Q2XYZ to Q3KLM, title \"x\"\n"
       "filter: none\nfor Q1ABC: not listed\n"
       "because: it is a personal message (type P) neither from nor to Q1ABC; such a message is listed only for its "
       "sender and its addressee\n"},
      {"an own personal message, whatever the filter", own, "-----\n- > *\n-----\n",
       "message 14: type P, status N, from Q2XYZ to Q1ABC @Q9BBS.#XX, title \"73 and thanks\"\n"
       "filter: f.txt\nfor Q1ABC: listed\n"
       "because: it is a message of type P to Q1ABC; such a message is listed for its sender and its addressee, "
       "whatever the filter says\n"
       "it is listed as:\n"
       "    14 P   540 Q1ABC @Q9BBS  Q2XYZ  261212  L 73 and thanks\n"},
      {"no filter lines", test_bulletin(), "",
       kHead15 +
           "filter: none\nfor Q1ABC: listed\n"
           "because: it is a bulletin and there are no filter lines; every bulletin is listed\n"
           "it is listed as:\n" +
           kLine15},
      {"no line matches", test_bulletin(), "-----\n- > SALE\n-----\n",
       kHead15 +
           "filter: f.txt\nfor Q1ABC: listed\n"
           "because: it is a bulletin and no filter line matches it; a bulletin that no line matches is listed\n"
           "it is listed as:\n" +
           kLine15},
      {"an exception turns the verdict", test_bulletin(),
       "-----\nlinelen 60\n- > SALE\n+ < Q2* @ WW loc ! $ X* s *test*\n-----\n",
       kHead15 + "filter: f.txt\nfor Q1ABC: not listed\n"
                 "because: filter line 2 decides: + < Q2* @ WW loc ! $ X* s *TEST*\n"
                 "  its condition \"@ WW\" matches the routing area WW\n"
                 "  its exception \"s *TEST*\" matches the title TEST PLEASE IGNORE, which turns the line's verdict "
                 "round\n"},
      // The listing line is as long as the section says: 46 fixed columns
      // and 14 of the title.
      {"a line that lists, at the section's line length", test_bulletin(), "-----\nlinelen 60\n+ > ALL\n-----\n",
       kHead15 + "filter: f.txt\nfor Q1ABC: listed\n"
                 "because: filter line 1 decides: + > ALL\n"
                 "  its condition \"> ALL\" matches the addressee ALL\n"
                 "it is listed as:\n"
                 "    15 B   820 ALL   @WW     Q6MNO  261213    TEST please ig\n"},
      {"control bytes shown as dots", control, "-----\n- > SA*\n-----\n",
       "message 17: type B, status N, from Q7.VW to SA.LE @EU, title \"For.sale\"\n"
       "filter: f.txt\nfor Q1ABC: not listed\n"
       "because: filter line 1 decides: - > SA*\n"
       "  its condition \"> SA*\" matches the addressee SA.LE\n"},
  };
  for (const ExplainCase& row : rows) {
    FilterRun run;
    if (!row.section.empty()) {
      std::string text = row.section;
      const Stream section(fmemopen(text.data(), text.size(), "r"), "f.txt");
      parse_filter_section(run, section);
      ASSERT_EQ(run.error_text, "") << row.name;
    }
    const RecordBytes record = encode_message(row.message);
    EXPECT_EQ(explain(DirRecord(record.data()), "Q1ABC", run, row.section.empty() ? "" : "f.txt"), row.answer)
        << row.name;
  }
}

}  // namespace
}  // namespace torvin::host
