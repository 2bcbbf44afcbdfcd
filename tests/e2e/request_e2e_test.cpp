// End-to-end tests of request handling: the command line, where the
// sender, the title's number and reply-to part and the "R:" lines take the
// replies, the help and request-error replies, and what becomes of the
// request file. The forms of a send line, a title and an R: line are the
// rules of the request's reader, tested at its unit (request_parser_test);
// the rows here show its answers reach the import file.
//
// Every expected reply is written out from the reply formats and
// the listing columns. The requests carry no filter section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "e2e_expect.h"
#include "host.h"
#include "messages.h"
#include "support/case_name.h"
#include "tool.h"

namespace torvin::test {
namespace {

// Bulletins 349, 350 and 351: a title "350" lists the two newest.
std::vector<Msg> ThreeBulletins() {
  return {Bulletin(349, 100, "Three four nine"), Bulletin(350, 100, "Three five zero"),
          Bulletin(351, 100, "Three five one")};
}

const std::string kLinesFrom350 =
    "   351 B   100 ALL           Q5DEF  231114  L Three five one\n"
    "   350 B   100 ALL           Q5DEF  231114  L Three five zero\n";

// A routing line whose BBS, after "@:" and cut at the first dot, is Q9ZZZ.
const std::string kRLine = "R:231114/1200Z @:Q9ZZZ.EU #:1234 $:BID123\n";

const std::string kHelpText = "TorVin manual\nSecond line\n";

// ---------------------------------------------------------------------------
// The command line.

struct ArgCase : NamedRow {
  std::vector<std::string> args;
};

class WrongArgumentCount : public ::testing::TestWithParam<ArgCase> {};

TEST_P(WrongArgumentCount, WritesOnlyTheBannerAndTouchesNoFile) {
  Host h;
  h.write_dirmes(ThreeBulletins());
  h.write_request(request("Q1ABC", "350", kRLine));
  const RunResult r = h.run(GetParam().args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, 11), "TORVIN v2.0");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(h.exists("TORVIN"));
  EXPECT_FALSE(h.exists("import.txt"));
  EXPECT_TRUE(h.exists("request.txt"));
}

INSTANTIATE_TEST_SUITE_P(Args, WrongArgumentCount,
                         ::testing::Values(ArgCase{"none", {}}, ArgCase{"two", {"request.txt", "request.txt"}},
                                           ArgCase{"three", {"request.txt", "a", "b"}},
                                           ArgCase{"two_with_empty_second", {"request.txt", ""}}),
                         ByName());

TEST(WrongArgumentCount, DoesNotReadInitSrv) {
  Host h;
  h.remove("init.srv");
  const RunResult r = h.run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, 11), "TORVIN v2.0");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.find("init.srv"), std::string::npos);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(h.exists("TORVIN"));
}

// "--help", "-h" and "--version" alone print the banner where it is asked
// for, and touch no file: the program may be run so in any folder.
class BannerOption : public ::testing::TestWithParam<std::string> {};

TEST_P(BannerOption, PrintsTheBannerOnStandardOutput) {
  Host h;
  h.remove("init.srv");
  const RunResult r = h.run({GetParam()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "TORVIN v2.0 - list server of the BBS. Usage: torvin <request file>\n");
  EXPECT_FALSE(h.exists("TORVIN"));
  EXPECT_FALSE(h.exists("import.txt"));
}

INSTANTIATE_TEST_SUITE_P(Args, BannerOption, ::testing::Values("--help", "-h", "--version"), ByName());

// Nothing from the request can end or break a line of the import file: a
// control byte in a callsign of a send line, or in a word that a filter
// error quotes, is written as ".".
struct ControlByteCase : NamedRow {
  std::string request;
  std::string appended;
};

class ControlBytes : public ::testing::TestWithParam<ControlByteCase> {};

TEST_P(ControlBytes, NeverReachTheImportFile) {
  Host h;
  h.write_dirmes(ThreeBulletins());
  h.write("TORVIN/torvin.hlp", "Manual.\n");
  const RunResult r = h.ask(GetParam().request);
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, GetParam().appended);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ControlBytes,
    ::testing::Values(
        // The line's "SP Q1ABC @ Q8^M/EX < TORVIN" would end at the carriage
        // return on a host that ends lines there.
        ControlByteCase{"carriage_return_in_a_routing_name", request("Q1ABC", "350", "R:261221/0915z @:Q8\r/EX.#XX\n"),
                        "#\nSP Q1ABC @ Q8./EX < TORVIN\nTorVin reply\n" + kLinesFrom350 + "/EX\n"},
        ControlByteCase{"escape_in_the_sender",
                        request("Q1\x1b"
                                "AB",
                                "350"),
                        "#\nSP Q1.AB < TORVIN\nTorVin reply\n" + kLinesFrom350 + "/EX\n"},
        ControlByteCase{"escape_in_the_sender_of_a_help",
                        request("Q1\x1b"
                                "AB",
                                "HELP"),
                        "SP Q1.AB\nTorVin help\nManual.\n\n/EX\n"},
        ControlByteCase{"delete_byte_in_the_reply_to_callsign", request("Q1ABC", "350 q2\x7fxy@q8bbs"),
                        "#\nSP Q2.XY @ Q8BBS < TORVIN\nTorVin reply\n" + kLinesFrom350 + "/EX\n"},
        ControlByteCase{"escape_in_the_reply_to_bbs", request("Q1ABC", "350 Q2XYZ@Q8\x1b"),
                        "#\nSP Q2XYZ @ Q8. < TORVIN\nTorVin reply\n" + kLinesFrom350 + "/EX\n"},
        ControlByteCase{"escape_in_a_command_word", request("Q1ABC", "350", "-----\nshow\x1b[2J\n-----\n"),
                        "SP Q1ABC\nTorVin: Filter error\nInvalid command: show.[2J\n\n" + kHint + "/EX\n"},
        ControlByteCase{"bell_in_a_filter_field", request("Q1ABC", "350", "-----\n+ > ALL \x07\n-----\n"),
                        "SP Q1ABC\nTorVin: Filter error\nInvalid cmd in filter #1, field #2: .\n\n" + kHint + "/EX\n"},
        ControlByteCase{
            "carriage_return_in_a_filter_field", request("Q1ABC", "350", "-----\n+ > ALL x\r \n-----\n"),
            "SP Q1ABC\nTorVin: Filter error\nInvalid cmd in filter #1, field #2: x.\n\n" + kHint + "/EX\n"}),
    ByName());

// ---------------------------------------------------------------------------
// Numbered titles: the listing reply, its address, and the request file.

struct TitleCase : NamedRow {
  std::string title;
  std::string address;  // the send line's address part
};

class NumberedTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(NumberedTitle, IsAnsweredWithTheListingAtTheRightAddress) {
  const TitleCase& c = GetParam();
  Host h;
  h.write_dirmes(ThreeBulletins());
  const RunResult r = h.ask(request("Q1ABC", c.title, kRLine));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, "#\nSP " + c.address + " < TORVIN\nTorVin reply\n" + kLinesFrom350 + "/EX\n");
  EXPECT_FALSE(h.exists("request.txt"));
  EXPECT_TRUE(h.exists("TORVIN"));
  // The bookmark is the sender's, whoever the reply goes to.
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 352));
}

// The forms of the title are scan_title's rules (request_parser_test);
// these rows show where its answer goes.
INSTANTIATE_TEST_SUITE_P(Titles, NumberedTitle,
                         ::testing::Values(
                             // A number alone: the home BBS comes from the R: line.
                             TitleCase{"number_alone", "350", "Q1ABC @ Q9ZZZ"},
                             // A reply-to part: upper-cased, and the R: lines are not read.
                             TitleCase{"reply_to_lower_case", "350 q2xyz@q3bbs", "Q2XYZ @ Q3BBS"}),
                         ByName());

TEST(NumberedTitle, RequestFileInAnotherFolderIsDeleted) {
  Host h;
  h.write_dirmes(ThreeBulletins());
  h.write_request(request("Q1ABC", "350"), "spool/r1.txt");
  const RunResult r = h.run({"spool/r1.txt"});
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, "#\nSP Q1ABC < TORVIN\nTorVin reply\n" + kLinesFrom350 + "/EX\n");
  EXPECT_FALSE(h.exists("spool/r1.txt"));
  EXPECT_TRUE(h.exists("spool"));
}

TEST(NumberedTitle, RequestFileWithoutFinalNewline) {
  Host h;
  h.write_dirmes(ThreeBulletins());
  const RunResult r = h.ask("SP TORVIN < Q1ABC\n350");
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, "#\nSP Q1ABC < TORVIN\nTorVin reply\n" + kLinesFrom350 + "/EX\n");
  EXPECT_FALSE(h.exists("request.txt"));
}

TEST(NumberedTitle, RepliesAreAppendedAfterEarlierImportContent) {
  Host h;
  h.write_dirmes(ThreeBulletins());
  h.write("import.txt", "SP Q7OLD\nOld message\nbody\n/EX\n");
  const RunResult r = h.ask(request("Q1ABC", "350"));
  ExpectAnswered(r);
  EXPECT_EQ(h.read("import.txt"),
            "SP Q7OLD\nOld message\nbody\n/EX\n"
            "#\nSP Q1ABC < TORVIN\nTorVin reply\n" +
                kLinesFrom350 + "/EX\n");
}

// ---------------------------------------------------------------------------
// The send line of the request: the sender (its forms are scan_sender's
// rules, request_parser_test).

// A first line of another form names no sender, and a reply to nobody
// cannot be delivered: the run stops before its first byte with its error
// line, reads nothing after that line (so no filter is saved), and leaves
// the request file for the sysop.
struct NoSenderCase : NamedRow {
  std::string request_bytes;
};

class NoSender : public ::testing::TestWithParam<NoSenderCase> {};

// The names in the work folder, without the lock and an empty mark, which
// stay there between runs.
std::vector<std::string> work_files(const Host& h) {
  std::vector<std::string> names;
  for (const std::string& name : tree(h.path("TORVIN"))) {
    if (name == "torvin.lck" || (name == "torvin.jnl" && h.read("TORVIN/torvin.jnl") == "")) continue;
    names.push_back(name);
  }
  return names;
}

TEST_P(NoSender, IsNotAnsweredAndTheRequestStays) {
  const NoSenderCase& c = GetParam();
  const std::string earlier = "SP Q7OLD\nOld message\nbody\n/EX\n";
  Host h;
  h.write_dirmes(ThreeBulletins());
  h.write("TORVIN/torvin.hlp", kHelpText);
  h.write("TORVIN/torvin.dat", bookmark("Q1ABC", 351));
  h.write("import.txt", earlier);
  const RunResult r = h.ask(c.request_bytes);
  ExpectFatal(r, "Error reading request.txt: no sender on its first line\n");
  EXPECT_EQ(h.read("import.txt"), earlier);
  EXPECT_EQ(h.read("request.txt"), c.request_bytes);
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 351));
  EXPECT_EQ(work_files(h), (std::vector<std::string>{"torvin.dat", "torvin.hlp"}));
}

const std::string kSaveSection = "-----\n+ > ALL\nsave\n-----\n";

// Whatever the form of the first line that names no sender (scan_sender's
// rules, request_parser_test), the run ends there: with no line at all,
// before a section that saves, before a HELP title, and with no title.
INSTANTIATE_TEST_SUITE_P(Senders, NoSender,
                         ::testing::Values(NoSenderCase{"empty_file", ""},
                                           NoSenderCase{"empty_first_line", "\n350\n" + kSaveSection},
                                           NoSenderCase{"help_title", "SP TORVIN Q1ABC\nHELP\n"},
                                           NoSenderCase{"send_line_alone_without_newline", "sp TORVIN < Q1ABC"}),
                         ByName());

// ---------------------------------------------------------------------------
// The "R:" lines: the home BBS when the title names none.

struct RoutingCase : NamedRow {
  std::string body;
  std::string address;
};

class RoutingLines : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(RoutingLines, GiveTheHomeBbs) {
  const RoutingCase& c = GetParam();
  Host h;
  h.write_dirmes(ThreeBulletins());
  const RunResult r = h.ask(request("Q1ABC", "350", c.body));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, "#\nSP " + c.address + " < TORVIN\nTorVin reply\n" + kLinesFrom350 + "/EX\n");
  EXPECT_FALSE(h.exists("request.txt"));
}

// What one R: line gives is scan_routing_line's rule (request_parser_test);
// these rows show how the lines one after the other give the home BBS.
INSTANTIATE_TEST_SUITE_P(
    RLines, RoutingLines,
    ::testing::Values(RoutingCase{"none", "", "Q1ABC"},
                      RoutingCase{"at_colon_form", "R:231114/1200Z @:Q8AAA.EU\n", "Q1ABC @ Q8AAA"},
                      RoutingCase{"last_line_with_name_decides",
                                  "R:231114/1200Z @:Q8AAA.EU #:1\nR:231114/1100Z @Q9ZZZ.DEU.EU\n", "Q1ABC @ Q9ZZZ"},
                      // The name keeps its case in the send line.
                      RoutingCase{"case_kept", "R:231114/1200Z @q9zzz.eu\n", "Q1ABC @ q9zzz"},
                      // A name longer than 6 characters is cut to its first 6.
                      RoutingCase{"long_name_then_short", "R:1 @Q9ZZZZZZZZ\nR:2 @Q8A\n", "Q1ABC @ Q8A"},
                      // A name that is empty replaces an earlier one; a later one sets it again.
                      RoutingCase{"at_last_before_newline_empties", "R:1 @Q8AAA\nR:2 @\n", "Q1ABC"},
                      RoutingCase{"empty_then_name", "R:1 @\nR:2 @Q8AAA\n", "Q1ABC @ Q8AAA"},
                      RoutingCase{"blank_after_at_empties", "R:1 @Q8AAA\nR:2 @ Q9ZZZ\n", "Q1ABC"},
                      RoutingCase{"dot_after_at_empties", "R:1 @Q8AAA\nR:2 @.EU\n", "Q1ABC"},
                      // A line without "@" stops the scan.
                      RoutingCase{"line_without_at_stops", "R:1 no at sign\nR:2 @Q8AAA\n", "Q1ABC"},
                      RoutingCase{"line_without_at_keeps_earlier", "R:1 @Q8AAA\nR:2 no at\nR:3 @Q9ZZZ\n",
                                  "Q1ABC @ Q8AAA"},
                      // A line that is not an R: line stops the scan.
                      RoutingCase{"text_before_r_lines", "Hello\nR:1 @Q8AAA\n", "Q1ABC"},
                      RoutingCase{"empty_line_before_r_lines", "\nR:1 @Q8AAA\n", "Q1ABC"},
                      RoutingCase{"other_line_stops", "R:1 @Q8AAA\nHello\nR:2 @Q9ZZZ\n", "Q1ABC @ Q8AAA"},
                      // The last line ends the file without a newline: no stop character,
                      // the scan stops and the earlier name stays.
                      RoutingCase{"name_without_stop_character", "R:1 @Q8AAA\nR:2 @Q9ZZZ", "Q1ABC @ Q8AAA"},
                      // A carriage return is not in the stop set (".", tab, newline, blank),
                      // but it never reaches the send line, which it would end early.
                      RoutingCase{"carriage_return_kept_in_name_shown_as_dot", "R:1 @Q9ZZZ\r \n", "Q1ABC @ Q9ZZZ."},
                      RoutingCase{"crlf_line_end_is_no_part_of_the_name", "R:1 @Q9ZZZ\r\n", "Q1ABC @ Q9ZZZ"}),
    ByName());

// ---------------------------------------------------------------------------
// Titles without a number: HELP and the request-error reply.

struct UnnumberedCase : NamedRow {
  std::string request_bytes;
  std::string reply;
};

class UnnumberedTitle : public ::testing::TestWithParam<UnnumberedCase> {};

TEST_P(UnnumberedTitle, GetsItsReplyAndLeavesTheRequestFile) {
  const UnnumberedCase& c = GetParam();
  Host h;
  h.write_dirmes(ThreeBulletins());
  h.write("TORVIN/torvin.hlp", kHelpText);
  const RunResult r = h.ask(c.request_bytes);
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, c.reply);
  EXPECT_EQ(h.read("request.txt"), c.request_bytes);
  EXPECT_EQ(h.read("TORVIN/torvin.dat").value_or(""), "");
}

const std::string kHelpReply = "SP Q1ABC\nTorVin help\nTorVin manual\nSecond line\n\n/EX\n";
const std::string kErrorReply = "SP Q1ABC\nTorVin error\n" + kHint + "/EX\n";

INSTANTIATE_TEST_SUITE_P(Titles, UnnumberedTitle,
                         ::testing::Values(
                             // HELP (in any case: scan_title's rule, request_parser_test); the R:
                             // lines are not read, so no home BBS.
                             UnnumberedCase{"help_upper", request("Q1ABC", "HELP", kRLine), kHelpReply},
                             UnnumberedCase{"help_without_r_lines", request("Q1ABC", "HELP"), kHelpReply},
                             UnnumberedCase{"help_lower_case_sender", request("q1abc", "Help", kRLine),
                                            "SP q1abc\nTorVin help\nTorVin manual\nSecond line\n\n/EX\n"},
                             // Everything else without a number is unrecognised.
                             UnnumberedCase{"help_last_line_without_newline", "SP TORVIN < Q1ABC\nHELP", kErrorReply},
                             UnnumberedCase{"letters", request("Q1ABC", "list please", kRLine), kErrorReply},
                             UnnumberedCase{"one_line_file", "SP TORVIN < Q1ABC\n", kErrorReply}),
                         ByName());

struct HelpTextCase : NamedRow {
  std::string help_text;  // "<none>": no help file
  std::string reply;
};

class HelpText : public ::testing::TestWithParam<HelpTextCase> {};

TEST_P(HelpText, IsCopiedVerbatim) {
  const HelpTextCase& c = GetParam();
  Host h;
  if (c.help_text != "<none>") h.write("TORVIN/torvin.hlp", c.help_text);
  // No dirmes.sys: the help reply does not need it.
  const RunResult r = h.ask(request("Q1ABC", "HELP"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, c.reply);
  EXPECT_TRUE(h.exists("request.txt"));
  EXPECT_TRUE(h.exists("TORVIN"));
}

INSTANTIATE_TEST_SUITE_P(
    Help, HelpText,
    ::testing::Values(
        HelpTextCase{"missing", "<none>", "SP Q1ABC\nTorVin help\nCan't open TORVIN/torvin.hlp!\n/EX\n"},
        HelpTextCase{"ends_with_newline", "Line one\nLine two\n", "SP Q1ABC\nTorVin help\nLine one\nLine two\n\n/EX\n"},
        HelpTextCase{"no_final_newline", "Line one\nLine two", "SP Q1ABC\nTorVin help\nLine one\nLine two\n/EX\n"},
        HelpTextCase{"empty", "", "SP Q1ABC\nTorVin help\n\n/EX\n"},
        HelpTextCase{"looks_like_replies", "#\nSP X < Y\n/EX\n\n",
                     "SP Q1ABC\nTorVin help\n#\nSP X < Y\n/EX\n\n\n/EX\n"},
        HelpTextCase{"long_line", std::string(600, 'h') + "\n",
                     "SP Q1ABC\nTorVin help\n" + std::string(600, 'h') + "\n\n/EX\n"},
        HelpTextCase{"nul_and_high_bytes", std::string("a\0b\xe9\n", 5),
                     "SP Q1ABC\nTorVin help\n" + std::string("a\0b\xe9\n", 5) + "\n/EX\n"}),
    ByName());

// ---------------------------------------------------------------------------
// The numbers -2 and -1 written as a title: parsed in full, then answered with
// the help or the request-error reply to the sender at the home BBS found.

struct ReservedCase : NamedRow {
  std::string title;
  std::string body;
  std::string reply;
};

class ReservedNumberTitle : public ::testing::TestWithParam<ReservedCase> {};

TEST_P(ReservedNumberTitle, IsParsedInFullAndDeleted) {
  const ReservedCase& c = GetParam();
  Host h;
  h.write("TORVIN/torvin.hlp", kHelpText);
  // No dirmes.sys: no listing is made for these numbers.
  const RunResult r = h.ask(request("Q1ABC", c.title, c.body));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, c.reply);
  EXPECT_FALSE(h.exists("request.txt"));
  EXPECT_EQ(h.read("TORVIN/torvin.dat").value_or(""), "");
}

INSTANTIATE_TEST_SUITE_P(
    Titles, ReservedNumberTitle,
    ::testing::Values(
        ReservedCase{"minus_two", "-2", kRLine, "SP Q1ABC @ Q9ZZZ\nTorVin help\nTorVin manual\nSecond line\n\n/EX\n"},
        ReservedCase{"minus_two_no_r_lines", "-2", "", "SP Q1ABC\nTorVin help\nTorVin manual\nSecond line\n\n/EX\n"},
        ReservedCase{"minus_two_reply_to", "-2 q2xyz@q3bbs", kRLine,
                     "SP Q1ABC @ Q3BBS\nTorVin help\nTorVin manual\nSecond line\n\n/EX\n"},
        ReservedCase{"minus_one", "-1", kRLine, "SP Q1ABC @ Q9ZZZ\nTorVin error\n" + kHint + "/EX\n"},
        ReservedCase{"minus_one_no_r_lines", "-1", "", "SP Q1ABC\nTorVin error\n" + kHint + "/EX\n"},
        ReservedCase{"minus_one_reply_to", "-1 q2xyz@q3bbs", kRLine,
                     "SP Q1ABC @ Q3BBS\nTorVin error\n" + kHint + "/EX\n"}),
    ByName());

// ---------------------------------------------------------------------------
// Title numbers that do not fit in 32 bits are read as the nearest 32-bit
// value; they never wrap (a wrapped 0 would ask for the bookmark, 1).

const std::string kNewest = "2147483647 B     1 ALL           Q5DEF  231114  L Newest\n";
const std::string kHundred = "   100 B     1 ALL           Q5DEF  231114  L Hundred\n";
const std::string kMinusFive = "    -5 B     1 ALL           Q5DEF  231114  L Minus five\n";
const std::string kOldest = "-2147483648 B     1 ALL           Q5DEF  231114  L Oldest\n";

struct NumberCase : NamedRow {
  std::string title;
  std::string lines;
};

class TitleNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TitleNumber, IsReadAsASigned32BitNumber) {
  const NumberCase& c = GetParam();
  Host h;
  h.write_dirmes({Bulletin(std::numeric_limits<int32_t>::min(), 1, "Oldest"), Bulletin(-5, 1, "Minus five"),
                  Bulletin(100, 1, "Hundred"), Bulletin(std::numeric_limits<int32_t>::max(), 1, "Newest")});
  h.write("TORVIN/torvin.dat", bookmark("Q1ABC", 1));
  const RunResult r = h.ask(request("Q1ABC", c.title));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, "#\nSP Q1ABC < TORVIN\nTorVin reply\n" + c.lines + "/EX\n");
  EXPECT_FALSE(h.exists("request.txt"));
  // The newest listed number is 2147483647; plus 1 in 32 bits.
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", std::numeric_limits<int32_t>::min()));
}

// How a number is read is scan_title's rule (request_parser_test); these
// rows show the number read, beyond the 32-bit range too, where the listing
// starts.
INSTANTIATE_TEST_SUITE_P(Numbers, TitleNumber,
                         ::testing::Values(NumberCase{"two_to_the_32", "4294967296", kNewest},
                                           NumberCase{"hundred", "100", kNewest + kHundred},
                                           NumberCase{"zero_uses_bookmark", "0", kNewest + kHundred},
                                           NumberCase{"minus_five", "-5", kNewest + kHundred + kMinusFive},
                                           NumberCase{"minus_three", "-3", kNewest + kHundred},
                                           NumberCase{"int32_min_plus_one", "-2147483647",
                                                      kNewest + kHundred + kMinusFive},
                                           NumberCase{"minus_twenty_digits", "-99999999999999999999",
                                                      kNewest + kHundred + kMinusFive + kOldest}),
                         ByName());

}  // namespace
}  // namespace torvin::test
