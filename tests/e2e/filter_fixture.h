// Shared pieces of the end-to-end tests of filter sections, filter lines and
// saved filters: a small message board, its listing lines written out by
// hand, and the replies that frame them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"

namespace torvin::test::filter_e2e {

// The board every section test runs against, newest last:
//   101  bulletin to ALL via WW from Q2XYZ
//   102  bulletin to KEPS via EU.NOR from Q3DEF, entered locally, flag bit 0
//   103  personal message to Q1ABC (the requesting user) from Q4GHI
//   104  bulletin to ALL via WW from Q5JKL, title "Test run of the new beacon"
inline std::vector<Msg> board() {
  Msg m101;
  m101.number = 101;
  m101.size = 100;
  m101.origin = "Q2BBS";
  m101.via = "WW";
  m101.from = "Q2XYZ";
  m101.to = "ALL";
  m101.bid = "101_Q2XYZ";
  m101.title = "Hello all";

  Msg m102;
  m102.number = 102;
  m102.size = 2000;
  m102.via = "EU.NOR";
  m102.from = "Q3DEF";
  m102.to = "KEPS";
  m102.bid = "102_Q3DEF";
  m102.title = "Orbital elements for week 12";
  m102.attributes = 1;

  Msg m103;
  m103.type = 'P';
  m103.number = 103;
  m103.size = 50;
  m103.origin = "Q4BBS";
  m103.from = "Q4GHI";
  m103.to = "Q1ABC";
  m103.title = "Private note";

  Msg m104;
  m104.number = 104;
  m104.size = 7;
  m104.origin = "Q5BBS";
  m104.via = "WW";
  m104.from = "Q5JKL";
  m104.to = "ALL";
  m104.bid = "104_Q5JKL";
  m104.title = "Test run of the new beacon";
  return {m101, m102, m103, m104};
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

inline const std::string kHelpHint = "Send a message with HELP in the title to get the TorVin manual.\n";

// The listing reply to `address` ("CALL" or "CALL @ BBS") holding `lines`.
inline std::string listing(const std::string& address, const std::string& lines) {
  return "#\nSP " + address + " < TORVIN\nTorVin reply\n" + lines + "/EX\n";
}

// The filter-error reply to `address` for the recorded error `text`.
inline std::string filter_error(const std::string& address, const std::string& text) {
  return "SP " + address + "\nTorVin: Filter error\n" + text + "\n" + kHelpHint + "/EX\n";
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
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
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
