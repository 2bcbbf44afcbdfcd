// End-to-end runs of the filter section of a request: where the section
// starts and ends, its commands, and every error that a section or one of its
// filter lines can raise, each checked as the whole reply that it gives.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e_expect.h"
#include "filter_fixture.h"
#include "host.h"
#include "support/case_name.h"

namespace torvin::test::filter_e2e {
namespace {

// ---------------------------------------------------------------------------
// Which lines of the body make up the section, seen through the listing of
// the board: "- > ALL" hides 104 and 101, "- > KEPS" hides 102.

// What Q1ABC's request with `body` appends, run on the board; the run
// must answer and put the request away.
std::string answer_on_board(const Host& host, const std::string& body) {
  // The board goes in before the request because the run reads it. The caller owns the host, so it
  // can still inspect the files that the run leaves behind.
  host.write_dirmes(board());
  // The request asks from number 1 on, so all four board messages are candidates. A line missing
  // from the reply was therefore held back by the body, not by the starting number.
  const RunResult r = host.ask(ask_q1abc(body));
  // These are EXPECT checks, so a failed one is recorded and the appended text is still returned
  // for the caller's own comparison.
  ExpectAnswered(r);
  EXPECT_FALSE(host.exists("request.txt"));
  return r.appended;
}

// A row's first string initialises the NamedRow base and the others fill the members in
// declaration order. Both members are strings, so swapping them would still compile and silently
// turn the rows around.
struct SectionCase : NamedRow {
  // Sent exactly as written. Unlike the command and error rows below, these rows bring their own
  // opening marker, since the marker is part of what they test.
  std::string body;   // the request body after the title line
  // Newest first, as the listing prints them. Message 103 is in every row's expectation, because
  // it is a personal message to the requesting user and filter lines do not apply to it.
  std::string lines;  // the listing lines expected
};

// A row proves that a line was ignored by giving it an effect that would show. For example,
// "linelen 45" ahead of the marker would raise an error if it were read, and "- > KEPS" after the
// closing marker would take 102 out of the listing.
std::vector<SectionCase> section_cases() {
  // Used as the last line of the rows that fill the section to its limit. After 498 compiled lines
  // this is number 499, and if it were lost, 104 and 101 would reappear in the listing.
  const std::string hide_all = "- > ALL\n";
  // A NUL byte ends the text of its line.
  const char nul_body[] = "-----\n- > ALL\0junk\nlinelen 46\0 shows\n";
  // Lengths matter in the long rows. "- s " plus 251 stars is 255 characters, a full line buffer,
  // and the "- > KEPS" behind it must still be read. A dash plus 63 times " > X" is 253
  // characters, so that row reaches the entry limit and the 499-line limit without splitting a
  // line. The NUL row passes sizeof minus 1 as its length, because building the string from the
  // bare pointer would stop at the first NUL; the minus 1 drops only the literal's own terminator.
  return {
      {"lines_before_the_marker_are_ignored",
       "- > KEPS\n+ > ALL\nshows\nlinelen 45\nmaxlines 1\nsave\n-----\n- > ALL\n-----\n", k103 + k102},
      {"ex_line_before_the_marker_ends_the_reading", "/EX\n-----\n- > ALL\nshows\n-----\n", kAll},
      {"empty_lines_are_skipped_inside_and_outside", "\n\n-----\n\n- > ALL\n\n\n-----\n", k103 + k102},
      {"closing_marker_may_carry_text", "-----\n- > ALL\n----- end of my filter\n- > KEPS\n", k103 + k102},
      {"six_dashes_close_the_section", "-----\n- > ALL\n------\n- > KEPS\n", k103 + k102},
      {"opening_marker_may_carry_text", "----- my filter\n- > KEPS\n", k104 + k103 + k101},
      {"lines_after_the_closing_marker_are_ignored", "-----\n- > ALL\n-----\nshows\n+ foo\n-----\n- > KEPS\n",
       k103 + k102},
      {"four_dashes_are_a_reject_line", "-----\n---- > KEPS\n-----\n", k104 + k103 + k101},
      {"white_space_only_lines_are_skipped", "-----\n   \n\t\t\n \r\n\v\f\n- > ALL\n  \t  \n-----\n", k103 + k102},
      {"ex_line_inside_the_section_ends_it", "-----\n- > ALL\n/EX\n- > KEPS\nshows\n", k103 + k102},
      {"section_without_closing_marker_runs_to_the_end_of_the_file", "-----\n- > ALL\n- > KEPS", k103},
      {"marker_must_stand_at_the_start_of_the_line", " -----\n- > ALL\nx-----\n- > KEPS\n", kAll},
      {"four_dashes_before_the_section_open_nothing", "----\n- > ALL\n", kAll},
      {"commands_only_filter_nothing", "-----\nmaxlines 0\nlinelen 78\n-----\n", kAll},
      {"tabs_separate_fields", "-----\n-\t>\tALL\n", k103 + k102},
      {"line_dropped_for_a_missing_pattern_filters_nothing", "-----\n- > ALL <\n- s\n", kAll},
      {"bang_at_the_end_of_a_line_changes_nothing", "-----\n- > ALL !\n", k103 + k102},
      {"keywords_ignore_case", "-----\n- LOC\n- S *RUN*\n", k103 + k101},
      {"flag_keywords_without_patterns", "-----\n- 7P loc\n", k104 + k103 + k101},
      {"pattern_may_look_like_a_keyword", "-----\n- > <\n- s !\n- < s\n", kAll},
      {"exception_of_a_reject_line_lists", "-----\n- > * ! s *ELEMENTS*\n", k103 + k102},
      {"sixty_three_fields_on_one_line", "-----\n-" + repeat(" 7p", 63) + "\n", k104 + k103 + k101},
      {"sixty_three_entries_with_exceptions", "-----\n- > ALL !" + repeat(" 7p", 62) + "\n", k103 + k102},
      {"four_hundred_ninety_nine_lines_are_accepted", "-----\n" + repeat("- > NOBODY\n", 498) + hide_all, k103 + k102},
      {"dropped_lines_do_not_count_toward_the_limit",
       "-----\n" + repeat("- > NOBODY\n- s\n", 498) + "- > ALL <\n" + hide_all, k103 + k102},
      // A carriage return before the newline is the line end's; one before
      // a blank is the pattern's, which then matches no addressee.
      {"crlf_line_end_is_no_part_of_the_last_pattern", "-----\r\n- > ALL\r\n-----\r\n- > KEPS\n", k103 + k102},
      {"carriage_return_before_a_blank_stays_in_the_pattern", "-----\n- > ALL\r \n", kAll},
      // Lines of 255 characters: the line buffer holds the whole line, and the
      // newline that follows it is read as an empty line of its own.
      {"pattern_of_stars_filling_the_line", "-----\n- s " + std::string(251, '*') + "\n- > KEPS\n", k103},
      {"pattern_of_one_class_opener", "-----\n- s [\n- > [[[[\n- @ [^\n- < [A-\n", kAll},
      {"high_byte_range_in_a_pattern", "-----\n- s [\x80-Z]*\n- $ [\x80-\xff]*\n", k103},
      {"many_stars_against_every_title", "-----\n- s " + repeat("*A", 120) + "*B\n", kAll},
      {"nul_byte_ends_the_text_of_a_line", std::string(nul_body, sizeof nul_body - 1), k103_46 + k102_46},
      {"full_section_of_long_lines", "-----\n" + repeat("-" + repeat(" > X", 63) + "\n", 499), kAll},
  };
}

// Holds no state of its own. Each row builds a fresh host in the test body, so no bookmark or
// saved filter carries over from one row to the next.
class SectionReader : public testing::TestWithParam<SectionCase> {};

TEST_P(SectionReader, ListsWhatTheSectionLetsThrough) {
  const Host host;
  // The whole reply is compared, frame included. A stray line that was taken for a command would
  // produce the filter-error reply instead and fail here, even if the right messages had been
  // hidden.
  EXPECT_EQ(answer_on_board(host, GetParam().body), listing("Q1ABC", GetParam().lines));
}

INSTANTIATE_TEST_SUITE_P(Body, SectionReader, testing::ValuesIn(section_cases()), ByName());

// ---------------------------------------------------------------------------
// Commands: their effect on the listing, the bookmark and the extra replies.

struct CommandCase : NamedRow {
  // The test puts the opening marker in front and adds no closing one, so the section runs to the
  // end of the request.
  std::string section;   // the section's lines after the opening marker
  // The listing comes first. The answer to a show or delete command follows it as a reply of its
  // own.
  std::string appended;  // everything the run appends
  // One more than the highest number listed, not the highest on the board. With "- > ALL" and
  // "maxlines 1" only 103 is listed, so 104 is stored although 104 itself was filtered out.
  int32_t next_number;   // the bookmark stored
};

// Numeric arguments are reduced to signed 16 bits before they are used: 65582 - 65536 = 46, -65490
// + 65536 = 46, and 65537 becomes 1. The word is cut to nine characters before that, so
// "0000000460" is read as "000000046", which is 46.
std::vector<CommandCase> command_cases() {
  // At length 46 the fixed columns use up the whole line and leave no room for a title.
  const std::string all_46 = k104_46 + k103_46 + k102_46 + k101_46;
  // Length 60 leaves 60 - 46 = 14 characters for the title, so only 104 and 102, whose titles are
  // longer, look different from the default listing.
  const std::string all_60 = k104_60 + k103_60 + k102_60 + k101_60;
  return {
      {"linelen_46_gives_46_character_lines", "linelen 46\n", listing("Q1ABC", all_46), 105},
      {"linelen_word_in_any_case", "LineLen 60\n", listing("Q1ABC", all_60), 105},
      {"linelen_wraps_at_16_bits", "linelen 65582\n", listing("Q1ABC", all_46), 105},
      {"linelen_with_a_plus_sign", "LINELEN +60\n", listing("Q1ABC", all_60), 105},
      {"negative_linelen_wraps_at_16_bits", "linelen -65490\n", listing("Q1ABC", all_46), 105},
      {"linelen_argument_is_cut_at_nine_characters", "linelen 0000000460\n", listing("Q1ABC", all_46), 105},
      {"linelen_number_ends_at_the_first_non_digit", "linelen 60abc\n", listing("Q1ABC", all_60), 105},
      {"linelen_third_word_is_ignored", "linelen 60 70\n", listing("Q1ABC", all_60), 105},
      {"linelen_between_tabs_and_carriage_return", "\tlinelen\t60\r\n", listing("Q1ABC", all_60), 105},
      {"the_last_linelen_wins", "linelen 46\nlinelen 60\n", listing("Q1ABC", all_60), 105},
      {"maxlines_1_lists_the_newest_line", "maxlines 1\n", listing("Q1ABC", k104), 105},
      {"maxlines_1_after_a_filter", "- > ALL\nmaxlines 1\n", listing("Q1ABC", k103), 104},
      {"maxlines_2_in_capitals", "MAXLINES 2\n", listing("Q1ABC", k104 + k103), 105},
      {"maxlines_word_without_digits_means_no_limit", "maxlines abc\n", listing("Q1ABC", kAll), 105},
      {"maxlines_65536_wraps_to_no_limit", "maxlines 65536\n", listing("Q1ABC", kAll), 105},
      {"maxlines_65537_wraps_to_1", "MaxLines 65537\n", listing("Q1ABC", k104), 105},
      {"show_with_a_further_word", "show me\n", listing("Q1ABC", kAll) + current_filter("Q1ABC", kNoFilter), 105},
      {"delete_without_a_saved_filter_is_confirmed", "Delete all\n",
       listing("Q1ABC", kAll) + confirmation("Q1ABC", "deleted"), 105},
      {"commands_and_filter_lines_together", "linelen 46\n- > KEPS\nmaxlines 2\n", listing("Q1ABC", k104_46 + k103_46),
       105},
  };
}

class SectionCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(SectionCommand, ShapesTheReplies) {
  const Host host;
  // This must run before the two checks below, which look at the files that the run left in the
  // host folder.
  EXPECT_EQ(answer_on_board(host, "-----\n" + GetParam().section), GetParam().appended);
  EXPECT_EQ(host.read("TORVIN/torvin.dat"), bookmark("Q1ABC", GetParam().next_number));
  // No row saves a filter, so neither show nor delete may leave a filter file behind.
  EXPECT_FALSE(host.exists("TORVIN/Q1ABC.flt"));
}

INSTANTIATE_TEST_SUITE_P(Section, SectionCommand, testing::ValuesIn(command_cases()), ByName());

// ---------------------------------------------------------------------------
// Every fault of a section is answered by the filter-error reply alone.

struct ErrorCase : NamedRow {
  // The test adds both markers, so a row holds only the lines between them.
  std::string section;  // the section's lines after the opening marker
  // Carries its own newline. The reply adds another one, which leaves an empty line before the
  // help hint.
  std::string text;     // the recorded error text
};

// The wrapped values here fall below the minimum: 65581 becomes 45, 65535 becomes -1, 32768
// becomes -32768 and 40000 becomes -25536. Filter numbers count compiled lines only, and field
// numbers do not count a '!'. In "+ > X ! 7P ! bar" the word bar is therefore field 3.
std::vector<ErrorCase> error_cases() {
  const std::string actions_need_1 = "Syntax error in filter #1. Actions need (space separated) arguments.\n";
  // This prefix is 36 characters long, and the length rows depend on that. With 41 X's and the
  // newline the text has 78 characters, with 42 it has 79, and with 43 it would have 80, so one X
  // is dropped and the newline kept. Rewording the prefix means recalculating those counts.
  const std::string invalid_cmd_1_2 = "Invalid cmd in filter #1, field #2: ";
  return {
      // Commands.
      {"unknown_command", "shows\n", "Invalid command: shows\n"},
      {"command_word_is_cut_at_nine_characters", "maxlines99\n", "Invalid command: maxlines9\n"},
      {"long_command_word", "abcdefghijklmnop\n", "Invalid command: abcdefghi\n"},
      {"command_word_then_the_rest_of_the_run", "linelen12345 60\n", "Invalid command: linelen12\n"},
      {"lower_case_ex_is_a_command", "/ex\n", "Invalid command: /ex\n"},
      {"ex_with_a_trailing_blank_is_a_command", "/EX \n", "Invalid command: /EX\n"},
      {"command_of_high_bytes", "\xe9t\xe9 1\n", "Invalid command: \xe9t\xe9\n"},
      {"leading_blanks_before_an_unknown_command", "   shows\n", "Invalid command: shows\n"},
      {"linelen_without_argument", "linelen\n", "`linelen' requires an argument.\n"},
      {"argument_error_keeps_the_word_as_typed", "LineLen  \t\n", "`LineLen' requires an argument.\n"},
      {"maxlines_without_argument", "MAXLINES\n", "`MAXLINES' requires an argument.\n"},
      {"linelen_below_the_minimum", "linelen 45\n", "Minimum value for argument of `linelen' is 46.\n"},
      {"linelen_word_without_digits_reads_0", "LineLen abc\n", "Minimum value for argument of `LineLen' is 46.\n"},
      {"linelen_wrapping_to_45", "linelen 65581\n", "Minimum value for argument of `linelen' is 46.\n"},
      {"linelen_wrapping_to_minus_1", "linelen 65535\n", "Minimum value for argument of `linelen' is 46.\n"},
      {"linelen_wrapping_to_the_lowest_value", "linelen 32768\n", "Minimum value for argument of `linelen' is 46.\n"},
      {"maxlines_negative", "maxlines -3\n", "Minimum value for argument of `maxlines' is 0.\n"},
      {"maxlines_wrapping_negative", "Maxlines 40000\n", "Minimum value for argument of `Maxlines' is 0.\n"},
      {"only_the_first_error_counts", "linelen 46\nshows\nlinelen 45\n+ foo\n", "Invalid command: shows\n"},
      // Filter lines.
      {"sign_alone", "+\n", actions_need_1},
      {"sign_and_white_space", "-   \t\n", actions_need_1},
      {"sign_joined_to_the_only_field", "+>ALL\n", actions_need_1},
      {"sign_joined_to_the_keyword", "+> ALL\n", "Invalid cmd in filter #1, field #1: ALL\n"},
      {"four_dashes_alone", "----\n", actions_need_1},
      {"bang_before_the_first_field", "+ ! > ALL\n", "Syntax error in filter #1. Didn't expect a '!'\n"},
      {"unknown_keyword", "+ foo\n", "Invalid cmd in filter #1, field #1: foo\n"},
      {"unknown_second_field", "+ > ALL foo\n", invalid_cmd_1_2 + "foo\n"},
      {"bang_glued_to_a_word", "+ !x\n", "Invalid cmd in filter #1, field #1: !x\n"},
      {"keyword_with_a_tail", "- 7p! > X\n", "Invalid cmd in filter #1, field #1: 7p!\n"},
      {"keyword_of_high_bytes", "+ \xff\xfe\n", "Invalid cmd in filter #1, field #1: \xff\xfe\n"},
      {"filter_number_counts_compiled_lines", "+ > ALL\n- Loc\n+ > X ! 7P ! bar\n",
       "Invalid cmd in filter #3, field #3: bar\n"},
      {"dropped_line_is_not_counted", "+ > ALL <\n+ bar\n", "Invalid cmd in filter #1, field #1: bar\n"},
      {"dropped_lines_between_compiled_ones", "+ > ALL\n+ > ALL <\n- s\n+ !\n",
       "Syntax error in filter #2. Didn't expect a '!'\n"},
      {"sign_alone_after_a_compiled_line", "+ > ALL\n+\n",
       "Syntax error in filter #2. Actions need (space separated) arguments.\n"},
      {"sixty_fourth_field_without_pattern", "+" + repeat(" 7p", 63) + " 7p\n",
       "Too many fields on one line. (64 max.)\n"},
      {"sixty_fourth_field_with_pattern", "+" + repeat(" 7p", 63) + " > X\n",
       "Too many fields in filter #1. (64 max.)\n"},
      {"sixty_fourth_field_on_a_later_line", "- > ALL\n+" + repeat(" 7p", 63) + " > X\n",
       "Too many fields in filter #2. (64 max.)\n"},
      {"sixty_fourth_entry_after_a_bang", "- > ALL !" + repeat(" 7p", 63) + "\n",
       "Too many fields on one line. (64 max.)\n"},
      {"five_hundredth_compiled_line", repeat("+ > ALL\n", 499) + "- > ALL\n", "Too many filter lines. (500 max.)\n"},
      {"five_hundredth_line_after_dropped_ones", repeat("+ > ALL\n+ > ALL <\n", 499) + "- loc\n",
       "Too many filter lines. (500 max.)\n"},
      {"bad_line_after_499_compiled_ones", repeat("+ > ALL\n", 499) + "+ > ALL <\n+ bar\n",
       "Invalid cmd in filter #500, field #1: bar\n"},
      // Error texts that grow past 79 characters keep 78 and their newline.
      {"error_text_of_78_characters", "+ > ALL " + std::string(41, 'X') + "\n",
       invalid_cmd_1_2 + std::string(41, 'X') + "\n"},
      {"error_text_of_79_characters", "+ > ALL " + std::string(42, 'X') + "\n",
       invalid_cmd_1_2 + std::string(42, 'X') + "\n"},
      {"error_text_of_80_characters", "+ > ALL " + std::string(43, 'X') + "\n",
       invalid_cmd_1_2 + std::string(42, 'X') + "\n"},
      {"error_text_from_a_token_filling_the_line", "+ > ALL " + std::string(247, 'X') + "\n",
       invalid_cmd_1_2 + std::string(42, 'X') + "\n"},
      // A line longer than 255 characters is read in pieces: the second piece
      // of this one starts with a letter and is read as a command.
      {"rest_of_an_overlong_filter_line_is_a_command", "- s " + std::string(296, 'A') + "\n",
       "Invalid command: AAAAAAAAA\n"},
  };
}

class SectionError : public testing::TestWithParam<ErrorCase> {};

TEST_P(SectionError, AnswersWithTheFilterErrorReply) {
  Host host;
  host.write_dirmes(board());
  // The closing marker follows the faulty lines, so the error is not caused by an unfinished
  // section.
  RunResult r = host.ask(ask_q1abc("-----\n" + GetParam().section + "-----\n"));
  // Also checks that no bookmark was written: a request that ends in an error must not count as a
  // listing that the user has received.
  expect_filter_error(host, r, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Section, SectionError, testing::ValuesIn(error_cases()), ByName());

// ---------------------------------------------------------------------------
// Where the replies go.

TEST(FilterErrorReply, GoesToTheSenderAtTheTitlesBbsNotToTheReplyToCallsign) {
  Host host;
  host.write_dirmes(board());
  // The title names another callsign and a BBS. Only the BBS is used for the error reply; the
  // callsign remains the sender's.
  RunResult r = host.ask(request("Q1ABC", "1 q2xyz @ q3bbs", "-----\nlinelen 45\n"));
  EXPECT_EQ(r.status, 0);
  // The address is written out because expect_filter_error covers only a plain Q1ABC without a
  // BBS.
  EXPECT_EQ(r.appended, filter_error("Q1ABC @ Q3BBS", "Minimum value for argument of `linelen' is 46.\n"));
  EXPECT_FALSE(host.exists("request.txt"));
  EXPECT_EQ(host.read("TORVIN/torvin.dat").value_or(""), "");
}

TEST(FilterErrorReply, GoesToTheHomeBbsFromTheRoutingLines) {
  Host host;
  host.write_dirmes(board());
  // The title gives no BBS, so it is taken from the routing line. Of "Q5BBS.#EU.NOR" only the part
  // before the first dot reaches the address.
  RunResult r = host.ask(request("Q1ABC", "1", "R:240101/1200Z @:Q5BBS.#EU.NOR #:17 $:X\n-----\n+ > ALL foo\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, filter_error("Q1ABC @ Q5BBS", "Invalid cmd in filter #1, field #2: foo\n"));
}

TEST(FilterSection, MayFollowTheRoutingLinesDirectly) {
  Host host;
  host.write_dirmes(board());
  // No empty line separates the routing line from the marker. The marker must still open the
  // section, and the BBS must still be picked up.
  RunResult r = host.ask(request("Q1ABC", "1", "R:240101/1200Z @:Q5BBS.#EU.NOR\n-----\n- > ALL\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC @ Q5BBS", k103 + k102));
}

TEST(FilterSection, ListingGoesToTheReplyToCallsignAndIsFiltered) {
  Host host;
  host.write_dirmes(board());
  RunResult r = host.ask(request("Q1ABC", "1 q2xyz @ q3bbs", "-----\n- > KEPS\nlinelen 60\n"));
  EXPECT_EQ(r.status, 0);
  // Same title as in the error test above, but a listing goes to the callsign named in the title,
  // in capitals, and not to the sender.
  EXPECT_EQ(r.appended, listing("Q2XYZ @ Q3BBS", k104_60 + k103_60 + k101_60));
  // The bookmark stays under the sender's callsign even though the listing went to Q2XYZ. The
  // newest line listed is 104, hence 105.
  EXPECT_EQ(host.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 105));
}

TEST(FilterSection, ExWithoutItsNewlineIsACommand) {
  Host host;
  host.write_dirmes(board());
  // "/EX" ends the reading only when its newline follows. Here it is read as an unknown command,
  // and that error replaces the listing which the valid filter line before it would have shaped.
  RunResult r = host.ask(ask_q1abc("-----\n- > ALL\n/EX"));
  expect_filter_error(host, r, "Invalid command: /EX\n");
}

TEST(FilterSection, ErrorInTheSectionOfABookmarkRequest) {
  Host host;
  host.write_dirmes(board());
  // The stored bookmark gives the run something to spoil. It also rules out expect_filter_error
  // here, since that helper demands an empty bookmark file.
  host.write("TORVIN/torvin.dat", bookmark("Q1ABC", 103));
  RunResult r = host.ask(request("Q1ABC", "0", "-----\nmaxlines -1\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, filter_error("Q1ABC", "Minimum value for argument of `maxlines' is 0.\n"));
  // Still 103: a failed request must leave the bookmark where it was, or the user would miss the
  // messages that were not listed.
  EXPECT_EQ(host.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 103));
}

}  // namespace
}  // namespace torvin::test::filter_e2e
