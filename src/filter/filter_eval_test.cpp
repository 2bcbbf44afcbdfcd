/*
 * Tests the verdict that a compiled filter gives on one bulletin and the copy of the record that
 * the verdict is read from. Tables of filter lines and bulletins state the expected result
 * outright, while fixed-seed drawn records and filters are compared with a slower second reading
 * of the same rules kept here. In both cases a bulletin is first laid out as raw record bytes and
 * the lines are compiled into a set; a plan over that set and a scratch view then go to the
 * evaluation. The set and the bytes are held in locals for as long as a plan or record made from
 * them is in use.
 */
#include "filter/filter_eval.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/line_reader.h"
#include "filter/filter_compile.h"
#include "filter/filter_section.h"
#include "filter/wildcard.h"
#include "support/records.h"

namespace torvin {
namespace {

// The fields of a bulletin that the filter can test.
struct Bulletin {
  std::string to = "ALL";
  std::string via = "WW";
  std::string from = "Q2XYZ";
  std::string title = "Hello";
  std::string bid = "4711_Q9BBS";
  // With these two defaults neither "7p" nor "loc" matches: bit 0 is clear and the origin's first
  // byte is not 0. A test that wants either keyword to match must set the byte itself.
  unsigned char attributes = 0;
  unsigned char origin = 'X';       // first byte of origin; 0 for local
  unsigned char origin_rest = 'Z';  // the byte after it, which never counts

  // Lays the fields out through the shared record builder and returns the bytes by value. Callers
  // keep the result in a local, because DirRecord is given only a pointer to it.
  std::array<unsigned char, dirmes::kRecordSize> bytes() const {
    test::Msg m;
    m.to = to;
    m.via = via;
    m.from = from;
    m.title = title;
    m.bid = bid;
    m.attributes = attributes;
    // Two single characters instead of a C string: a 0 in front, as for a local bulletin, would
    // end a C string and lose the byte after it.
    m.origin = {static_cast<char>(origin), static_cast<char>(origin_rest)};
    const std::string record = m.bytes();
    std::array<unsigned char, dirmes::kRecordSize> r{};
    // Reads exactly kRecordSize bytes, so the builder's text must be at least that long.
    std::memcpy(r.data(), record.data(), r.size());
    return r;
  }
};

// Compiles the lines in the order given, which the evaluation depends on, since the first matching
// line decides. A line that fails to compile is reported but does not stop the test, because the
// function has a result to return and the ASSERT macros work only in functions returning void.
FilterSet compile_all(const std::vector<std::string>& lines) {
  FilterSet set;
  // Each line is taken by value: compiling cuts the text into tokens in place, and the rows' own
  // strings are still needed for the trace messages.
  for (std::string line : lines) {
    // The compiler is given lines with their end still on, as the section parser hands them over.
    line += "\n";
    EXPECT_EQ(compile_filter_line(set, line.data()), 0) << line;
  }
  return set;
}

// Makes a new set, plan and view for each call, so no row can depend on the one before it. The
// plan refers to the set without copying it, which is why the set has a name here.
int16_t accepts(const std::vector<std::string>& lines, const Bulletin& b) {
  const FilterSet set = compile_all(lines);
  MessageView view;
  const auto bytes = b.bytes();
  return filter_accepts(FilterPlan(set), view, DirRecord(bytes.data()));
}

// Only the addressee must be given. The bid, flag byte and origin keep the defaults of Bulletin,
// so rows built this way are not local and carry a bid that is not empty.
Bulletin with(std::string to, std::string via = "WW", std::string from = "Q2XYZ", std::string title = "Hello") {
  Bulletin b;
  b.to = std::move(to);
  b.via = std::move(via);
  b.from = std::move(from);
  b.title = std::move(title);
  return b;
}

// Conditions of one line are alternatives: "- > ALL < Q1*" skips a bulletin to KEPS from Q1ABC by
// its second condition alone. An exception counts only with a matching condition: "- @ WW ! < Q1*"
// lists Q1ABC via WW because 0 is reversed to 1, and lists Q1ABC via EU because no line matches at
// all.
TEST(FilterAccepts, DecidesByTheFirstMatchingLine) {
  struct Row {
    std::vector<std::string> filter;
    Bulletin bulletin;
    int16_t listed;
  };
  Bulletin flagged = with("ALL");
  std::vector<Row> rows = {
      {{}, with("ALL"), 1},
      {{"+ > ALL"}, with("ALL"), 1},
      {{"+ > ALL"}, with("KEPS"), 1},
      {{"- > ALL"}, with("ALL"), 0},
      {{"- > ALL"}, with("KEPS"), 1},
      {{"+ > ALL", "- @ WW"}, with("ALL", "WW"), 1},
      {{"+ > ALL", "- @ WW"}, with("KEPS", "WW"), 0},
      {{"+ > ALL", "- @ WW"}, with("KEPS", "EU"), 1},
      {{"- > ALL < Q1*"}, with("ALL", "WW", "Q2XYZ"), 0},
      {{"- > ALL < Q1*"}, with("KEPS", "WW", "Q1ABC"), 0},
      {{"- > ALL < Q1*"}, with("KEPS", "WW", "Q2XYZ"), 1},
      {{"- @ WW ! < Q1*"}, with("ALL", "WW", "Q1ABC"), 1},
      {{"- @ WW ! < Q1*"}, with("ALL", "WW", "Q2XYZ"), 0},
      {{"- @ WW ! < Q1*"}, with("ALL", "EU", "Q1ABC"), 1},
      {{"+ > ALL ! s *TEST*", "- > *"}, with("ALL", "WW", "Q2XYZ", "Test run"), 0},
      {{"+ > ALL ! s *TEST*", "- > *"}, with("ALL", "WW", "Q2XYZ", "Hello"), 1},
      {{"+ > ALL ! s *TEST*", "- > *"}, with("KEPS"), 0},
      {{"- s *test*"}, with("ALL", "WW", "Q2XYZ", "Test"), 0},
      {{"- s *test*"}, with("ALL", "WW", "Q2XYZ", "a test"), 0},
      {{"- > all"}, with("all"), 1},  // callsign fields keep their case
      {{"- > [^A-Z]*"}, with("all"), 0},
      {{"- @ SATS"}, with("ALL", "SATS.EU"), 1},  // tested as "SATS.E"
      {{"- @ SATS*"}, with("ALL", "SATS.EU"), 0},
      {{"- @ EU"}, with("ALL", "EU"), 0},
      {{"+ > ALL ! $ *"}, with("ALL"), 0},
      {{"+ > ALL ! $ *"}, with("KEPS"), 1},
  };
  for (const Row& row : rows) {
    // These rows have no names, so the filter lines and the four text fields identify a failing
    // row.
    std::string name;
    for (const std::string& l : row.filter) name += "[" + l + "] ";
    SCOPED_TRACE(name + "to " + row.bulletin.to + " via " + row.bulletin.via + " from " + row.bulletin.from +
                 " title " + row.bulletin.title);
    EXPECT_EQ(accepts(row.filter, row.bulletin), row.listed);
  }
}

// Expected values stand in the order verdict, line, condition, exception. The last two are places
// in the line as written, with conditions and exceptions counted together, although the plan walks
// the entries in an order of its own.
TEST(FilterDecide, NamesTheLineConditionAndExceptionThatDecided) {
  struct Row {
    std::vector<std::string> filter;
    Bulletin bulletin;
    FilterDecision expected;
  };
  const std::vector<Row> rows = {
      {{}, with("ALL"), {1, -1, -1, -1}},
      {{"- > KEPS"}, with("ALL"), {1, -1, -1, -1}},
      {{"- > KEPS", "- @ EU < Q2*"}, with("ALL"), {0, 1, 1, -1}},
      {{"+ > ALL ! s *X* s HEL*"}, with("ALL"), {0, 0, 0, 2}},
      {{"- > ALL @ WW ! < Q1*"}, with("ALL", "WW", "Q1ABC"), {1, 0, 0, 2}},
  };
  for (const Row& row : rows) {
    const FilterSet set = compile_all(row.filter);
    MessageView view;
    const auto bytes = row.bulletin.bytes();
    // The plan is a temporary that ends with this statement. The decision holds only numbers, so
    // it can be read afterwards.
    const FilterDecision d = filter_decide(FilterPlan(set), view, DirRecord(bytes.data()));
    // back() is undefined on an empty vector, so the row without filter lines needs its own text.
    SCOPED_TRACE(row.filter.empty() ? std::string("no filter") : row.filter.back());
    EXPECT_EQ(d.verdict, row.expected.verdict);
    EXPECT_EQ(d.line, row.expected.line);
    EXPECT_EQ(d.condition, row.expected.condition);
    EXPECT_EQ(d.exception, row.expected.exception);
    // Runs on the view that filter_decide has just used, so the result must not depend on what the
    // view held before.
    EXPECT_EQ(d.verdict, filter_accepts(FilterPlan(set), view, DirRecord(bytes.data())));
  }
}

TEST(FilterAccepts, TestsTheFlagBytes) {
  // Bit 0 alone decides: 0x03 and 0x81 match with a second bit set, which a comparison of the
  // whole byte with 1 would miss, and 0x02 below does not match. The loop variable is an int so
  // that a failure prints a number and not a character.
  for (const int attributes : {0x01, 0x03, 0x81}) {
    Bulletin b;
    b.attributes = static_cast<unsigned char>(attributes);
    EXPECT_EQ(accepts({"- 7p"}, b), 0) << attributes;
  }
  for (const int attributes : {0x00, 0x02}) {
    Bulletin b;
    b.attributes = static_cast<unsigned char>(attributes);
    EXPECT_EQ(accepts({"- 7p"}, b), 1) << attributes;
  }
  Bulletin local;
  // The byte after this one keeps its default 'Z', so the match rests on the first byte alone.
  local.origin = 0;
  EXPECT_EQ(accepts({"- loc"}, local), 0);
  EXPECT_EQ(accepts({"- loc"}, Bulletin{}), 1);
}

// A bulletin as the end-to-end tests' board holds it: from elsewhere (its
// origin Q2BBS), bid 7_Q2XYZ.
Bulletin on_the_board(std::string to, std::string via, std::string from, std::string title) {
  Bulletin b = with(std::move(to), std::move(via), std::move(from), std::move(title));
  // The sender's call after the underscore is what the "$ *_Q2*" row matches, so changing this bid
  // changes that row's result.
  b.bid = "7_Q2XYZ";
  b.origin = 'Q';
  return b;
}

// Takes the bulletin by value and returns the changed copy, so that these helpers can be wrapped
// round one another inside a table row.
Bulletin with_bid(Bulletin b, std::string bid) {
  b.bid = std::move(bid);
  return b;
}

Bulletin with_attributes(Bulletin b, unsigned char attributes) {
  b.attributes = attributes;
  return b;
}

// Entered at the host itself: the first byte of its origin is 0, `rest`
// the byte after it.
Bulletin entered_locally(Bulletin b, unsigned char rest) {
  b.origin = 0;
  b.origin_rest = rest;
  return b;
}

// One bulletin against the lines of a filter: the first line with a
// matching condition decides, an exception of that line turns its verdict
// round, and each keyword tests its field as the record holds it (callsign
// fields in their own case, the title in capitals, the routing's first six
// characters, the flag byte's bit 0, the origin's first byte).
TEST(FilterAccepts, ListsOrSkipsTheBulletinAsItsLinesDecide) {
  struct Row {
    // Used only for the trace that names a failing row.
    const char* name;
    std::vector<std::string> filter;
    Bulletin bulletin;
    bool listed;
  };
  // Several rows turn on single bytes. Ranges behave as if bytes were signed: [\x80-Z] runs from
  // -128 to 90, so it holds "A" and 0xE9 (-23) but not "~" (126), while [A-\xff] runs from 65 down
  // to -1 and keeps only its first member. The title field takes 61 characters; the row with 62
  // question marks puts 0x3f in the flag byte, so that a copy running on past the title would find
  // a further character and wrongly match. An empty field matches "*" but not "?*", which needs
  // one character.
  const std::vector<Row> rows = {
      {"plus_line_lists_what_it_does_not_match", {"+ > ALL"}, on_the_board("KEPS", "WW", "Q2XYZ", "Hello"), true},
      {"minus_line_lists_what_it_does_not_match", {"- > ALL"}, on_the_board("KEPS", "WW", "Q2XYZ", "Hello"), true},
      {"second_line_decides_when_the_first_does_not_match",
       {"+ > ALL", "- @ WW"},
       on_the_board("KEPS", "WW", "Q2XYZ", "Hello"),
       false},
      {"no_matching_line_lists", {"+ > ALL", "- @ WW"}, on_the_board("KEPS", "EU", "Q2XYZ", "Hello"), true},
      {"first_condition_of_a_line_matches", {"- > ALL < Q1*"}, on_the_board("ALL", "WW", "Q2XYZ", "Hello"), false},
      {"no_condition_of_a_line_matches", {"- > ALL < Q1*"}, on_the_board("KEPS", "WW", "Q2XYZ", "Hello"), true},
      {"exception_of_a_minus_line_lists", {"- @ WW ! < Q1*"}, on_the_board("ALL", "WW", "Q1DEF", "Hello"), true},
      {"minus_line_whose_exception_does_not_match",
       {"- @ WW ! < Q1*"},
       on_the_board("ALL", "WW", "Q2XYZ", "Hello"),
       false},
      {"exception_without_a_matching_condition_counts_nothing",
       {"- @ WW ! < Q1*"},
       on_the_board("ALL", "EU", "Q1DEF", "Hello"),
       true},
      {"exception_of_a_plus_line_skips_and_ends_the_test",
       {"+ > ALL ! s *TEST*", "- > *"},
       on_the_board("ALL", "WW", "Q2XYZ", "Test run"),
       false},
      {"plus_line_whose_exception_does_not_match",
       {"+ > ALL ! s *TEST*", "- > *"},
       on_the_board("ALL", "WW", "Q2XYZ", "Hello"),
       true},
      {"line_after_a_non_matching_one_skips",
       {"+ > ALL ! s *TEST*", "- > *"},
       on_the_board("KEPS", "WW", "Q2XYZ", "Hello"),
       false},
      {"plus_line_before_minus_line_of_the_same_condition",
       {"+ > ALL", "- > ALL"},
       on_the_board("ALL", "WW", "Q2XYZ", "Hello"),
       true},
      {"minus_line_before_plus_line_of_the_same_condition",
       {"- > ALL", "+ > ALL"},
       on_the_board("ALL", "WW", "Q2XYZ", "Hello"),
       false},
      {"second_exception_matches", {"+ > ALL ! < X* ! $ *_Q2*"}, on_the_board("ALL", "WW", "Q2XYZ", "Hello"), false},
      {"exception_matching_every_bulletin_of_its_line",
       {"+ > ALL ! $ *"},
       on_the_board("ALL", "WW", "Q2XYZ", "Hello"),
       false},
      {"exception_matching_every_bulletin_other_addressee",
       {"+ > ALL ! $ *"},
       on_the_board("KEPS", "WW", "Q2XYZ", "Hello"),
       true},
      {"title_pattern_matches_title_in_capitals", {"- s *test*"}, on_the_board("ALL", "WW", "Q2XYZ", "TEST"), false},
      {"title_pattern_matches_inside_the_title", {"- s *test*"}, on_the_board("ALL", "WW", "Q2XYZ", "a test"), false},
      {"title_pattern_needs_the_word", {"- s *test*"}, on_the_board("ALL", "WW", "Q2XYZ", "Toast"), true},
      {"mixed_case_title", {"- s *hello*"}, on_the_board("ALL", "WW", "Q2XYZ", "Say HeLLo"), false},
      {"title_bytes_from_0x80_are_not_folded", {"- s CAF\xc9"}, on_the_board("ALL", "WW", "Q2XYZ", "caf\xe9"), true},
      {"title_byte_from_0x80_matched_as_itself", {"- s *\xe9*"}, on_the_board("ALL", "WW", "Q2XYZ", "Caf\xe9"), false},
      {"title_of_61_characters_is_tested_whole",
       {"- s ?????????????????????????????????????????????????????????????"},
       on_the_board("ALL", "WW", "Q2XYZ", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
       false},
      {"title_never_takes_the_byte_after_its_field",
       {"- s ??????????????????????????????????????????????????????????????"},
       with_attributes(
           on_the_board("ALL", "WW", "Q2XYZ", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), 0x3f),
       true},
      {"title_filling_its_field_in_capitals",
       {"- s A*Z"},
       with_attributes(
           on_the_board("ALL", "WW", "Q2XYZ", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaz"), 0x51),
       false},
      {"addressee_is_not_turned_to_capitals", {"- > all"}, on_the_board("all", "WW", "Q2XYZ", "Hello"), true},
      {"addressee_in_capitals_matches_the_lowered_pattern",
       {"- > all"},
       on_the_board("ALL", "WW", "Q2XYZ", "Hello"),
       false},
      {"lower_case_addressee_matched_by_question_marks",
       {"- > ???"},
       on_the_board("all", "WW", "Q2XYZ", "Hello"),
       false},
      {"lower_case_addressee_matched_by_negated_class",
       {"- > [^A-Z]*"},
       on_the_board("all", "WW", "Q2XYZ", "Hello"),
       false},
      {"negated_class_rejects_capitals", {"- > [^A-Z]*"}, on_the_board("ALL", "WW", "Q2XYZ", "Hello"), true},
      {"lower_case_addressee_matched_by_wide_range",
       {"- > [!-~]LL"},
       on_the_board("aLL", "WW", "Q2XYZ", "Hello"),
       false},
      {"sender_is_not_turned_to_capitals", {"- < q2xyz"}, on_the_board("ALL", "WW", "q2xyz", "Hello"), true},
      {"bid_is_not_turned_to_capitals",
       {"- $ ABC*"},
       with_bid(on_the_board("ALL", "WW", "Q2XYZ", "Hello"), "abc123"),
       true},
      {"empty_bid_matches_a_star", {"- $ *"}, with_bid(on_the_board("ALL", "WW", "Q2XYZ", "Hello"), ""), false},
      {"empty_bid_does_not_match_a_question_mark",
       {"- $ ?*"},
       with_bid(on_the_board("ALL", "WW", "Q2XYZ", "Hello"), ""),
       true},
      {"routing_cut_to_six_characters_is_not_the_first_part",
       {"- @ SATS"},
       on_the_board("ALL", "SATS.EU", "Q2XYZ", "Hello"),
       true},
      {"routing_first_six_characters_with_star",
       {"- @ SATS*"},
       on_the_board("ALL", "SATS.EU", "Q2XYZ", "Hello"),
       false},
      {"routing_keeps_the_dot", {"- @ SATS.E"}, on_the_board("ALL", "SATS.EU", "Q2XYZ", "Hello"), false},
      {"routing_beyond_six_characters_is_not_seen",
       {"- @ SATS.EU"},
       on_the_board("ALL", "SATS.EU", "Q2XYZ", "Hello"),
       true},
      {"long_routing_is_cut_to_six", {"- @ WWWWWW"}, on_the_board("ALL", "WWWWWWWW", "Q2XYZ", "Hello"), false},
      {"empty_routing_matches_a_star", {"- @ *"}, on_the_board("ALL", "", "Q2XYZ", "Hello"), false},
      {"empty_routing_does_not_match_a_question_mark", {"- @ ?*"}, on_the_board("ALL", "", "Q2XYZ", "Hello"), true},
      {"flag_bit_0_with_bit_1", {"- 7p"}, with_attributes(on_the_board("ALL", "WW", "Q2XYZ", "Hello"), 0x03), false},
      {"flag_bit_0_with_bit_7", {"- 7p"}, with_attributes(on_the_board("ALL", "WW", "Q2XYZ", "Hello"), 0x81), false},
      {"flag_bits_clear", {"- 7p"}, on_the_board("ALL", "WW", "Q2XYZ", "Hello"), true},
      {"flag_bit_1_only", {"- 7p"}, with_attributes(on_the_board("ALL", "WW", "Q2XYZ", "Hello"), 0x02), true},
      {"flag_bits_1_to_7_only", {"- 7p"}, with_attributes(on_the_board("ALL", "WW", "Q2XYZ", "Hello"), 0xfe), true},
      {"local_message_whatever_follows_its_first_origin_byte",
       {"- loc"},
       entered_locally(on_the_board("ALL", "WW", "Q2XYZ", "Hello"), 0x5a),
       false},
      {"message_from_elsewhere", {"- loc"}, on_the_board("ALL", "WW", "Q2XYZ", "Hello"), true},
      {"message_from_elsewhere_skipped_by_a_reject_all",
       {"+ loc", "- > *"},
       on_the_board("ALL", "WW", "Q2XYZ", "Hello"),
       false},
      {"flag_condition_among_pattern_conditions",
       {"- > X 7p < Y"},
       with_attributes(on_the_board("ALL", "WW", "Q2XYZ", "Hello"), 0x01),
       false},
      {"high_byte_range_holds_capitals", {"- s [\x80-Z]*"}, on_the_board("ALL", "WW", "Q2XYZ", "aT"), false},
      {"high_byte_range_holds_high_bytes", {"- s [\x80-Z]*"}, on_the_board("ALL", "WW", "Q2XYZ", "\xe9t"), false},
      {"high_byte_range_stops_at_its_high_end", {"- s [\x80-Z]*"}, on_the_board("ALL", "WW", "Q2XYZ", "~x"), true},
      {"range_up_to_a_high_byte_keeps_its_first_member",
       {"- s [A-\xff]"},
       on_the_board("ALL", "WW", "Q2XYZ", "a"),
       false},
      {"range_up_to_a_high_byte_is_empty", {"- s [A-\xff]"}, on_the_board("ALL", "WW", "Q2XYZ", "B"), true},
      {"lone_class_opener_matches_nothing", {"- s ["}, on_the_board("ALL", "WW", "Q2XYZ", "["), true},
      {"open_class_of_openers_matches_an_opener", {"- s [[[[["}, on_the_board("ALL", "WW", "Q2XYZ", "["), false},
      {"open_class_of_openers_matches_one_character", {"- s [[[[["}, on_the_board("ALL", "WW", "Q2XYZ", "[["), true},
      {"pattern_of_stars_matches_every_title", {"- s ****"}, on_the_board("ALL", "WW", "Q2XYZ", "Hello"), false},
      {"escaped_star_matches_only_a_star", {"- s \\*"}, on_the_board("ALL", "WW", "Q2XYZ", "*"), false},
      {"escaped_star_does_not_match_a_letter", {"- s \\*"}, on_the_board("ALL", "WW", "Q2XYZ", "A"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(accepts(row.filter, row.bulletin), row.listed ? 1 : 0);
  }
}

// Each text given here is as long as the view's room or longer, except the sender, which is
// shorter and must arrive unchanged.
TEST(MessageView, CopiesEachFieldIntoItsRoom) {
  Bulletin b;
  b.title = std::string(61, 'x');  // fills its field, no NUL
  // Eight characters: the first six are "AMSAT.", so the cut falls after the dot and not at it.
  b.via = "AMSAT.WW";
  b.to = "ABCDEFG";  // fills its field, no NUL
  // Thirteen characters for a room of twelve: the last one must be dropped to leave space for the
  // NUL.
  b.bid = "ABCDEFGHIJKLM";
  auto bytes = b.bytes();
  // Set after the record is built, so that a title without a NUL is followed by a byte that is not
  // 0 either.
  bytes[dirmes::kAttributes] = 0xFF;  // never part of the title
  MessageView view;
  view.fill(DirRecord(bytes.data()));
  // Building the string from the array reads up to the first NUL, so this checks the terminator
  // after the 61st character as well as the capitals.
  EXPECT_EQ(std::string(view.title), std::string(61, 'X'));
  EXPECT_EQ(std::string(view.via), "AMSAT.");
  EXPECT_EQ(std::string(view.to), "ABCDEF");
  EXPECT_EQ(std::string(view.bid), "ABCDEFGHIJKL");
  EXPECT_EQ(std::string(view.from), "Q2XYZ");
}

// The view as the plain copy of each field gives it: the text up to its NUL
// or the field's end, cut to the room, the title in capitals.
struct PlainView {
  std::string to, via, from, bid, title;
  // The numbers are the view's array sizes less the NUL, except the title's 61, whose array has
  // spare room; they must change together with MessageView. Starting at 0, substr is valid on an
  // empty field and shortens only a longer one.
  explicit PlainView(const DirRecord& r)
      : to(r.to().substr(0, 6)),
        via(r.via().substr(0, 6)),
        from(r.from().substr(0, 6)),
        bid(r.bid().substr(0, 12)),
        title(r.title().substr(0, 61)) {
    // The title alone is folded. The other fields keep their case, which patterns on them depend
    // on.
    for (char& c : title) c = to_upper_ascii(c);
  }
};

TEST(MessageView, CopiesEveryRecordAsThePlainCopyDoes) {
  // A fixed seed gives the same records on each run, so the round printed by a failure leads back
  // to the same bytes.
  uint32_t seed = 99;
  auto draw = [&](uint32_t below) {
    // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on every
    // platform.
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, so the upper 16 are used. That
    // limits a draw to values below 65536, and `below` must not be 0.
    return (seed >> 16) % below;
  };
  // Bytes that test the edges: NUL, letters on both sides of the capitals'
  // range, "@", "[", "`", "{", 0x7F and bytes from 0x80 up.
  const std::string bytes = std::string("\0\0aAzZ@[`{\x7F\x80\xE1\xFF.-_09 ", 20);
  for (int round = 0; round < 20000; ++round) {
    std::array<unsigned char, dirmes::kRecordSize> r{};
    // NUL stands twice among the 20 bytes, so about one byte in ten is NUL. A title of 61 bytes
    // without one would then come up only about once in 600 records (0.9 to the 61st power), hence
    // the rounds below that set 0x40 throughout the title, turning 0 into "@".
    for (unsigned char& b : r) b = static_cast<unsigned char>(bytes[draw(static_cast<uint32_t>(bytes.size()))]);
    // Some records without a NUL in a field, some with one at every place.
    if (round % 3 == 0)
      for (size_t i = dirmes::kTitle; i < dirmes::kTitle + dirmes::kTitleWidth; ++i) r[i] |= 0x40;
    const DirRecord record(r.data());
    MessageView view;
    view.fill(record);
    const PlainView plain(record);
    // text() goes by the stored length, so these five comparisons check the lengths along with the
    // characters.
    ASSERT_EQ(view.text(ViewField::to), plain.to) << round;
    ASSERT_EQ(view.text(ViewField::via), plain.via) << round;
    ASSERT_EQ(view.text(ViewField::from), plain.from) << round;
    ASSERT_EQ(view.text(ViewField::bid), plain.bid) << round;
    ASSERT_EQ(view.text(ViewField::title), plain.title) << round;
    // The same fields read up to their NUL, without the stored length: a right length with a
    // missing or misplaced terminator would pass the checks above and fail here.
    ASSERT_EQ(std::string(view.title), plain.title) << round;
    ASSERT_EQ(std::string(view.to), plain.to) << round;
    // Both sides must be char: where char is signed, 0xFF in the view is -1 and would not equal an
    // unsigned 255.
    ASSERT_EQ(view.attributes, static_cast<char>(record.attributes()));
    ASSERT_EQ(view.origin, static_cast<char>(record.origin()));
  }
}

// The evaluation as the filter's rules read, entry by entry, with each
// keyword's own test on the plain copy of the record's fields: a pattern
// by the reference matcher on the pattern as written.
FilterDecision plain_decision(const FilterSet& set, const DirRecord& record) {
  const PlainView plain(record);
  // Returns a reference into `plain`, which lives until the function returns, so the c_str() taken
  // from it below stays valid.
  auto text = [&](ViewField which) -> const std::string& {
    switch (which) {
      case ViewField::via:
        return plain.via;
      case ViewField::from:
        return plain.from;
      case ViewField::bid:
        return plain.bid;
      case ViewField::title:
        return plain.title;
      case ViewField::to:
      case ViewField::attributes:  // no pattern keyword tests these two
      case ViewField::origin:
        break;
    }
    return plain.to;
  };
  // Reads the flag byte and origin from the record itself and the texts from the plain copy, so an
  // error in MessageView or FilterPlan cannot appear on both sides of the comparison.
  auto hit = [&](const FilterEntry& entry) {
    switch (entry.kind()) {
      case EntryKind::pattern:
        return wildcard_match(text(entry.field()).c_str(), entry.argument.c_str()) == 1;
      case EntryKind::flag:
        return (record.attributes() & 1) != 0;
      case EntryKind::local:
        return record.origin() == 0;
    }
    return false;
  };
  for (size_t l = 0; l < set.lines.size(); ++l) {
    const FilterLine& line = set.lines[l];
    // The line's verdict is the sense of its first entry, 1 for "+" and 0 for "-". A line must
    // therefore have at least one entry, and the first must not be an exception.
    const int16_t verdict = line.front().sense;
    int matched = -1;
    for (size_t e = 0; e < line.size(); ++e) {
      const FilterEntry& entry = line[e];
      const bool matches = hit(entry);
      // An exception counts only when a condition earlier in the line has matched; otherwise the
      // walk goes on and the line may still end undecided.
      if (entry.sense == kSenseException) {
        if (matched >= 0 && matches)
          return {static_cast<int16_t>(verdict == 0 ? 1 : 0), static_cast<int>(l), matched, static_cast<int>(e)};
      } else if (matched < 0 && matches) {
        matched = static_cast<int>(e);
      }
    }
    // Reached when no exception reversed the line, so its own verdict stands and later lines are
    // not tried. Without a matching condition the next line has its turn.
    if (matched >= 0) return {verdict, static_cast<int>(l), matched, -1};
  }
  // The defaults of FilterDecision: verdict 1 and -1 for the rest, which is the answer for a
  // bulletin that no line matches and for a set without lines.
  return {};
}

// Drawn filters of every keyword against drawn bulletins: the decision,
// line, condition and exception all as the plain reading gives them.
TEST(FilterDecide, AgreesWithThePlainReadingOfTheRules) {
  // Filters and bulletins come from one sequence, so adding or removing a single draw changes
  // everything drawn after it.
  uint32_t seed = 4242;
  auto draw = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  const char* const keywords[] = {">", "@", "<", "s", "$", "7p", "loc"};
  const char* const patterns[] = {"A",  "AB*", "*B", "*AB*", "?",    "A?",   "[AB]*", "*[^A]",
                                  "**", "B*A", "*",  "Q1*",  "ABBA", "*A*B", "\\A",   "[A-B]?*"};
  // Eight characters, mostly those used in the patterns, so that matches are common. The small
  // letters tell the folded title from the fields that keep their case. The hex escape ends at the
  // dot, which is not a hex digit.
  const std::string letters = "ABQ1ab\x01.";
  auto text = [&](size_t most) {
    std::string t;
    // The length runs from 0 to `most` inclusive, so empty fields occur. It is drawn once, in the
    // loop's first part; in the condition it would be drawn anew at each step.
    for (uint32_t i = 0, n = draw(static_cast<uint32_t>(most + 1)); i < n; ++i)
      t += letters[draw(static_cast<uint32_t>(letters.size()))];
    return t;
  };
  // 300 filters against 40 bulletins each make 12,000 comparisons, with one to six lines in a
  // filter and one to five entries in a line.
  for (int round = 0; round < 300; ++round) {
    FilterSet set;
    for (uint32_t l = 0, lines = 1 + draw(6); l < lines; ++l) {
      std::string line = draw(2) ? "+" : "-";
      for (uint32_t e = 0, entries = 1 + draw(5); e < entries; ++e) {
        // The first entry stays a condition, so each line has one that can match. Each later entry
        // has one chance in three of a "!" before it, and a second "!" in the same line is
        // allowed.
        if (e > 0 && draw(3) == 0) line += " !";
        const char* keyword = keywords[draw(std::size(keywords))];
        line += std::string(" ") + keyword;
        // These two keywords take no pattern; one added after them would be read as a further
        // entry.
        if (std::string(keyword) != "7p" && std::string(keyword) != "loc")
          line += std::string(" ") + patterns[draw(std::size(patterns))];
      }
      line += "\n";
      ASSERT_EQ(compile_filter_line(set, line.data()), 0) << line;
    }
    for (int b = 0; b < 40; ++b) {
      Bulletin bulletin;
      // The limits for these fields and the bid go past the view's room (7 and 9 against 6, 13
      // against 12), so some texts have to be cut. The title's 61 just fills its field.
      bulletin.to = text(7);
      bulletin.via = text(9);
      bulletin.from = text(7);
      bulletin.title = text(61);
      bulletin.bid = text(13);
      // Values 0 to 3 give bit 0 set and clear, each with and without bit 1 beside it.
      bulletin.attributes = static_cast<unsigned char>(draw(4));
      bulletin.origin = draw(2) ? 0 : 'X';
      const auto bytes = bulletin.bytes();
      const DirRecord record(bytes.data());
      MessageView view;
      const FilterDecision got = filter_decide(FilterPlan(set), view, record);
      const FilterDecision expected = plain_decision(set, record);
      ASSERT_EQ(got.verdict, expected.verdict) << "round " << round << " bulletin " << b;
      ASSERT_EQ(got.line, expected.line) << "round " << round << " bulletin " << b;
      ASSERT_EQ(got.condition, expected.condition) << "round " << round << " bulletin " << b;
      ASSERT_EQ(got.exception, expected.exception) << "round " << round << " bulletin " << b;
      // Repeats the evaluation on the used view and holds filter_accepts to the plain reading too,
      // not just to filter_decide.
      ASSERT_EQ(filter_accepts(FilterPlan(set), view, record), expected.verdict);
    }
  }
}

}  // namespace
}  // namespace torvin
