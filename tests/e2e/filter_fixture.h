// Shared pieces of the end-to-end tests of filter sections, filter lines and
// saved filters: a small message board, its listing lines written out by
// hand, and the replies that frame them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_expect.h"
#include "host.h"
#include "messages.h"

namespace torvin::test::filter_e2e {

// The board every section test runs against, newest last:
//   101  bulletin to ALL via WW from Q2XYZ
//   102  bulletin to KEPS via EU.NOR from Q3DEF, entered locally, flag bit 0
//   103  personal message to Q1ABC (the requesting user) from Q4GHI
//   104  bulletin to ALL via WW from Q5JKL, title "Test run of the new beacon"
inline std::vector<Msg> board() {
  return {message('B', 101, 100, "ALL", "WW", "Q2XYZ", "Q2BBS", "101_Q2XYZ", "Hello all"),
          message('B', 102, 2000, "KEPS", "EU.NOR", "Q3DEF", "", "102_Q3DEF", "Orbital elements for week 12", 1),
          message('P', 103, 50, "Q1ABC", "", "Q4GHI", "Q4BBS", "", "Private note"),
          message('B', 104, 7, "ALL", "WW", "Q5JKL", "Q5BBS", "104_Q5JKL", "Test run of the new beacon")};
}

// A host folder of these tests at work: the board, a help text, and
// Q1ABC's bookmark, which lists from number 103 on.
inline void write_board_at_work(const Host& host) {
  host.write_dirmes(board());
  host.write("TORVIN/torvin.hlp", "The manual.\n");
  host.write("TORVIN/torvin.dat", bookmark("Q1ABC", 103));
}

// The board's listing lines at the default line length of 78.
inline const std::string k104 = "   104 B     7 ALL   @WW     Q5JKL  700101    Test run of the new beacon\n";
inline const std::string k103 = "   103 P    50 Q1ABC         Q4GHI  700101    Private note\n";
inline const std::string k102 = "   102 B  2000 KEPS  @EU     Q3DEF  700101 DL Orbital elements for week 12\n";
inline const std::string k101 = "   101 B   100 ALL   @WW     Q2XYZ  700101    Hello all\n";
inline const std::string kAll = k104 + k103 + k102 + k101;

// The same lines at line length 60 (titles cut to 14 characters).
inline const std::string k104_60 = "   104 B     7 ALL   @WW     Q5JKL  700101    Test run of th\n";
inline const std::string k103_60 = "   103 P    50 Q1ABC         Q4GHI  700101    Private note\n";
inline const std::string k102_60 = "   102 B  2000 KEPS  @EU     Q3DEF  700101 DL Orbital elemen\n";
inline const std::string k101_60 = "   101 B   100 ALL   @WW     Q2XYZ  700101    Hello all\n";

// The same lines at line length 46 (no title at all).
inline const std::string k104_46 = "   104 B     7 ALL   @WW     Q5JKL  700101    \n";
inline const std::string k103_46 = "   103 P    50 Q1ABC         Q4GHI  700101    \n";
inline const std::string k102_46 = "   102 B  2000 KEPS  @EU     Q3DEF  700101 DL \n";
inline const std::string k101_46 = "   101 B   100 ALL   @WW     Q2XYZ  700101    \n";

// The listing reply to `address` ("CALL" or "CALL @ BBS") holding `lines`.
inline std::string listing(const std::string& address, const std::string& lines) {
  return "#\nSP " + address + " < TORVIN\nTorVin reply\n" + lines + "/EX\n";
}

// The filter-error reply to `address` for the recorded error `text`.
inline std::string filter_error(const std::string& address, const std::string& text) {
  return "SP " + address + "\nTorVin: Filter error\n" + text + "\n" + kHint + "/EX\n";
}

// The command confirmation; `done` is "saved" or "deleted".
inline std::string confirmation(const std::string& address, const std::string& done) {
  return "#\nSP " + address + "\nTorVin: command confirmation\nYour filter has been " + done + ".\n/EX\n";
}

// The current-filter reply carrying `body` (the saved file, or the notice
// that there is none).
inline std::string current_filter(const std::string& address, const std::string& body) {
  return "#\nSP " + address + "\nTorVin: your current filter\n" + body + "/EX\n";
}

inline const std::string kNoFilter = "No filter found.\n";

// A request from Q1ABC for everything from number 1 on.
inline std::string ask_q1abc(const std::string& body) { return request("Q1ABC", "1", body); }

// Checks a run that must end with the filter-error reply to Q1ABC: exit 0,
// nothing on the standard streams, the request file gone, no bookmark.
inline void expect_filter_error(const Host& host, const RunResult& r, const std::string& text) {
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, filter_error("Q1ABC", text));
  EXPECT_FALSE(host.exists("request.txt"));
  EXPECT_EQ(host.read("TORVIN/torvin.dat").value_or(""), "");
}

// `n` copies of `piece`.
inline std::string repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

}  // namespace torvin::test::filter_e2e
