/*
 * Pins down the sender rule and the request layout by exact text. The first test runs
 * check_sender() through usage_error(), which turns a thrown UsageError into its words; the second
 * changes one RequestText step by step, so its later expectations build on the earlier settings.
 */
#include "host/request_file.h"

#include <gtest/gtest.h>

#include <string>

#include "host/usage_error_test.h"

namespace torvin::host {
namespace {

// Six characters pass and seven fail. The tab row expects the control-byte error although a tab
// also splits the word, so that test must come before the one-word test.
TEST(CheckSender, TakesOnlyASenderThatTorvinReadsBackWhole) {
  const struct {
    std::string from;
    const char* error;  // empty: taken
  } rows[] = {
      {"Q1ABC", ""},
      {"Q12345", ""},
      {"Q1ABCDE", "from \"Q1ABCDE\" is longer than 6 characters"},
      {"Q1ABCDEFG", "from \"Q1ABCDEFG\" is longer than 6 characters"},
      {"Q1 ABC", "from \"Q1 ABC\" is not one word: torvin reads the sender \"Q1\" from it"},
      {" Q1", "from \" Q1\" is not one word: torvin reads the sender \"Q1\" from it"},
      {"Q1\vA", "from \"Q1\vA\" is not one word: torvin reads the sender \"Q1\" from it"},
      {"Q1\tA", "from holds a NUL, tab or line end"},
  };
  for (const auto& row : rows) EXPECT_EQ(usage_error([&] { check_sender(row.from); }), row.error) << row.from;
}

TEST(RequestFileText, WritesTheMessageAsTheBbsHandsItOver) {
  RequestText request;
  request.from = "Q1ABC";
  request.title = "4100 Q2XYZ @ Q8BBS";
  request.bbs = "Q9BBS.#XX.EU.WW";
  request.body = "-----\n+ > ALL\n-----\n73 de Q1ABC";
  request.time = 1797144000;  // 2026-12-13 06:40 UTC
  EXPECT_EQ(request_file_text(request),
            "SP TORVIN < Q1ABC\n4100 Q2XYZ @ Q8BBS\nR:261213/0640z @:Q9BBS.#XX.EU.WW\n"
            "-----\n+ > ALL\n-----\n73 de Q1ABC\n/EX\n");
  // Without a BBS there is no R: line; a body that ends its line keeps it.
  request.bbs.clear();
  request.body = "Hello\n";
  EXPECT_EQ(request_file_text(request), "SP TORVIN < Q1ABC\n4100 Q2XYZ @ Q8BBS\nHello\n/EX\n");
  // An empty body adds no blank line: "/EX" directly follows the title.
  request.body.clear();
  EXPECT_EQ(request_file_text(request), "SP TORVIN < Q1ABC\n4100 Q2XYZ @ Q8BBS\n/EX\n");
}

}  // namespace
}  // namespace torvin::host
