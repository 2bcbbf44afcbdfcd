// End-to-end runs of request files whose lines end in CR LF, as a host
// that writes its files in DOS text form writes them: each case runs its
// requests once with LF line ends and once with CR LF, each on a fresh
// host, and both must give the same answers byte for byte, leave the same
// files, and give the answer written out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_expect.h"
#include "filter_fixture.h"
#include "host.h"
#include "support/case_name.h"
#include "support/files.h"
#include "tool.h"

namespace torvin::test::filter_e2e {
namespace {

// `text` with every "\n" turned into "\r\n".
std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Everything below the work folder but the lock and the mark, which every
// run leaves: each entry's path, and a file's bytes.
std::vector<std::string> work_folder(const Host& host) {
  std::vector<std::string> entries;
  for (const std::string& name : tree(host.path("TORVIN"))) {
    if (name == "torvin.lck" || name == "torvin.jnl") continue;
    entries.push_back(name.ends_with("/") ? name : name + " = " + read_file(host.path("TORVIN/" + name)));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// One request of a case and the whole answer it gets with LF line ends.
struct Ask {
  std::string request;
  std::string appended;
};

struct LineEndCase : NamedRow {
  std::vector<Ask> asks;                 // in order, on one host
  std::vector<std::string> work_folder;  // as work_folder() lists it after the last
  bool request_stays = false;            // HELP and unknown titles leave it
};

// The requests of `c`, each written with `convert`, run on a fresh host
// with the board: what each run gave, and the work folder after them.
struct Runs {
  std::vector<RunResult> results;
  std::vector<std::string> work_folder;
  bool request_stays = false;
};

Runs run_case(const LineEndCase& c, std::string (*convert)(const std::string&)) {
  const Host host;
  write_board_at_work(host);
  Runs runs;
  for (const Ask& ask : c.asks) runs.results.push_back(host.ask(convert(ask.request)));
  runs.work_folder = work_folder(host);
  runs.request_stays = host.exists("request.txt");
  return runs;
}

std::string as_written(const std::string& text) { return text; }

class CrLfRequest : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(CrLfRequest, GetsTheAnswerOfTheSameRequestWithLf) {
  const LineEndCase& c = GetParam();
  const Runs lf = run_case(c, as_written);
  const Runs crlf = run_case(c, with_crlf);
  for (size_t i = 0; i < c.asks.size(); ++i) {
    SCOPED_TRACE("request " + std::to_string(i + 1));
    ExpectAnswered(lf.results[i]);
    EXPECT_EQ(lf.results[i].appended, c.asks[i].appended);
    ExpectAnswered(crlf.results[i]);
    EXPECT_EQ(crlf.results[i].appended, lf.results[i].appended);
  }
  EXPECT_EQ(lf.work_folder, c.work_folder);
  EXPECT_EQ(crlf.work_folder, lf.work_folder);
  EXPECT_EQ(lf.request_stays, c.request_stays);
  EXPECT_EQ(crlf.request_stays, lf.request_stays);
}

const std::string kHelp = "torvin.hlp = The manual.\n";
const std::string kBookmark105 = "torvin.dat = " + bookmark("Q1ABC", 105);
const std::string kAllBut102 = k104 + k103 + k101;

// A filter line of 254 characters that skips bulletin 104: with CR LF its
// carriage return is the 255th byte, where the line reader's piece ends.
const std::string kLongLine = "- s " + std::string(243, '*') + "BEACON*";
static_assert(sizeof "- s " - 1 + 243 + sizeof "BEACON*" - 1 == 254);

INSTANTIATE_TEST_SUITE_P(
    Requests, CrLfRequest,
    ::testing::Values(
        LineEndCase{
            "help",
            {{request("Q1ABC", "HELP", "R:231114/1200Z @:Q9ZZZ.EU\n"), "SP Q1ABC\nTorVin help\nThe manual.\n\n/EX\n"}},
            {"torvin.dat = " + bookmark("Q1ABC", 103), kHelp},
            true},
        LineEndCase{"listing_with_a_filter",
                    {{ask_q1abc("-----\n- > KEPS\n-----\n"), listing("Q1ABC", kAllBut102)}},
                    {kBookmark105, kHelp}},
        LineEndCase{"filter_line_whose_line_end_falls_at_the_piece_end",
                    {{ask_q1abc("-----\n" + kLongLine + "\n-----\n"), listing("Q1ABC", k103 + k102 + k101)}},
                    {"torvin.dat = " + bookmark("Q1ABC", 104), kHelp}},
        LineEndCase{"command_words",
                    {{ask_q1abc("-----\nlinelen 60\nmaxlines 2\n-----\n"), listing("Q1ABC", k104_60 + k103_60)}},
                    {kBookmark105, kHelp}},
        LineEndCase{"save_then_load_then_show",
                    {{ask_q1abc("-----\n- > KEPS\nSave\n\n-----\n"),
                      listing("Q1ABC", kAllBut102) + confirmation("Q1ABC", "saved")},
                     {ask_q1abc("no section here\n"), listing("Q1ABC", kAllBut102)},
                     {ask_q1abc("-----\nshow\n-----\n"),
                      listing("Q1ABC", kAllBut102) + current_filter("Q1ABC", "-----\n- > KEPS\n")}},
                    {"Q1ABC.flt = -----\n- > KEPS\n", kBookmark105, kHelp}},
        LineEndCase{"routing_line_name_without_a_dot",
                    {{request("Q1ABC", "103", "R:231114/1200Z @:Q9ZZZ\n"), listing("Q1ABC @ Q9ZZZ", k104 + k103)}},
                    {kBookmark105, kHelp}},
        LineEndCase{
            "routing_lines_then_the_section",
            {{request("Q1ABC", "1", "R:231114/1200Z @:Q8YYY.EU\nR:231114/1100Z @Q9ZZZ\n-----\n- > KEPS\n-----\n"),
              listing("Q1ABC @ Q9ZZZ", kAllBut102)}},
            {kBookmark105, kHelp}},
        LineEndCase{"reply_to_address_in_the_title",
                    {{request("Q1ABC", "103 q2xyz @ q8bbs", "R:231114/1200Z @:Q9ZZZ.EU\n"),
                      listing("Q2XYZ @ Q8BBS", k104 + k103)}},
                    {kBookmark105, kHelp}},
        // A carriage return inside a line is the line's own: the pattern
        // holds it (and so matches no title), the saved filter keeps it and
        // the current filter shows it as ".".
        LineEndCase{"carriage_return_inside_a_line_kept",
                    {{ask_q1abc("-----\n- s *TEST\r*\nsave\nshow\n-----\n"),
                      listing("Q1ABC", kAll) + confirmation("Q1ABC", "saved") +
                          current_filter("Q1ABC", "-----\n- s *TEST.*\n")}},
                    {"Q1ABC.flt = -----\n- s *TEST\r*\n", kBookmark105, kHelp}}),
    ByName());

// A saved filter written with CR LF (by an older version, or by hand) is
// loaded without its carriage returns, and shown as its bytes are, each
// carriage return as ".".
TEST(CrLfSavedFilter, IsLoadedWithoutAndShownWithItsCarriageReturns) {
  const Host host;
  write_board_at_work(host);
  host.write("TORVIN/Q1ABC.flt", "-----\r\n- > KEPS\r\nshow\r\n");
  const RunResult r = host.ask(ask_q1abc(""));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, listing("Q1ABC", kAllBut102) + current_filter("Q1ABC", "-----.\n- > KEPS.\nshow.\n"));
  EXPECT_EQ(host.read("TORVIN/Q1ABC.flt"), "-----\r\n- > KEPS\r\nshow\r\n");
}

// A carriage return at the very end of the request file ends no line: it
// is part of the last line, here a pattern that then matches nothing.
TEST(CrLfRequestEnd, CarriageReturnAtTheEndOfTheFileStaysInItsLine) {
  const Host host;
  write_board_at_work(host);
  const RunResult r = host.ask(with_crlf(ask_q1abc("-----\n")) + "- > KEPS\r");
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, listing("Q1ABC", kAll));
}

// explain reads a filter text with CR LF as the server reads the request.
TEST(CrLfExplain, ReadsAFilterTextAsTheServerDoes) {
  const Host host;
  write_board_at_work(host);
  const std::string text = "-----\n- > KEPS\n-----\n";
  host.write("lf.txt", text);
  host.write("crlf.txt", with_crlf(text));
  const ProcessResult lf = run_host_tool({"explain", ".", "--from", "Q1ABC", "--filter", "lf.txt", "102"}, host.dir());
  const ProcessResult crlf =
      run_host_tool({"explain", ".", "--from", "Q1ABC", "--filter", "crlf.txt", "102"}, host.dir());
  EXPECT_EQ(lf.status, 0);
  EXPECT_EQ(lf.err, "");
  EXPECT_EQ(lf.out,
            "message 102: type B, status N, from Q3DEF to KEPS @EU.NOR, title \"Orbital elements for week 12\"\n"
            "filter: lf.txt\nfor Q1ABC: not listed\n"
            "because: filter line 1 decides: - > KEPS\n"
            "  its condition \"> KEPS\" matches the addressee KEPS\n");
  EXPECT_EQ(crlf.status, lf.status);
  EXPECT_EQ(crlf.err, lf.err);
  EXPECT_EQ(crlf.out.substr(0, crlf.out.find("filter: ")), lf.out.substr(0, lf.out.find("filter: ")));
  std::string expected = lf.out;
  expected.replace(expected.find("lf.txt"), 6, "crlf.txt");
  EXPECT_EQ(crlf.out, expected);
}

}  // namespace
}  // namespace torvin::test::filter_e2e
