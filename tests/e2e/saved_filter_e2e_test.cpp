// End-to-end runs of saved filters: several requests in a row against one
// host, checking each run's replies and the saved filter file it leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_expect.h"
#include "filter_fixture.h"
#include "host.h"
#include "support/case_name.h"

namespace fs = std::filesystem;

namespace torvin::test::filter_e2e {
namespace {

const char kSaved[] = "TORVIN/Q1ABC.flt";

// Everything below the work directory: each entry's path, and a file's bytes.
std::vector<std::string> work_dir_state(const Host& host) {
  std::vector<std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(host.path("TORVIN"))) {
    std::string rel = fs::relative(e.path(), host.path("TORVIN")).string();
    if (e.is_directory())
      entries.push_back(rel + "/");
    else
      entries.push_back(rel + " = " + host.read("TORVIN/" + rel).value_or("?"));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(SavedFilter, IsSavedLoadedShownAndDeletedAcrossRuns) {
  Host host;
  host.write_dirmes(board());
  const std::string filtered_60 = listing("Q1ABC", k104_60 + k103_60 + k101_60);
  const std::string saved = "-----\nlinelen 60\n+ > ALL\n- s *ELEMENTS*\n";

  // Saved from a section with its own filter lines, which this run uses.
  RunResult r = host.ask(ask_q1abc("-----\nlinelen 60\n+ > ALL\nsave\n\n- s *ELEMENTS*\n-----\nlinelen 46\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.appended, filtered_60 + confirmation("Q1ABC", "saved"));
  EXPECT_EQ(host.read(kSaved), saved);

  // A request without a section runs under the saved filter.
  r = host.ask(ask_q1abc(""));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, filtered_60);
  EXPECT_EQ(host.read(kSaved), saved);

  // A request with filter lines of its own does not load it.
  r = host.ask(ask_q1abc("-----\n- > ALL\n-----\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", k103 + k102));
  EXPECT_EQ(host.read(kSaved), saved);

  // A section of commands only loads it and may show it.
  r = host.ask(ask_q1abc("-----\nshow\n-----\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, filtered_60 + current_filter("Q1ABC", saved));
  EXPECT_EQ(host.read(kSaved), saved);

  // Deleted: this run and the next one are unfiltered.
  r = host.ask(ask_q1abc("-----\ndelete\n-----\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", kAll) + confirmation("Q1ABC", "deleted"));
  EXPECT_FALSE(host.exists(kSaved));

  r = host.ask(ask_q1abc("-----\nSHOW\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", kAll) + current_filter("Q1ABC", kNoFilter));
  EXPECT_EQ(host.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 105));
}

TEST(SavedFilter, SaveAndShowLinesAreLeftOutButLongerCommandsAreKept) {
  Host host;
  host.write_dirmes(board());
  const std::string saved = "-----\nsave now\nshow all\n+ > ALL\n";
  const std::string replies = listing("Q1ABC", kAll) + confirmation("Q1ABC", "saved") + current_filter("Q1ABC", saved);

  RunResult r = host.ask(ask_q1abc("-----\nSave\nSAVE\nsave now\nshow all\nSHOW\nShow\n+ > ALL\n-----\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, replies);
  EXPECT_EQ(host.read(kSaved), saved);

  // Loading the file sets save and show again: the same three replies.
  r = host.ask(ask_q1abc(""));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, replies);
  EXPECT_EQ(host.read(kSaved), saved);
}

TEST(SavedFilter, SavedCommandsAloneAreLoadedFromTheNewFileAtOnce) {
  Host host;
  host.write_dirmes(board());
  host.write(kSaved, "-----\n- > ALL\n- > KEPS\nmaxlines 1\n");

  RunResult r = host.ask(ask_q1abc("-----\nlinelen 46\nsave\n-----\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", k104_46 + k103_46 + k102_46 + k101_46) + confirmation("Q1ABC", "saved"));
  EXPECT_EQ(host.read(kSaved), "-----\nlinelen 46\n");
}

TEST(SavedFilter, SaveOfAnEmptySectionLeavesOnlyTheMarker) {
  Host host;
  host.write_dirmes(board());

  RunResult r = host.ask(ask_q1abc("-----\n\nsave\n\n-----\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", kAll) + confirmation("Q1ABC", "saved"));
  EXPECT_EQ(host.read(kSaved), "-----\n");

  r = host.ask(ask_q1abc("-----\nshow\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", kAll) + current_filter("Q1ABC", "-----\n"));
}

TEST(SavedFilter, DeleteWinsOverSaveAndTheRepliesComeInOrder) {
  Host host;
  host.write_dirmes(board());
  host.write(kSaved, "-----\n- > ALL\n");

  RunResult r = host.ask(ask_q1abc("-----\nsave\nshow\ndelete\n+ > KEPS\n-----\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", kAll) + confirmation("Q1ABC", "deleted") + current_filter("Q1ABC", kNoFilter));
  EXPECT_FALSE(host.exists(kSaved));
}

TEST(SavedFilter, ShowAfterSaveSendsTheNewFile) {
  Host host;
  host.write_dirmes(board());
  host.write(kSaved, "-----\nlinelen 60\n" + repeat("- > NOBODY\n", 20));

  RunResult r = host.ask(ask_q1abc("-----\nshow\nsave\n- > ALL\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", k103 + k102) + confirmation("Q1ABC", "saved") +
                            current_filter("Q1ABC", "-----\n- > ALL\n"));
  EXPECT_EQ(host.read(kSaved), "-----\n- > ALL\n");
}

TEST(SavedFilter, RepliesGoToTheReplyToCallsignAndTheFileIsTheSenders) {
  Host host;
  host.write_dirmes(board());

  RunResult r = host.ask(request("Q1ABC", "1 q2xyz @ q3bbs", "-----\nsave\nshow\n- > ALL\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q2XYZ @ Q3BBS", k103 + k102) + confirmation("Q2XYZ @ Q3BBS", "saved") +
                            current_filter("Q2XYZ @ Q3BBS", "-----\n- > ALL\n"));
  EXPECT_EQ(host.read(kSaved), "-----\n- > ALL\n");
  EXPECT_FALSE(host.exists("TORVIN/Q2XYZ.flt"));
}

TEST(SavedFilter, SectionEndedByExIsSavedUpToThatLine) {
  Host host;
  host.write_dirmes(board());

  RunResult r = host.ask(ask_q1abc("-----\nmaxlines 2\nsave\n- > KEPS\n/EX\nlinelen 46\n- > ALL\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", k104 + k103) + confirmation("Q1ABC", "saved"));
  EXPECT_EQ(host.read(kSaved), "-----\nmaxlines 2\n- > KEPS\n");
}

TEST(SavedFilter, WhiteSpaceLinesAreSavedAndSkippedWhenLoaded) {
  Host host;
  host.write_dirmes(board());

  RunResult r = host.ask(ask_q1abc("-----\n  \t\nsave\n- > ALL\n \r\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", k103 + k102) + confirmation("Q1ABC", "saved"));
  EXPECT_EQ(host.read(kSaved), "-----\n  \t\n- > ALL\n \r\n");

  r = host.ask(ask_q1abc(""));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", k103 + k102));
}

// A physical line longer than 255 characters is read as two lines; the file
// holds it whole and gives back the same two lines when loaded.
TEST(SavedFilter, OverlongLineIsSavedWholeAndReadInTheSamePieces) {
  Host host;
  host.write_dirmes(board());
  const std::string long_line = "- s " + std::string(251, '*') + "- > X\n";

  RunResult r = host.ask(ask_q1abc("-----\nsave\n" + long_line + "-----\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", k103) + confirmation("Q1ABC", "saved"));
  EXPECT_EQ(host.read(kSaved), "-----\n" + long_line);

  r = host.ask(ask_q1abc(""));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", k103));
}

TEST(SavedFilter, SavedCommandsRunAfterTheRequestsAndOverwriteThem) {
  Host host;
  host.write_dirmes(board());
  host.write(kSaved, "-----\nlinelen 46\n");

  RunResult r = host.ask(ask_q1abc("-----\nlinelen 60\nmaxlines 1\n-----\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", k104_46));
}

TEST(SavedFilter, IsLoadedWhenTheRequestKeptNoFilterLine) {
  struct Case {
    const char* name;
    std::string body;
    std::string address;
  };
  const std::vector<Case> cases = {
      {"no section", "no filter here\n", "Q1ABC"},
      {"ex before the section", "/EX\n-----\n- > KEPS\n", "Q1ABC"},
      {"only dropped lines", "-----\n- > KEPS <\n- s\n-----\n", "Q1ABC"},
      {"only commands", "-----\nmaxlines 0\n", "Q1ABC"},
      {"routing lines and an empty section", "R:240101/1200Z @:Q5BBS.#EU\n-----\n-----\n- > KEPS\n", "Q1ABC @ Q5BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    host.write_dirmes(board());
    host.write(kSaved, "-----\n- > ALL\n");
    RunResult r = host.ask(ask_q1abc(c.body));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.appended, listing(c.address, k103 + k102));
  }
}

TEST(SavedFilter, FaultySectionSavesNothingAndDeletesNothing) {
  struct Case {
    const char* name;
    std::string body;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"save before an unknown command", "-----\nsave\n+ > KEPS\nshows\n", "Invalid command: shows\n"},
      {"delete before a bad filter line", "-----\ndelete\n+ foo\n", "Invalid cmd in filter #1, field #1: foo\n"},
      {"save and delete before a bad argument", "-----\nsave\ndelete\nlinelen 45\n",
       "Minimum value for argument of `linelen' is 46.\n"},
      {"save before too many lines", "-----\nsave\n" + repeat("+ > ALL\n", 500), "Too many filter lines. (500 max.)\n"},
  };
  for (const bool had_file : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (had_file ? ", earlier file" : ", no file"));
      Host host;
      host.write_dirmes(board());
      if (had_file) host.write(kSaved, "-----\n- > ALL\n");
      RunResult r = host.ask(ask_q1abc(c.body));
      expect_filter_error(host, r, c.error);
      if (had_file)
        EXPECT_EQ(host.read(kSaved), "-----\n- > ALL\n");
      else
        EXPECT_FALSE(host.exists(kSaved));
    }
  }
}

// Saved filter files as a user might have left them, or as edited by hand.
TEST(SavedFilter, AnyFileContentGivesAListingOrAFilterError) {
  struct Case {
    const char* name;
    std::string file;
    std::string appended;
  };
  const std::vector<Case> cases = {
      {"no final newline", "-----\n- > ALL", listing("Q1ABC", k103 + k102)},
      {"no opening marker", "- > ALL\n", listing("Q1ABC", kAll)},
      {"closed at once", "-----\n-----\n- > ALL\n", listing("Q1ABC", kAll)},
      {"empty lines and a closing marker", "-----\n\n\n- > ALL\n-----\n- > KEPS\n", listing("Q1ABC", k103 + k102)},
      {"ex line", "-----\n/EX\n- > ALL\n", listing("Q1ABC", kAll)},
      {"empty file", "", listing("Q1ABC", kAll)},
      {"save command", "-----\nsave\n- > ALL\n", listing("Q1ABC", k103 + k102) + confirmation("Q1ABC", "saved")},
      {"bad filter line", "-----\nlinelen 60\n+ foo\n",
       filter_error("Q1ABC", "Invalid cmd in filter #1, field #1: foo\n")},
      {"high bytes", "\xff\xfe-----\n-----\n+ \x80\x81\n",
       filter_error("Q1ABC", "Invalid cmd in filter #1, field #1: \x80\x81\n")},
      {"overlong line", "-----\n- s " + std::string(296, 'A') + "\n",
       filter_error("Q1ABC", "Invalid command: AAAAAAAAA\n")},
      {"too many lines", "-----\n" + repeat("- > X\n", 500),
       filter_error("Q1ABC", "Too many filter lines. (500 max.)\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    host.write_dirmes(board());
    host.write(kSaved, c.file);
    RunResult r = host.ask(ask_q1abc(""));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.appended, c.appended);
    EXPECT_EQ(host.read(kSaved), c.file);
  }
}

// Lines are compared with their newline: a last line "save" without one is a
// command, yet no "SAVE" line, so the file keeps it.
TEST(SavedFilter, LastSaveLineWithoutNewlineIsKeptInTheFile) {
  Host host;
  host.write_dirmes(board());

  RunResult r = host.ask(ask_q1abc("-----\n- > ALL\nsave"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", k103 + k102) + confirmation("Q1ABC", "saved"));
  EXPECT_EQ(host.read(kSaved), "-----\n- > ALL\nsave");

  r = host.ask(ask_q1abc(""));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", k103 + k102) + confirmation("Q1ABC", "saved"));
  EXPECT_EQ(host.read(kSaved), "-----\n- > ALL\nsave");
}

// The current-filter reply copies the file, also what follows its closing
// marker, with every control byte but the newline and the tab written as
// "." (a carriage return or a NUL would break the reply's lines). A last
// line without newline is ended before "/EX", which must stand on a line of
// its own for the host to find the message's end; the file itself is not
// changed.
TEST(SavedFilter, ShowSendsTheFileWithControlBytesAsDots) {
  Host host;
  host.write_dirmes(board());
  const std::string file = std::string("-----\n- > KEPS\t! < Q1*\n-----\n\xe9\xff\r\n\x01junk\x1b[2J\x7f\0end", 47);
  const std::string shown = "-----\n- > KEPS\t! < Q1*\n-----\n\xe9\xff.\n.junk.[2J..end";
  host.write(kSaved, file);

  RunResult r = host.ask(ask_q1abc("-----\nshow\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", k104 + k103 + k101) + current_filter("Q1ABC", shown + "\n"));
  EXPECT_EQ(host.read(kSaved), file);

  host.write(kSaved, file + "\n");
  r = host.ask(ask_q1abc("-----\nshow\n"));
  EXPECT_EQ(r.appended, listing("Q1ABC", k104 + k103 + k101) + current_filter("Q1ABC", shown + "\n"));
}

// A title of -1 is answered with the request-error reply, but its section is
// read in full first: a save is done, a fault saves nothing and is not reported.
TEST(SavedFilter, SectionOfARequestAnsweredWithTheRequestError) {
  const std::string request_error = "SP Q1ABC\nTorVin error\n" + kHelpHint + "/EX\n";
  {
    Host host;
    host.write_dirmes(board());
    RunResult r = host.ask(request("Q1ABC", "-1", "-----\nsave\n- > ALL\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.appended, request_error);
    EXPECT_EQ(host.read(kSaved), "-----\n- > ALL\n");
    EXPECT_FALSE(host.exists("request.txt"));
  }
  {
    Host host;
    host.write_dirmes(board());
    RunResult r = host.ask(request("Q1ABC", "-1", "-----\nsave\n- > ALL\nshows\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.appended, request_error);
    EXPECT_FALSE(host.exists(kSaved));
  }
}

// Loading never removes the file, even when the file itself says "delete".
TEST(SavedFilter, DeleteInTheSavedFileIsConfirmedButRemovesNothing) {
  Host host;
  host.write_dirmes(board());
  host.write(kSaved, "-----\ndelete\n- > ALL\n");

  RunResult r = host.ask(ask_q1abc("-----\nshow\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", k103 + k102) + confirmation("Q1ABC", "deleted") +
                            current_filter("Q1ABC", "-----\ndelete\n- > ALL\n"));
  EXPECT_EQ(host.read(kSaved), "-----\ndelete\n- > ALL\n");
}

TEST(SavedFilter, SaveReplacesTheWholeFile) {
  Host host;
  host.write_dirmes(board());
  host.write(kSaved, "-----\n" + repeat("- > NOBODY ! s *LONG_EARLIER_FILTER*\n", 40));

  RunResult r = host.ask(ask_q1abc("-----\nsave\n- > KEPS\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", k104 + k103 + k101) + confirmation("Q1ABC", "saved"));
  EXPECT_EQ(host.read(kSaved), "-----\n- > KEPS\n");
}

TEST(SavedFilter, FailedSaveChangesNothingInTheWorkDirectory) {
  Host host;
  host.write_dirmes(board());
  RunResult first = host.ask(ask_q1abc(""));
  ASSERT_EQ(first.status, 0);
  // The saved filter's name is taken by a directory, so it cannot be replaced.
  host.write("TORVIN/Q1ABC.flt/keep", "kept\n");
  const std::vector<std::string> before = work_dir_state(host);

  RunResult r = host.ask(ask_q1abc("-----\nsave\n+ > ALL\n-----\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.appended, filter_error("Q1ABC", "Can't save filter in TORVIN/Q1ABC.flt: err #21\n"));
  EXPECT_FALSE(host.exists("request.txt"));
  EXPECT_EQ(work_dir_state(host), before);
}

// Only a sender of 1 to 6 letters, digits or "-" names a saved filter file.
struct SenderCase {
  std::string name;
  std::string sender;
};

void PrintTo(const SenderCase& c, std::ostream* os) { *os << c.name; }

class NotACallsign : public testing::TestWithParam<SenderCase> {};

TEST_P(NotACallsign, HasNoSavedFilter) {
  const std::string& sender = GetParam().sender;
  const std::string file = "TORVIN/" + sender + ".flt";
  Host host;
  host.write_dirmes(board());
  const std::string bulletins = k104 + k102 + k101;

  // Saving is refused with the path it would have used.
  RunResult r = host.ask(request(sender, "1", "-----\nsave\n- > ALL\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.appended, filter_error(sender, "Can't save filter in " + file + ": err #22\n"));
  EXPECT_FALSE(host.exists(file));
  EXPECT_FALSE(host.exists("request.txt"));

  // A file of that name is never loaded, shown or removed.
  host.write(file, "-----\n- > *\n");
  r = host.ask(request(sender, "1"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing(sender, bulletins));

  r = host.ask(request(sender, "1", "-----\nshow\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing(sender, bulletins) + current_filter(sender, kNoFilter));

  r = host.ask(request(sender, "1", "-----\ndelete\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing(sender, bulletins) + confirmation(sender, "deleted"));
  EXPECT_EQ(host.read(file), "-----\n- > *\n");
}

INSTANTIATE_TEST_SUITE_P(Sender, NotACallsign,
                         testing::Values(SenderCase{"slash", "Q1/AB"}, SenderCase{"dot", "Q1.AB"},
                                         SenderCase{"backslash", "Q1\\AB"},
                                         SenderCase{"high_byte",
                                                    "Q1\xe9"
                                                    "AB"},
                                         SenderCase{"dots_only", ".."}),
                         ByName());

// An empty sender has no saved filter either: its request is not answered
// at all, and the run stops at the send line, before the section is read.
TEST(SavedFilter, AnEmptySenderSavesAndRemovesNothing) {
  Host host;
  host.write_dirmes(board());
  host.write("TORVIN/.flt", "-----\n- > *\n");
  for (const std::string body : {"-----\nsave\n- > ALL\n", "-----\ndelete\n"}) {
    SCOPED_TRACE(body);
    const RunResult r = host.ask(request("", "1", body));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading request.txt: no sender on its first line\n");
    EXPECT_EQ(r.appended, "");
    EXPECT_EQ(host.read("TORVIN/.flt"), "-----\n- > *\n");
    EXPECT_EQ(host.read("request.txt"), request("", "1", body));
  }
}

TEST(SavedFilter, CallsignsKeepTheirCaseAndMayHoldDashes) {
  for (const std::string sender : {"q1abc", "Q1-AB", "Q", "Q1ABCD", "-"}) {
    SCOPED_TRACE(sender);
    Host host;
    host.write_dirmes(board());
    RunResult r = host.ask(request(sender, "1", "-----\nsave\n- > ALL\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.appended, listing(sender, k102) + confirmation(sender, "saved"));
    EXPECT_EQ(host.read("TORVIN/" + sender + ".flt"), "-----\n- > ALL\n");
    EXPECT_FALSE(host.exists(kSaved));
  }
  // The upper-case callsign has a filter of its own.
  Host host;
  host.write_dirmes(board());
  host.write("TORVIN/q1abc.flt", "-----\n- > ALL\n");
  RunResult r = host.ask(ask_q1abc("-----\nshow\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.appended, listing("Q1ABC", kAll) + current_filter("Q1ABC", kNoFilter));
}

}  // namespace
}  // namespace torvin::test::filter_e2e

namespace torvin::test::filter_e2e {
namespace {

// A NUL byte ends a line's text where the section is read, and the saved
// filter keeps the line's every byte: later runs read the lines that the
// saving run read, and skip what it skipped.
TEST(SavedFilter, LineWithANulIsSavedWhole) {
  Host host;
  host.write_dirmes(board());
  const std::string lines = std::string("- > KEPS\0 rest\n", 15) + "- > ALL\n";
  RunResult r = host.ask(ask_q1abc("-----\n" + lines + "save\n-----\n"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, listing("Q1ABC", k103) + confirmation("Q1ABC", "saved"));
  EXPECT_EQ(host.read(kSaved), "-----\n" + lines);

  r = host.ask(ask_q1abc(""));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, listing("Q1ABC", k103));
}

// A link where the run's new file goes is never followed: the file it
// points to stays as it was, and the saved filter is a file of its own.
TEST(SavedFilter, LinkWhereTheNewFileGoesIsNeverFollowed) {
  Host host;
  host.write_dirmes(board());
  host.write("victim", "untouched\n");
  host.write(kSaved, "-----\n- > KEPS\n");
  host.write_request(ask_q1abc("-----\n- > ALL\nsave\n-----\n"));
  const RunResult r = host.run_with_pid([&](int pid) {
    const std::string fresh = host.path(std::string(kSaved) + "." + std::to_string(pid) + ".new");
    ASSERT_EQ(::symlink("../victim", fresh.c_str()), 0);
  });
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, listing("Q1ABC", k103 + k102) + confirmation("Q1ABC", "saved"));
  EXPECT_EQ(host.read("victim"), "untouched\n");
  EXPECT_EQ(host.read(kSaved), "-----\n- > ALL\n");
  EXPECT_EQ(work_dir_state(host),
            (std::vector<std::string>{"Q1ABC.flt = -----\n- > ALL\n", "torvin.dat = " + bookmark("Q1ABC", 104),
                                      "torvin.jnl = ", "torvin.lck = "}));
}

// New files that killed runs left are never read as a filter; the
// sender's next save removes the sender's own, and only those.
TEST(SavedFilter, NewFilesOfKilledRunsAreNeverReadAndTheNextSaveRemovesThem) {
  Host host;
  host.write_dirmes(board());
  host.write("TORVIN/Q1ABC.flt.123.new", "-----\n- > ALL\n");
  host.write("TORVIN/Q1ABC.flt.new", "-----\n- > ALL\n");  // the name of older versions
  host.write("TORVIN/Q2XYZ.flt.55.new", "-----\n- > ALL\n");
  RunResult r = host.ask(ask_q1abc(""));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, listing("Q1ABC", kAll));

  r = host.ask(ask_q1abc("-----\n- > KEPS\nsave\n-----\n"));
  ExpectAnswered(r);
  EXPECT_EQ(work_dir_state(host),
            (std::vector<std::string>{"Q1ABC.flt = -----\n- > KEPS\n", "Q1ABC.flt.new = -----\n- > ALL\n",
                                      "Q2XYZ.flt.55.new = -----\n- > ALL\n", "torvin.dat = " + bookmark("Q1ABC", 105),
                                      "torvin.jnl = ", "torvin.lck = "}));
}

}  // namespace
}  // namespace torvin::test::filter_e2e
