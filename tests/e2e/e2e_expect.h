// Small shared pieces for the end-to-end tests of request handling, the
// directory listing and the bookmark store. The expected replies themselves
// are written out in each test; only texts that every reply repeats word for
// word (the help hint) and the checks that every run must pass live here.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "host.h"

namespace torvin::test {

// The help hint that ends the request-error reply.
inline const std::string kHint = "Send a message with HELP in the title to get the TorVin manual.\n";

// `text` is matched whole by `pattern`, a std::regex (ECMAScript), for the
// lines that hold a time or a number of their own:
//   EXPECT_TRUE(MatchedWhole(r.err, "Error opening bbs/request-[0-9]+\\.txt: #2\n"));
inline testing::AssertionResult MatchedWhole(const std::string& text, const std::string& pattern) {
  if (std::regex_match(text, std::regex(pattern))) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "not matched by " << testing::PrintToString(pattern) << ": "
                                     << testing::PrintToString(text);
}

// A run that answered with replies: exit status 0, nothing on standard error
// and, as for every run, nothing on standard output.
inline void ExpectAnswered(const RunResult& r) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
}

// A run that ended with a fatal error: exit status 1, exactly `line` on
// standard error, nothing on standard output.
inline void ExpectFatal(const RunResult& r, const std::string& line) {
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, line);
  EXPECT_EQ(r.out, "");
}

// The mark of a run that is appending: it stays beside the import file
// between runs, empty.
inline constexpr char kMarkPath[] = ".import.txt.torvin";
// Where older versions kept it.
inline constexpr char kOlderMarkPath[] = "TORVIN/torvin.jnl";

// No run's mark stands in the host folder: the mark file is missing, or
// empty as every run that finished leaves it.
inline void ExpectNoMark(const Host& host) { EXPECT_EQ(host.read(kMarkPath).value_or(""), "") << "the mark"; }

}  // namespace torvin::test
