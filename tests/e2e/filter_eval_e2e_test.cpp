// End-to-end runs of filter evaluation: one bulletin, one filter, and whether
// the listing shows it. The bulletin is number 7 of size 120, dated
// 1970-01-01, from elsewhere unless a row says otherwise.
//
// The rules of the evaluation (which line decides, exceptions, each
// keyword's field and patterns) are tested at their unit, filter_eval_test;
// these rows show a section's lines in their order reach the evaluation,
// each keyword's field comes from its place in dirmes.sys, and the verdict
// reaches the listing and the bookmark.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_expect.h"
#include "filter_fixture.h"
#include "host.h"
#include "messages.h"
#include "support/case_name.h"

namespace torvin::test::filter_e2e {
namespace {

Msg bulletin(const std::string& to, const std::string& via, const std::string& from, const std::string& title) {
  return message('B', 7, 120, to, via, from, "Q2BBS", "7_Q2XYZ", title);
}

Msg with_bid(Msg m, const std::string& bid) {
  m.bid = bid;
  return m;
}

Msg with_attributes(Msg m, uint8_t attributes) {
  m.attributes = attributes;
  return m;
}

// A message entered at the host itself: the first byte of its origin is 0;
// `filler` goes into the rest of the origin field and every other byte that
// is never interpreted.
Msg entered_locally(Msg m, uint8_t filler) {
  m.origin = "";
  m.filler = filler;
  return m;
}

struct EvalCase : NamedRow {
  std::string filter;  // the filter lines of the section
  Msg message;         // the only bulletin of the board
  std::string line;    // its listing line, or empty when it must be skipped
};

std::vector<EvalCase> eval_cases() {
  return {
      {"plus_line_lists_its_match", "+ > ALL\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    Hello\n"},
      {"minus_line_skips_its_match", "- > ALL\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"), ""},
      {"first_matching_line_decides", "+ > ALL\n- @ WW\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    Hello\n"},
      {"second_condition_of_a_line_matches", "- > ALL < Q1*\n", bulletin("KEPS", "WW", "Q1DEF", "Hello"), ""},
      {"title_pattern_matches_capitalised_title", "- s *test*\n", bulletin("ALL", "WW", "Q2XYZ", "Test"), ""},
      {"bid_matched_by_question_marks", "- $ ???123\n", with_bid(bulletin("ALL", "WW", "Q2XYZ", "Hello"), "abc123"),
       ""},
      {"short_routing_matches_whole", "- @ EU\n", bulletin("ALL", "EU", "Q2XYZ", "Hello"), ""},
      {"flag_bit_0_set", "- 7p\n", with_attributes(bulletin("ALL", "WW", "Q2XYZ", "Hello"), 0x01), ""},
      {"local_message", "- loc\n", entered_locally(bulletin("ALL", "WW", "Q2XYZ", "Hello"), 0x00), ""},
      {"local_message_accepted_before_a_reject_all", "+ loc\n- > *\n",
       entered_locally(bulletin("ALL", "WW", "Q2XYZ", "Hello"), 0x00),
       "     7 B   120 ALL   @WW     Q2XYZ  700101  L Hello\n"},
  };
}

class FilterEvaluation : public testing::TestWithParam<EvalCase> {};

TEST_P(FilterEvaluation, ListsOrSkipsTheBulletin) {
  const EvalCase& c = GetParam();
  Host host;
  host.write_dirmes({c.message});
  RunResult r = host.ask(ask_q1abc("-----\n" + c.filter + "-----\n"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, listing("Q1ABC", c.line));
  if (c.line.empty())
    EXPECT_EQ(host.read("TORVIN/torvin.dat").value_or(""), "");
  else
    EXPECT_EQ(host.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 8));
}

INSTANTIATE_TEST_SUITE_P(Filter, FilterEvaluation, testing::ValuesIn(eval_cases()), ByName());

// Messages other than bulletins are listed for their sender and addressee
// only, and no filter line ever looks at them.
TEST(FilterEvaluation, NeverFiltersPersonalMessages) {
  const Msg to_user = message('P', 1, 10, "Q1ABC", "", "Q4GHI", "Q4BBS", "", "Your note");
  const Msg from_user = message('P', 2, 20, "Q6MNO", "", "Q1ABC", "", "", "Re: your note", 1);
  const Msg between_others = message('P', 3, 30, "Q8BBB", "", "Q7AAA", "Q7BBS", "", "Between others");
  Msg bulletin_to_all = bulletin("ALL", "WW", "Q2XYZ", "Hello");
  bulletin_to_all.number = 4;
  bulletin_to_all.size = 40;

  const std::string line1 = "     1 P    10 Q1ABC         Q4GHI  700101    Your note\n";
  const std::string line2 = "     2 P    20 Q6MNO         Q1ABC  700101 DL Re: your note\n";
  const std::string line4 = "     4 B    40 ALL   @WW     Q2XYZ  700101    Hello\n";

  Host host;
  host.write_dirmes({to_user, from_user, between_others, bulletin_to_all});

  RunResult reject_all = host.ask(ask_q1abc("-----\n- > *\n- < *\n- loc\n- 7p\n- s *\n- @ *\n- $ *\n-----\n"));
  EXPECT_EQ(reject_all.status, 0);
  EXPECT_EQ(reject_all.appended, listing("Q1ABC", line2 + line1));

  RunResult accept_all = host.ask(ask_q1abc("-----\n+ > *\n+ < *\n-----\n"));
  EXPECT_EQ(accept_all.status, 0);
  EXPECT_EQ(accept_all.appended, listing("Q1ABC", line4 + line2 + line1));
}

}  // namespace
}  // namespace torvin::test::filter_e2e
