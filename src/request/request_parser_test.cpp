/*
 * Checks the three line scanners behind parse_request() against tables of input lines and expected
 * results. The scanners are called directly on C strings, so no request file is opened and the
 * line ends are exactly those written in the rows, a carriage return included. The tests share no
 * state, and a new case is one more row. The checks are EXPECT rather than ASSERT, so a failing
 * row does not hide the rows after it, and the row's input line is attached to the failure because
 * all rows fail at the same source line.
 */
#include "request/request_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace torvin {
namespace {

// scan_sender() is one sscanf pattern, "SP %*s < %6s". A blank in the pattern matches any run of
// white space, also none, which is why "<Q1ABC" needs no blank after the arrow. Letters must match
// exactly and at the very start, so "sp" and a leading blank give no sender.
TEST(ScanSender, TakesSixCharactersAfterTheArrow) {
  // Input line, then expected sender; an empty sender is what parse_request() turns into a fatal
  // error. In "SP TORVIN @ Q9BBS < Q1ABC" the skipped word is "TORVIN", the next character is "@"
  // where "<" must stand, and the match ends before anything is stored.
  const std::pair<const char*, const char*> rows[] = {
      {"SP TORVIN < Q1ABC\n", "Q1ABC"},
      {"SP TORVIN <Q1ABC\n", "Q1ABC"},
      {"SP  TORVIN   <   q1abc  rest\n", "q1abc"},
      {"SP TORVIN < Q1ABCDEFG\n", "Q1ABCD"},
      {"SP TORVIN<Q1ABC\n", ""},  // the word takes the "<"
      {"sp TORVIN < Q1ABC\n", ""},
      {" SP TORVIN < Q1ABC\n", ""},
      {"SP TORVIN @ Q9BBS < Q1ABC\n", ""},
      {"", ""},
      {"SP TORVIN < q1abc\n", "q1abc"},  // kept as written
      {"SP TORVIN < Q1ABC\r\n", "Q1ABC"},
      {"SP TORVIN < Q1ABCDEF\n", "Q1ABCD"},
      {"SP   TORVIN   <   Q1ABC  @ Q9ZZZ.EU\n", "Q1ABC"},
      {"SP TORVIN @ Q9ZZZ < Q1ABC\n", ""},
      {"SP TORVIN Q1ABC\n", ""},
      {"SP TORVIN <\n", ""},
      {"SP TORVIN <   \r\n", ""},
  };
  for (const auto& [line, sender] : rows) EXPECT_EQ(scan_sender(line), sender) << line;
}

// The scan has three steps: an optional sign and digits, then at most 20 characters of rest, then
// the split of that rest at "@". A failure in the last two steps leaves both callsigns empty but
// keeps the number.
TEST(ScanTitle, ReadsNumbersAndReplyToParts) {
  struct Row {
    const char* line;
    int32_t number;
    // Needed beside the number, because a title "-2" yields the same value as Request::kHelp and
    // "-1" the same as Request::kUnrecognised.
    bool numbered;
    const char* reply_to;
    const char* home_bbs;
  };
  // In "350 Q2XYZABC@Q9BBS" the first 7 characters "Q2XYZAB" are taken, "C" stands where "@" must,
  // and the reply-to part is dropped whole. A "." does not end the BBS here, so "Q9BBS.EU" is cut
  // at 6 characters to "Q9BBS.". HELP is compared together with its "\n", so "HELP" without one
  // and "HELP\r\n" are both unrecognised.
  const Row rows[] = {
      {"350\n", 350, true, "", ""},
      {"  +350\n", 350, true, "", ""},
      {"0\n", 0, true, "", ""},
      {"-2\n", -2, true, "", ""},
      {"-1 q2xyz @ q9bbs\n", -1, true, "Q2XYZ", "Q9BBS"},
      {"350 q2xyz@q9bbs\n", 350, true, "Q2XYZ", "Q9BBS"},
      {"350 Q2XYZ @   Q9BBS  more\n", 350, true, "Q2XYZ", "Q9BBS"},
      {"350 Q2 XYZ@Q9BBS\n", 350, true, "Q2", "Q9BBS"},
      {"350 Q2XYZABC@Q9BBS\n", 350, true, "", ""},  // 8 characters before "@"
      {"350 Q2XYZAB@Q9BBS\n", 350, true, "Q2XYZAB", "Q9BBS"},
      {"350 Q2XYZA@Q9BBS\n", 350, true, "Q2XYZA", "Q9BBS"},
      {"350 Q2XYZ@Q9BBS.EU\n", 350, true, "Q2XYZ", "Q9BBS."},
      {"350 @Q9BBS\n", 350, true, "", ""},
      {"350 Q2XYZ@\n", 350, true, "", ""},
      {"350 hello world\n", 350, true, "", ""},
      {"350abc\n", 350, true, "", ""},
      {"4294967296\n", 2147483647, true, "", ""},
      {"99999999999999999999999\n", 2147483647, true, "", ""},
      {"-2147483649\n", -2147483647 - 1, true, "", ""},
      {"HELP\n", -2, false, "", ""},
      {"help\n", -2, false, "", ""},
      {"hElP\n", -2, false, "", ""},
      {"HELP", -1, false, "", ""},
      {"HELP \n", -1, false, "", ""},
      {"HELP me\n", -1, false, "", ""},
      {" HELP\n", -1, false, "", ""},
      {"Hello\n", -1, false, "", ""},
      {"\n", -1, false, "", ""},
      {"", -1, false, "", ""},
      {"- 5\n", -1, false, "", ""},
      // The number, and what follows it.
      {"   350\n", 350, true, "", ""},
      {"+350\n", 350, true, "", ""},
      {"350 \n", 350, true, "", ""},
      {"350\r\n", 350, true, "", ""},
      {"350 please list\n", 350, true, "", ""},
      {"350 q2xyz@\n", 350, true, "", ""},
      {"350 @q3bbs\n", 350, true, "", ""},
      {"350 q2xyzabc@q3bbs\n", 350, true, "", ""},
      {"350 q2xyzabcd@q3bbs\n", 350, true, "", ""},
      {"-02\n", -2, true, "", ""},
      {"-1 please\n", -1, true, "", ""},
      // A reply-to part: upper-cased.
      {"350 q2xyz@q3bbs\r\n", 350, true, "Q2XYZ", "Q3BBS"},
      {"350 Q2xYz@q3BbS\n", 350, true, "Q2XYZ", "Q3BBS"},
      {"350 Q2XYZ@Q3BBS\n", 350, true, "Q2XYZ", "Q3BBS"},
      {"350 q2xyz @ q3bbs\n", 350, true, "Q2XYZ", "Q3BBS"},
      {"350 q2xyz@    q3bbs\n", 350, true, "Q2XYZ", "Q3BBS"},
      {"350\tq2xyz@q3bbs\n", 350, true, "Q2XYZ", "Q3BBS"},
      {"350 ab cd@q3bbs\n", 350, true, "AB", "Q3BBS"},
      {"350 q2xyzab@q3bbs\n", 350, true, "Q2XYZAB", "Q3BBS"},
      {"350 q2xyz@q3bbs.eu\n", 350, true, "Q2XYZ", "Q3BBS."},
      {"350 q2xyz@q3bbsxyz\n", 350, true, "Q2XYZ", "Q3BBSX"},
      {"350 q2xyz@q3bbs please\n", 350, true, "Q2XYZ", "Q3BBS"},
      {"350 q2-1@db0abc\n", 350, true, "Q2-1", "DB0ABC"},
      // The rest of the title is at most 20 characters: "q2xyz@", 13
      // blanks and "q" fit, a BBS after 14 blanks does not.
      {"350 q2xyz@             q3bbs\n", 350, true, "Q2XYZ", "Q"},
      {"350 q2xyz@              q3bbs\n", 350, true, "", ""},
      // Numbers beyond 32 bits read as the nearest 32-bit value.
      {"4294967297\n", 2147483647, true, "", ""},
      {"2147483648\n", 2147483647, true, "", ""},
      {"2147483647\n", 2147483647, true, "", ""},
      {"99999999999999999999\n", 2147483647, true, "", ""},
      {"4294967296 please\n", 2147483647, true, "", ""},
      {"-2147483648\n", -2147483647 - 1, true, "", ""},
      {"-4294967296\n", -2147483647 - 1, true, "", ""},
      {"-4294967295\n", -2147483647 - 1, true, "", ""},
      // No number: HELP alone, in any case, or unrecognised.
      {"HeLp\n", -2, false, "", ""},
      {"Help\n", -2, false, "", ""},
      {"HELP foo\n", -1, false, "", ""},
      {"HELPME\n", -1, false, "", ""},
      {"HELP\r\n", -1, false, "", ""},
      {"x350\n", -1, false, "", ""},
      {"@350\n", -1, false, "", ""},
      {"-\n", -1, false, "", ""},
      {"   \n", -1, false, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const Title t = scan_title(row.line);
    EXPECT_EQ(t.number, row.number);
    EXPECT_EQ(t.numbered(), row.numbered);
    // Of a title without a number, only HELP alone is help.
    const RunLogEntry::Title kind = row.numbered                   ? RunLogEntry::Title::kNumber
                                    : row.number == Request::kHelp ? RunLogEntry::Title::kHelp
                                                                   : RunLogEntry::Title::kUnrecognised;
    // The expected kind tests `numbered` first; with the order reversed, the row "-2\n" would be
    // expected as help.
    EXPECT_EQ(t.kind, kind);
    EXPECT_EQ(t.reply_to, row.reply_to);
    EXPECT_EQ(t.home_bbs, row.home_bbs);
  }
}

// Unlike the title's BBS, a routing name keeps its case and ends at a ".". Something must end it:
// without a ".", tab, newline or blank after the "@" the result is no_name, even when a name is
// visible.
TEST(ScanRoutingLine, FindsTheBbsName) {
  struct Row {
    const char* line;
    RoutingLine kind;
    // Empty for `other` and `no_name`, but also for "R:261221 @\n", where the stop follows the "@"
    // at once and the kind is still `name`. The kind and the name are therefore checked
    // separately.
    const char* name;
  };
  const Row rows[] = {
      {"R:261221/1200z @:Q9BBS.#XX.EU.WW #:1234\n", RoutingLine::name, "Q9BBS"},
      {"R:261221/1200z 1234@q8bbs.eu\n", RoutingLine::name, "q8bbs"},
      {"R:261221/1200z @Q8BBS\n", RoutingLine::name, "Q8BBS"},
      {"R:261221 @\n", RoutingLine::name, ""},
      {"R:261221 @:LONGNAME.EU\n", RoutingLine::name, "LONGNA"},
      {"R:261221 no at sign\n", RoutingLine::no_name, ""},
      {"R:261221 @Q9BBS", RoutingLine::no_name, ""},  // nothing ends the name
      {"r:261221 @Q9BBS\n", RoutingLine::other, ""},
      {"-----\n", RoutingLine::other, ""},
      {"R:231114/1200Z @Q8AAA.EU\n", RoutingLine::name, "Q8AAA"},
      {"R:231114/1200Z @Q9ZZZ #:1234\n", RoutingLine::name, "Q9ZZZ"},
      {"R:231114/1200Z @Q9ZZZ\tLOC\n", RoutingLine::name, "Q9ZZZ"},
      {"R:231114/1200Z @Q9ZZZ\n", RoutingLine::name, "Q9ZZZ"},
      {"R:231114/1200Z @Q9ZZZ.EU @Q7YYY\n", RoutingLine::name, "Q9ZZZ"},  // the first "@" counts
      {"R:231114/1200Z @::Q9ZZZ\n", RoutingLine::name, ":Q9ZZZ"},         // one ":" is skipped
      {"R:231114/1200Z @Q9ZZZZZZ.EU\n", RoutingLine::name, "Q9ZZZZ"},
      {"R:231114/1200Z @:DB0ABCDEFGH\n", RoutingLine::name, "DB0ABC"},
      {"R:1 @Q9ZZZ.EU\r\n", RoutingLine::name, "Q9ZZZ"},  // a carriage return is no stop
      {"R:1 @Q9ZZZ", RoutingLine::no_name, ""},
      {"r:1 @Q8AAA\n", RoutingLine::other, ""},
      {" R:1 @Q8AAA\n", RoutingLine::other, ""},
      {"R 1 @Q8AAA\n", RoutingLine::other, ""},
      {"Hello\n", RoutingLine::other, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Fresh for every row: scan_routing_line() assigns the name only when it returns `name`, so a
    // string kept across rows would still hold the previous row's BBS when an `other` or `no_name`
    // row is checked.
    std::string name;
    EXPECT_EQ(scan_routing_line(row.line, name), row.kind);
    EXPECT_EQ(name, row.name);
  }
}

}  // namespace
}  // namespace torvin
