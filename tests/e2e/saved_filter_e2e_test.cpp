// End-to-end runs of saved filters: several requests in a row against one
// host, checking each run's replies and the saved filter file it leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_expect.h"
#include "filter_fixture.h"
#include "host.h"
#include "support/case_name.h"
#include "support/files.h"

namespace torvin::test::filter_e2e {
namespace {

const char kSaved[] = "TORVIN/Q1ABC.flt";

// Everything below the work directory: each entry's path, and a file's bytes.
std::vector<std::string> work_dir_state(const Host& host) {
  std::vector<std::string> entries;
  for (const std::string& name : tree(host.path("TORVIN")))
    entries.push_back(name.ends_with("/") ? name : name + " = " + read_file(host.path("TORVIN/" + name)));
  std::sort(entries.begin(), entries.end());
  return entries;
}

// One step of a case, a run: the files the host holds before it (written over
// what the runs before left), the request, and what the run leaves.
struct Step {
  std::vector<std::pair<std::string, std::string>> files;  // below the host folder
  std::string request;                                     // the whole request file
  std::string appended;                                    // every byte the run appends to import.txt
  std::optional<std::string> saved;                        // the sender's saved filter after it; nothing: none
};

// Requests in a row against one host with the board: each is answered (exit
// status 0, nothing on the standard streams, the request file put away)
// with exactly its replies, and leaves its saved filter.
struct SavedFilterCase : NamedRow {
  std::vector<Step> runs;
  std::string sender = "Q1ABC";  // whose saved filter the runs leave
  // When given: TORVIN/torvin.dat after the last run ("": missing or empty).
  std::optional<std::string> bookmarks = std::nullopt;
  // When given: the whole work folder after the last run, as work_dir_state
  // lists it.
  std::vector<std::string> work_folder = {};
};

// The saved filter file of `sender`, or nothing when there is no file of
// that name (a folder in its place is none either).
std::optional<std::string> saved_filter(const Host& host, const std::string& sender) {
  const std::string path = host.path("TORVIN/" + sender + ".flt");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return read_file(path);
}

class SavedFilterRuns : public testing::TestWithParam<SavedFilterCase> {};

TEST_P(SavedFilterRuns, EachRunRepliesAndLeavesTheSavedFilter) {
  const SavedFilterCase& c = GetParam();
  Host host;
  host.write_dirmes(board());
  for (size_t i = 0; i < c.runs.size(); ++i) {
    const Step& run = c.runs[i];
    SCOPED_TRACE("run " + std::to_string(i + 1));
    for (const auto& [rel, bytes] : run.files) host.write(rel, bytes);
    const RunResult r = host.ask(run.request);
    ExpectAnswered(r);
    EXPECT_EQ(r.appended, run.appended);
    EXPECT_EQ(saved_filter(host, c.sender), run.saved);
    EXPECT_FALSE(host.exists("request.txt"));
  }
  if (c.bookmarks) {
    EXPECT_EQ(host.read("TORVIN/torvin.dat").value_or(""), *c.bookmarks);
  }
  if (!c.work_folder.empty()) {
    EXPECT_EQ(work_dir_state(host), c.work_folder);
  }
}

// The filter of a request saved and shown by later runs.
const std::string kSavedAll = "-----\n- > ALL\n";

// A request whose `section` is saved as `file`, then one without a section
// that loads it: both list the lines `lines` of the board.
std::vector<Step> saved_then_loaded(const std::string& section, const std::string& lines, const std::string& file) {
  return {{{}, ask_q1abc(section), listing("Q1ABC", lines) + confirmation("Q1ABC", "saved"), file},
          {{}, ask_q1abc(""), listing("Q1ABC", lines), file}};
}

std::vector<SavedFilterCase> saved_filter_cases() {
  const std::string filtered_60 = listing("Q1ABC", k104_60 + k103_60 + k101_60);
  const std::string saved_60 = "-----\nlinelen 60\n+ > ALL\n- s *ELEMENTS*\n";
  const std::string save_and_show = "-----\nsave now\nshow all\n+ > ALL\n";
  const std::string save_and_show_replies =
      listing("Q1ABC", kAll) + confirmation("Q1ABC", "saved") + current_filter("Q1ABC", save_and_show);
  const std::string overlong_line = "- s " + std::string(251, '*') + "- > X\n";
  const std::string nul_lines = std::string("- > KEPS\0 rest\n", 15) + "- > ALL\n";
  // The current-filter reply copies the file, also what follows its closing
  // marker, with every control byte but the newline and the tab written as
  // "." (a carriage return or a NUL would break the reply's lines). A last
  // line without newline is ended before "/EX", which must stand on a line
  // of its own for the host to find the message's end; the file itself is
  // not changed.
  const std::string control_bytes =
      std::string("-----\n- > KEPS\t! < Q1*\n-----\n\xe9\xff\r\n\x01junk\x1b[2J\x7f\0end", 47);
  const std::string control_bytes_shown = "-----\n- > KEPS\t! < Q1*\n-----\n\xe9\xff.\n.junk.[2J..end\n";
  const std::string request_error = "SP Q1ABC\nTorVin error\n" + kHint + "/EX\n";

  std::vector<SavedFilterCase> cases = {
      {"saved_loaded_shown_and_deleted_across_runs",
       {// Saved from a section with its own filter lines, which this run uses.
        {{},
         ask_q1abc("-----\nlinelen 60\n+ > ALL\nsave\n\n- s *ELEMENTS*\n-----\nlinelen 46\n"),
         filtered_60 + confirmation("Q1ABC", "saved"),
         saved_60},
        // A request without a section runs under the saved filter.
        {{}, ask_q1abc(""), filtered_60, saved_60},
        // A request with filter lines of its own does not load it.
        {{}, ask_q1abc("-----\n- > ALL\n-----\n"), listing("Q1ABC", k103 + k102), saved_60},
        // A section of commands only loads it and may show it.
        {{}, ask_q1abc("-----\nshow\n-----\n"), filtered_60 + current_filter("Q1ABC", saved_60), saved_60},
        // Deleted: this run and the next one are unfiltered.
        {{},
         ask_q1abc("-----\ndelete\n-----\n"),
         listing("Q1ABC", kAll) + confirmation("Q1ABC", "deleted"),
         std::nullopt},
        {{}, ask_q1abc("-----\nSHOW\n"), listing("Q1ABC", kAll) + current_filter("Q1ABC", kNoFilter), std::nullopt}},
       "Q1ABC",
       bookmark("Q1ABC", 105)},
      // Save and show lines are left out of the file, longer commands are
      // kept; loading the file sets save and show again: the same replies.
      {"save_and_show_lines_are_left_out_but_longer_commands_are_kept",
       {{{},
         ask_q1abc("-----\nSave\nSAVE\nsave now\nshow all\nSHOW\nShow\n+ > ALL\n-----\n"),
         save_and_show_replies,
         save_and_show},
        {{}, ask_q1abc(""), save_and_show_replies, save_and_show}}},
      {"saved_commands_alone_are_loaded_from_the_new_file_at_once",
       {{{{kSaved, "-----\n- > ALL\n- > KEPS\nmaxlines 1\n"}},
         ask_q1abc("-----\nlinelen 46\nsave\n-----\n"),
         listing("Q1ABC", k104_46 + k103_46 + k102_46 + k101_46) + confirmation("Q1ABC", "saved"),
         "-----\nlinelen 46\n"}}},
      {"save_of_an_empty_section_leaves_only_the_marker",
       {{{}, ask_q1abc("-----\n\nsave\n\n-----\n"), listing("Q1ABC", kAll) + confirmation("Q1ABC", "saved"), "-----\n"},
        {{}, ask_q1abc("-----\nshow\n"), listing("Q1ABC", kAll) + current_filter("Q1ABC", "-----\n"), "-----\n"}}},
      {"delete_wins_over_save_and_the_replies_come_in_order",
       {{{{kSaved, kSavedAll}},
         ask_q1abc("-----\nsave\nshow\ndelete\n+ > KEPS\n-----\n"),
         listing("Q1ABC", kAll) + confirmation("Q1ABC", "deleted") + current_filter("Q1ABC", kNoFilter),
         std::nullopt}}},
      {"show_after_save_sends_the_new_file",
       {{{{kSaved, "-----\nlinelen 60\n" + repeat("- > NOBODY\n", 20)}},
         ask_q1abc("-----\nshow\nsave\n- > ALL\n"),
         listing("Q1ABC", k103 + k102) + confirmation("Q1ABC", "saved") + current_filter("Q1ABC", kSavedAll),
         kSavedAll}}},
      {"replies_go_to_the_reply_to_callsign_and_the_file_is_the_senders",
       {{{},
         request("Q1ABC", "1 q2xyz @ q3bbs", "-----\nsave\nshow\n- > ALL\n"),
         listing("Q2XYZ @ Q3BBS", k103 + k102) + confirmation("Q2XYZ @ Q3BBS", "saved") +
             current_filter("Q2XYZ @ Q3BBS", kSavedAll),
         kSavedAll}},
       "Q1ABC",
       std::nullopt,
       {"Q1ABC.flt = " + kSavedAll, "torvin.dat = " + bookmark("Q1ABC", 104), "torvin.lck = "}},
      {"section_ended_by_ex_is_saved_up_to_that_line",
       {{{},
         ask_q1abc("-----\nmaxlines 2\nsave\n- > KEPS\n/EX\nlinelen 46\n- > ALL\n"),
         listing("Q1ABC", k104 + k103) + confirmation("Q1ABC", "saved"),
         "-----\nmaxlines 2\n- > KEPS\n"}}},
      {"white_space_lines_are_saved_and_skipped_when_loaded",
       saved_then_loaded("-----\n  \t\nsave\n- > ALL\n \r\n\r\t\n", k103 + k102, "-----\n  \t\n- > ALL\n \n\r\t\n")},
      // A physical line longer than 255 characters is read as two lines; the
      // file holds it whole and gives back the same two lines when loaded.
      {"overlong_line_is_saved_whole_and_read_in_the_same_pieces",
       saved_then_loaded("-----\nsave\n" + overlong_line + "-----\n", k103, "-----\n" + overlong_line)},
      {"saved_commands_run_after_the_requests_and_overwrite_them",
       {{{{kSaved, "-----\nlinelen 46\n"}},
         ask_q1abc("-----\nlinelen 60\nmaxlines 1\n-----\n"),
         listing("Q1ABC", k104_46),
         "-----\nlinelen 46\n"}}},
      // Lines are compared with their newline: a last line "save" without one
      // is a command, yet no "SAVE" line, so the file keeps it.
      {"last_save_line_without_newline_is_kept_in_the_file",
       {{{},
         ask_q1abc("-----\n- > ALL\nsave"),
         listing("Q1ABC", k103 + k102) + confirmation("Q1ABC", "saved"),
         "-----\n- > ALL\nsave"},
        {{}, ask_q1abc(""), listing("Q1ABC", k103 + k102) + confirmation("Q1ABC", "saved"), "-----\n- > ALL\nsave"}}},
      {"show_sends_the_file_with_control_bytes_as_dots",
       {{{{kSaved, control_bytes}},
         ask_q1abc("-----\nshow\n"),
         listing("Q1ABC", k104 + k103 + k101) + current_filter("Q1ABC", control_bytes_shown),
         control_bytes},
        {{{kSaved, control_bytes + "\n"}},
         ask_q1abc("-----\nshow\n"),
         listing("Q1ABC", k104 + k103 + k101) + current_filter("Q1ABC", control_bytes_shown),
         control_bytes + "\n"}}},
      // A title of -1 is answered with the request-error reply, but its
      // section is read in full first: a save is done, a fault saves nothing
      // and is not reported.
      {"section_of_a_request_answered_with_the_request_error_is_saved",
       {{{}, request("Q1ABC", "-1", "-----\nsave\n- > ALL\n"), request_error, kSavedAll}}},
      {"faulty_section_of_a_request_answered_with_the_request_error_saves_nothing",
       {{{}, request("Q1ABC", "-1", "-----\nsave\n- > ALL\nshows\n"), request_error, std::nullopt}}},
      // Loading never removes the file, even when the file itself says "delete".
      {"delete_in_the_saved_file_is_confirmed_but_removes_nothing",
       {{{{kSaved, "-----\ndelete\n- > ALL\n"}},
         ask_q1abc("-----\nshow\n"),
         listing("Q1ABC", k103 + k102) + confirmation("Q1ABC", "deleted") +
             current_filter("Q1ABC", "-----\ndelete\n- > ALL\n"),
         "-----\ndelete\n- > ALL\n"}}},
      {"save_replaces_the_whole_file",
       {{{{kSaved, "-----\n" + repeat("- > NOBODY ! s *LONG_EARLIER_FILTER*\n", 40)}},
         ask_q1abc("-----\nsave\n- > KEPS\n"),
         listing("Q1ABC", k104 + k103 + k101) + confirmation("Q1ABC", "saved"),
         "-----\n- > KEPS\n"}}},
      // The saved filter's name is taken by a folder, so it cannot be
      // replaced: the work folder stays as the first run left it.
      {"failed_save_changes_nothing_in_the_work_folder",
       {{{}, ask_q1abc(""), listing("Q1ABC", kAll), std::nullopt},
        {{{"TORVIN/Q1ABC.flt/keep", "kept\n"}},
         ask_q1abc("-----\nsave\n+ > ALL\n-----\n"),
         filter_error("Q1ABC", "Can't save filter in TORVIN/Q1ABC.flt: err #21\n"),
         std::nullopt}},
       "Q1ABC",
       std::nullopt,
       {"Q1ABC.flt/", "Q1ABC.flt/keep = kept\n", "torvin.dat = " + bookmark("Q1ABC", 105), "torvin.lck = "}},
      // A NUL byte ends a line's text where the section is read, and the
      // saved filter keeps the line's every byte: later runs read the lines
      // that the saving run read, and skip what it skipped.
      {"line_with_a_nul_is_saved_whole",
       saved_then_loaded("-----\n" + nul_lines + "save\n-----\n", k103, "-----\n" + nul_lines)},
      // New files that killed runs left are never read as a filter; the
      // sender's next save removes the sender's own, and only those.
      {"new_files_of_killed_runs_are_never_read_and_the_next_save_removes_them",
       {{{{"TORVIN/Q1ABC.flt.123.new", kSavedAll},
          {"TORVIN/Q1ABC.flt.new", kSavedAll},  // the name of older versions
          {"TORVIN/Q2XYZ.flt.55.new", kSavedAll}},
         ask_q1abc(""),
         listing("Q1ABC", kAll),
         std::nullopt},
        {{},
         ask_q1abc("-----\n- > KEPS\nsave\n-----\n"),
         listing("Q1ABC", k104 + k103 + k101) + confirmation("Q1ABC", "saved"),
         "-----\n- > KEPS\n"}},
       "Q1ABC",
       std::nullopt,
       {"Q1ABC.flt = -----\n- > KEPS\n", "Q1ABC.flt.new = " + kSavedAll, "Q2XYZ.flt.55.new = " + kSavedAll,
        "torvin.dat = " + bookmark("Q1ABC", 105), "torvin.lck = "}},
      // The upper-case callsign has a filter of its own.
      {"lower_case_callsigns_filter_is_not_the_upper_case_ones",
       {{{{"TORVIN/q1abc.flt", kSavedAll}},
         ask_q1abc("-----\nshow\n"),
         listing("Q1ABC", kAll) + current_filter("Q1ABC", kNoFilter),
         std::nullopt}}},
  };

  // The saved filter is loaded when the request kept no filter line.
  const struct {
    const char* name;
    std::string body;
    std::string address;
  } loaded[] = {
      {"loaded_without_a_section", "no filter here\n", "Q1ABC"},
      {"loaded_when_ex_comes_before_the_section", "/EX\n-----\n- > KEPS\n", "Q1ABC"},
      {"loaded_when_every_filter_line_is_dropped", "-----\n- > KEPS <\n- s\n-----\n", "Q1ABC"},
      {"loaded_under_commands_alone", "-----\nmaxlines 0\n", "Q1ABC"},
      {"loaded_after_routing_lines_and_an_empty_section", "R:240101/1200Z @:Q5BBS.#EU\n-----\n-----\n- > KEPS\n",
       "Q1ABC @ Q5BBS"},
  };
  for (const auto& l : loaded)
    cases.push_back({l.name, {{{{kSaved, kSavedAll}}, ask_q1abc(l.body), listing(l.address, k103 + k102), kSavedAll}}});

  // A faulty section saves nothing and deletes nothing: the filter error,
  // and no listing, so no bookmark.
  const struct {
    const char* name;
    std::string body;
    std::string error;
  } faulty[] = {
      {"save_before_an_unknown_command", "-----\nsave\n+ > KEPS\nshows\n", "Invalid command: shows\n"},
      {"delete_before_a_bad_filter_line", "-----\ndelete\n+ foo\n", "Invalid cmd in filter #1, field #1: foo\n"},
      {"save_and_delete_before_a_bad_argument", "-----\nsave\ndelete\nlinelen 45\n",
       "Minimum value for argument of `linelen' is 46.\n"},
      {"save_before_too_many_lines", "-----\nsave\n" + repeat("+ > ALL\n", 500), "Too many filter lines. (500 max.)\n"},
  };
  for (const bool had_file : {true, false}) {
    for (const auto& f : faulty) {
      Step run{{}, ask_q1abc(f.body), filter_error("Q1ABC", f.error), std::nullopt};
      if (had_file) run.files = {{kSaved, kSavedAll}};
      if (had_file) run.saved = kSavedAll;
      cases.push_back(
          {std::string(f.name) + (had_file ? "_keeps_the_saved_filter" : "_saves_none"), {run}, "Q1ABC", ""});
    }
  }

  // Saved filter files as a user might have left them, or as edited by hand:
  // any content gives a listing or a filter error.
  const struct {
    const char* name;
    std::string file;
    std::string appended;
  } files[] = {
      {"file_without_a_final_newline", "-----\n- > ALL", listing("Q1ABC", k103 + k102)},
      {"file_without_an_opening_marker", "- > ALL\n", listing("Q1ABC", kAll)},
      {"file_closed_at_once", "-----\n-----\n- > ALL\n", listing("Q1ABC", kAll)},
      {"file_with_empty_lines_and_a_closing_marker", "-----\n\n\n- > ALL\n-----\n- > KEPS\n",
       listing("Q1ABC", k103 + k102)},
      {"file_with_an_ex_line", "-----\n/EX\n- > ALL\n", listing("Q1ABC", kAll)},
      {"empty_file", "", listing("Q1ABC", kAll)},
      {"file_with_a_save_command", "-----\nsave\n- > ALL\n",
       listing("Q1ABC", k103 + k102) + confirmation("Q1ABC", "saved")},
      {"file_with_a_bad_filter_line", "-----\nlinelen 60\n+ foo\n",
       filter_error("Q1ABC", "Invalid cmd in filter #1, field #1: foo\n")},
      {"file_of_high_bytes", "\xff\xfe-----\n-----\n+ \x80\x81\n",
       filter_error("Q1ABC", "Invalid cmd in filter #1, field #1: \x80\x81\n")},
      {"file_with_an_overlong_line", "-----\n- s " + std::string(296, 'A') + "\n",
       filter_error("Q1ABC", "Invalid command: AAAAAAAAA\n")},
      {"file_of_too_many_lines", "-----\n" + repeat("- > X\n", 500),
       filter_error("Q1ABC", "Too many filter lines. (500 max.)\n")},
  };
  for (const auto& f : files) cases.push_back({f.name, {{{{kSaved, f.file}}, ask_q1abc(""), f.appended, f.file}}});

  // Only a sender of 1 to 6 letters, digits or "-" names a saved filter
  // file: saving is refused with the path it would have used, and a file of
  // that name is never loaded, shown or removed.
  const struct {
    const char* name;
    std::string sender;
  } not_callsigns[] = {{"slash", "Q1/AB"},
                       {"dot", "Q1.AB"},
                       {"backslash", "Q1\\AB"},
                       {"high_byte",
                        "Q1\xe9"
                        "AB"},
                       {"dots_only", ".."}};
  const std::string other_bulletins = k104 + k102 + k101;
  for (const auto& n : not_callsigns) {
    const std::string& s = n.sender;
    const std::string file = "TORVIN/" + s + ".flt";
    const std::string any = "-----\n- > *\n";
    cases.push_back(
        {std::string("sender_with_a_") + n.name + "_has_no_saved_filter",
         {{{},
           request(s, "1", "-----\nsave\n- > ALL\n"),
           filter_error(s, "Can't save filter in " + file + ": err #22\n"),
           std::nullopt},
          {{{file, any}}, request(s, "1"), listing(s, other_bulletins), any},
          {{}, request(s, "1", "-----\nshow\n"), listing(s, other_bulletins) + current_filter(s, kNoFilter), any},
          {{}, request(s, "1", "-----\ndelete\n"), listing(s, other_bulletins) + confirmation(s, "deleted"), any}},
         s});
  }

  // Callsigns keep their case and may hold dashes: each has a saved filter of
  // its own, and Q1ABC's is not made.
  for (const std::string s : {"q1abc", "Q1-AB", "Q", "Q1ABCD", "-"}) {
    std::string saved = s;
    saved += ".flt = ";
    saved += kSavedAll;
    cases.push_back(
        {"callsign_" + CaseName(s) + "_saves_a_filter_of_its_own",
         {{{}, request(s, "1", "-----\nsave\n- > ALL\n"), listing(s, k102) + confirmation(s, "saved"), kSavedAll}},
         s,
         std::nullopt,
         {saved, "torvin.dat = " + bookmark(s, 103), "torvin.lck = "}});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(SavedFilter, SavedFilterRuns, testing::ValuesIn(saved_filter_cases()), ByName());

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

// A link where the run's new file goes is never followed: the file it
// points to stays as it was, and the saved filter is a file of its own.
TEST(SavedFilter, LinkWhereTheNewFileGoesIsNeverFollowed) {
  Host host;
  host.write_dirmes(board());
  host.write("victim", "untouched\n");
  host.write(kSaved, "-----\n- > KEPS\n");
  host.write_request(ask_q1abc("-----\n- > ALL\nsave\n-----\n"));
  Command run = host.torvin();
  run.before_start = [&](int pid) {
    const std::string fresh = host.path(std::string(kSaved) + "." + std::to_string(pid) + ".new");
    ASSERT_EQ(::symlink("../victim", fresh.c_str()), 0);
  };
  const RunResult r = host.run_command(run);
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, listing("Q1ABC", k103 + k102) + confirmation("Q1ABC", "saved"));
  EXPECT_EQ(host.read("victim"), "untouched\n");
  EXPECT_EQ(host.read(kSaved), "-----\n- > ALL\n");
  EXPECT_EQ(work_dir_state(host),
            (std::vector<std::string>{"Q1ABC.flt = -----\n- > ALL\n", "torvin.dat = " + bookmark("Q1ABC", 104),
                                      "torvin.lck = "}));
}

}  // namespace
}  // namespace torvin::test::filter_e2e
