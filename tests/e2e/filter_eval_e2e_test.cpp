// End-to-end runs of filter evaluation: one bulletin, one filter, and whether
// the listing shows it. The bulletin is number 7 of size 120, dated
// 1970-01-01, from elsewhere unless a row says otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "filter_fixture.h"
#include "host.h"
#include "support/case_name.h"

namespace torvin::test::filter_e2e {
namespace {

Msg bulletin(const std::string& to, const std::string& via, const std::string& from, const std::string& title) {
  Msg m;
  m.number = 7;
  m.size = 120;
  m.origin = "Q2BBS";
  m.to = to;
  m.via = via;
  m.from = from;
  m.bid = "7_Q2XYZ";
  m.title = title;
  return m;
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

struct EvalCase {
  std::string name;
  std::string filter;  // the filter lines of the section
  Msg message;         // the only bulletin of the board
  std::string line;    // its listing line, or empty when it must be skipped
};

void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.name; }

std::vector<EvalCase> eval_cases() {
  return {
      {"plus_line_lists_its_match", "+ > ALL\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    Hello\n"},
      {"plus_line_lists_what_it_does_not_match", "+ > ALL\n", bulletin("KEPS", "WW", "Q2XYZ", "Hello"),
       "     7 B   120 KEPS  @WW     Q2XYZ  700101    Hello\n"},
      {"minus_line_skips_its_match", "- > ALL\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"), ""},
      {"minus_line_lists_what_it_does_not_match", "- > ALL\n", bulletin("KEPS", "WW", "Q2XYZ", "Hello"),
       "     7 B   120 KEPS  @WW     Q2XYZ  700101    Hello\n"},
      {"first_matching_line_decides", "+ > ALL\n- @ WW\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    Hello\n"},
      {"second_line_decides_when_the_first_does_not_match", "+ > ALL\n- @ WW\n",
       bulletin("KEPS", "WW", "Q2XYZ", "Hello"), ""},
      {"no_matching_line_lists", "+ > ALL\n- @ WW\n", bulletin("KEPS", "EU", "Q2XYZ", "Hello"),
       "     7 B   120 KEPS  @EU     Q2XYZ  700101    Hello\n"},
      {"first_condition_of_a_line_matches", "- > ALL < Q1*\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"), ""},
      {"second_condition_of_a_line_matches", "- > ALL < Q1*\n", bulletin("KEPS", "WW", "Q1DEF", "Hello"), ""},
      {"no_condition_of_a_line_matches", "- > ALL < Q1*\n", bulletin("KEPS", "WW", "Q2XYZ", "Hello"),
       "     7 B   120 KEPS  @WW     Q2XYZ  700101    Hello\n"},
      {"exception_of_a_minus_line_lists", "- @ WW ! < Q1*\n", bulletin("ALL", "WW", "Q1DEF", "Hello"),
       "     7 B   120 ALL   @WW     Q1DEF  700101    Hello\n"},
      {"minus_line_whose_exception_does_not_match", "- @ WW ! < Q1*\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"), ""},
      {"exception_without_a_matching_condition_counts_nothing", "- @ WW ! < Q1*\n",
       bulletin("ALL", "EU", "Q1DEF", "Hello"), "     7 B   120 ALL   @EU     Q1DEF  700101    Hello\n"},
      {"exception_of_a_plus_line_skips_and_ends_the_test", "+ > ALL ! s *TEST*\n- > *\n",
       bulletin("ALL", "WW", "Q2XYZ", "Test run"), ""},
      {"plus_line_whose_exception_does_not_match", "+ > ALL ! s *TEST*\n- > *\n",
       bulletin("ALL", "WW", "Q2XYZ", "Hello"), "     7 B   120 ALL   @WW     Q2XYZ  700101    Hello\n"},
      {"line_after_a_non_matching_one_skips", "+ > ALL ! s *TEST*\n- > *\n", bulletin("KEPS", "WW", "Q2XYZ", "Hello"),
       ""},
      {"plus_line_before_minus_line_of_the_same_condition", "+ > ALL\n- > ALL\n",
       bulletin("ALL", "WW", "Q2XYZ", "Hello"), "     7 B   120 ALL   @WW     Q2XYZ  700101    Hello\n"},
      {"minus_line_before_plus_line_of_the_same_condition", "- > ALL\n+ > ALL\n",
       bulletin("ALL", "WW", "Q2XYZ", "Hello"), ""},
      {"second_exception_matches", "+ > ALL ! < X* ! $ *_Q2*\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"), ""},
      {"exception_matching_every_bulletin_of_its_line", "+ > ALL ! $ *\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"), ""},
      {"exception_matching_every_bulletin_other_addressee", "+ > ALL ! $ *\n", bulletin("KEPS", "WW", "Q2XYZ", "Hello"),
       "     7 B   120 KEPS  @WW     Q2XYZ  700101    Hello\n"},
      {"title_pattern_matches_capitalised_title", "- s *test*\n", bulletin("ALL", "WW", "Q2XYZ", "Test"), ""},
      {"title_pattern_matches_title_in_capitals", "- s *test*\n", bulletin("ALL", "WW", "Q2XYZ", "TEST"), ""},
      {"title_pattern_matches_inside_the_title", "- s *test*\n", bulletin("ALL", "WW", "Q2XYZ", "a test"), ""},
      {"title_pattern_needs_the_word", "- s *test*\n", bulletin("ALL", "WW", "Q2XYZ", "Toast"),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    Toast\n"},
      {"mixed_case_title", "- s *hello*\n", bulletin("ALL", "WW", "Q2XYZ", "Say HeLLo"), ""},
      {"title_bytes_from_0x80_are_not_folded", "- s CAF\xc9\n", bulletin("ALL", "WW", "Q2XYZ", "caf\xe9"),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    caf\xe9\n"},
      {"title_byte_from_0x80_matched_as_itself", "- s *\xe9*\n", bulletin("ALL", "WW", "Q2XYZ", "Caf\xe9"), ""},
      {"title_of_61_characters_is_tested_whole", "- s ?????????????????????????????????????????????????????????????\n",
       bulletin("ALL", "WW", "Q2XYZ", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), ""},
      {"title_never_takes_the_byte_after_its_field",
       "- s ??????????????????????????????????????????????????????????????\n",
       with_attributes(bulletin("ALL", "WW", "Q2XYZ", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
                       0x3f),
       "     7 B   120 ALL   @WW     Q2XYZ  700101 D  AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"},
      {"title_filling_its_field_in_capitals", "- s A*Z\n",
       with_attributes(bulletin("ALL", "WW", "Q2XYZ", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaz"),
                       0x51),
       ""},
      {"addressee_is_not_turned_to_capitals", "- > all\n", bulletin("all", "WW", "Q2XYZ", "Hello"),
       "     7 B   120 all   @WW     Q2XYZ  700101    Hello\n"},
      {"addressee_in_capitals_matches_the_lowered_pattern", "- > all\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"), ""},
      {"lower_case_addressee_matched_by_question_marks", "- > ???\n", bulletin("all", "WW", "Q2XYZ", "Hello"), ""},
      {"lower_case_addressee_matched_by_negated_class", "- > [^A-Z]*\n", bulletin("all", "WW", "Q2XYZ", "Hello"), ""},
      {"negated_class_rejects_capitals", "- > [^A-Z]*\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    Hello\n"},
      {"lower_case_addressee_matched_by_wide_range", "- > [!-~]LL\n", bulletin("aLL", "WW", "Q2XYZ", "Hello"), ""},
      {"sender_is_not_turned_to_capitals", "- < q2xyz\n", bulletin("ALL", "WW", "q2xyz", "Hello"),
       "     7 B   120 ALL   @WW     q2xyz  700101    Hello\n"},
      {"bid_is_not_turned_to_capitals", "- $ ABC*\n", with_bid(bulletin("ALL", "WW", "Q2XYZ", "Hello"), "abc123"),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    Hello\n"},
      {"bid_matched_by_question_marks", "- $ ???123\n", with_bid(bulletin("ALL", "WW", "Q2XYZ", "Hello"), "abc123"),
       ""},
      {"empty_bid_matches_a_star", "- $ *\n", with_bid(bulletin("ALL", "WW", "Q2XYZ", "Hello"), ""), ""},
      {"empty_bid_does_not_match_a_question_mark", "- $ ?*\n", with_bid(bulletin("ALL", "WW", "Q2XYZ", "Hello"), ""),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    Hello\n"},
      {"routing_cut_to_six_characters_is_not_the_first_part", "- @ SATS\n",
       bulletin("ALL", "SATS.EU", "Q2XYZ", "Hello"), "     7 B   120 ALL   @SATS   Q2XYZ  700101    Hello\n"},
      {"routing_first_six_characters_with_star", "- @ SATS*\n", bulletin("ALL", "SATS.EU", "Q2XYZ", "Hello"), ""},
      {"routing_keeps_the_dot", "- @ SATS.E\n", bulletin("ALL", "SATS.EU", "Q2XYZ", "Hello"), ""},
      {"routing_beyond_six_characters_is_not_seen", "- @ SATS.EU\n", bulletin("ALL", "SATS.EU", "Q2XYZ", "Hello"),
       "     7 B   120 ALL   @SATS   Q2XYZ  700101    Hello\n"},
      {"short_routing_matches_whole", "- @ EU\n", bulletin("ALL", "EU", "Q2XYZ", "Hello"), ""},
      {"long_routing_is_cut_to_six", "- @ WWWWWW\n", bulletin("ALL", "WWWWWWWW", "Q2XYZ", "Hello"), ""},
      {"empty_routing_matches_a_star", "- @ *\n", bulletin("ALL", "", "Q2XYZ", "Hello"), ""},
      {"empty_routing_does_not_match_a_question_mark", "- @ ?*\n", bulletin("ALL", "", "Q2XYZ", "Hello"),
       "     7 B   120 ALL           Q2XYZ  700101    Hello\n"},
      {"flag_bit_0_set", "- 7p\n", with_attributes(bulletin("ALL", "WW", "Q2XYZ", "Hello"), 0x01), ""},
      {"flag_bit_0_with_bit_1", "- 7p\n", with_attributes(bulletin("ALL", "WW", "Q2XYZ", "Hello"), 0x03), ""},
      {"flag_bit_0_with_bit_7", "- 7p\n", with_attributes(bulletin("ALL", "WW", "Q2XYZ", "Hello"), 0x81), ""},
      {"flag_bits_clear", "- 7p\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    Hello\n"},
      {"flag_bit_1_only", "- 7p\n", with_attributes(bulletin("ALL", "WW", "Q2XYZ", "Hello"), 0x02),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    Hello\n"},
      {"flag_bits_1_to_7_only", "- 7p\n", with_attributes(bulletin("ALL", "WW", "Q2XYZ", "Hello"), 0xfe),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    Hello\n"},
      {"local_message", "- loc\n", entered_locally(bulletin("ALL", "WW", "Q2XYZ", "Hello"), 0x00), ""},
      {"local_message_whatever_follows_its_first_origin_byte", "- loc\n",
       entered_locally(bulletin("ALL", "WW", "Q2XYZ", "Hello"), 0x5a), ""},
      {"message_from_elsewhere", "- loc\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    Hello\n"},
      {"local_message_accepted_before_a_reject_all", "+ loc\n- > *\n",
       entered_locally(bulletin("ALL", "WW", "Q2XYZ", "Hello"), 0x00),
       "     7 B   120 ALL   @WW     Q2XYZ  700101  L Hello\n"},
      {"message_from_elsewhere_skipped_by_a_reject_all", "+ loc\n- > *\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"), ""},
      {"flag_condition_among_pattern_conditions", "- > X 7p < Y\n",
       with_attributes(bulletin("ALL", "WW", "Q2XYZ", "Hello"), 0x01), ""},
      {"high_byte_range_holds_capitals", "- s [\x80-Z]*\n", bulletin("ALL", "WW", "Q2XYZ", "aT"), ""},
      {"high_byte_range_holds_high_bytes", "- s [\x80-Z]*\n", bulletin("ALL", "WW", "Q2XYZ", "\xe9t"), ""},
      {"high_byte_range_stops_at_its_high_end", "- s [\x80-Z]*\n", bulletin("ALL", "WW", "Q2XYZ", "~x"),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    ~x\n"},
      {"range_up_to_a_high_byte_keeps_its_first_member", "- s [A-\xff]\n", bulletin("ALL", "WW", "Q2XYZ", "a"), ""},
      {"range_up_to_a_high_byte_is_empty", "- s [A-\xff]\n", bulletin("ALL", "WW", "Q2XYZ", "B"),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    B\n"},
      {"lone_class_opener_matches_nothing", "- s [\n", bulletin("ALL", "WW", "Q2XYZ", "["),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    [\n"},
      {"open_class_of_openers_matches_an_opener", "- s [[[[[\n", bulletin("ALL", "WW", "Q2XYZ", "["), ""},
      {"open_class_of_openers_matches_one_character", "- s [[[[[\n", bulletin("ALL", "WW", "Q2XYZ", "[["),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    [[\n"},
      {"pattern_of_stars_matches_every_title", "- s ****\n", bulletin("ALL", "WW", "Q2XYZ", "Hello"), ""},
      {"escaped_star_matches_only_a_star", "- s \\*\n", bulletin("ALL", "WW", "Q2XYZ", "*"), ""},
      {"escaped_star_does_not_match_a_letter", "- s \\*\n", bulletin("ALL", "WW", "Q2XYZ", "A"),
       "     7 B   120 ALL   @WW     Q2XYZ  700101    A\n"},
  };
}

class FilterEvaluation : public testing::TestWithParam<EvalCase> {};

TEST_P(FilterEvaluation, ListsOrSkipsTheBulletin) {
  const EvalCase& c = GetParam();
  Host host;
  host.write_dirmes({c.message});
  RunResult r = host.ask(ask_q1abc("-----\n" + c.filter + "-----\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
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
  Msg to_user;
  to_user.type = 'P';
  to_user.number = 1;
  to_user.size = 10;
  to_user.origin = "Q4BBS";
  to_user.from = "Q4GHI";
  to_user.to = "Q1ABC";
  to_user.title = "Your note";

  Msg from_user;
  from_user.type = 'P';
  from_user.number = 2;
  from_user.size = 20;
  from_user.from = "Q1ABC";
  from_user.to = "Q6MNO";
  from_user.title = "Re: your note";
  from_user.attributes = 1;

  Msg between_others;
  between_others.type = 'P';
  between_others.number = 3;
  between_others.size = 30;
  between_others.origin = "Q7BBS";
  between_others.from = "Q7AAA";
  between_others.to = "Q8BBB";
  between_others.title = "Between others";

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
