// The line reader's line ends: a CR LF line end read as "\n" where the
// user's text is read, and the pieces of a long line.
#include "common/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace torvin {
namespace {

using test::ByName;
using test::NamedRow;

// Each line that `ends` reads from `text`, and how many bytes each took.
std::vector<std::string> read_lines(std::string text, LineEnds ends, std::vector<size_t>* taken = nullptr) {
  const Stream stream(fmemopen(text.data(), text.size(), "r"), "text");
  LineBuffer line(ends);
  std::vector<std::string> lines;
  while (line.read(stream)) {
    lines.emplace_back(line.bytes());
    if (taken != nullptr) taken->push_back(line.taken());
  }
  return lines;
}

struct LineEndCase : NamedRow {
  std::string text;
  std::vector<std::string> lines;  // as read with LineEnds::crlf
};

class CrLfLineEnds : public ::testing::TestWithParam<LineEndCase> {};

// Every piece comes back with the bytes it took from the stream: the
// lines' bytes and the carriage returns of their line ends add up to the
// whole text, so that a caller can step back over a line it read.
TEST_P(CrLfLineEnds, EndALineAtTheNewlineAlone) {
  const LineEndCase& c = GetParam();
  std::vector<size_t> taken;
  EXPECT_EQ(read_lines(c.text, LineEnds::crlf, &taken), c.lines);
  size_t total = 0;
  for (size_t n : taken) total += n;
  EXPECT_EQ(total, c.text.size());
}

const std::string k253(253, 'x');
const std::string k254(254, 'x');
const std::string k255(255, 'x');

INSTANTIATE_TEST_SUITE_P(
    Texts, CrLfLineEnds,
    ::testing::Values(LineEndCase{"crlf", "one\r\ntwo\r\n", {"one\n", "two\n"}},
                      LineEndCase{"lf_alone", "one\ntwo\n", {"one\n", "two\n"}},
                      LineEndCase{"empty_line", "\r\n\r\n", {"\n", "\n"}},
                      LineEndCase{"carriage_return_inside_stays", "a\rb\r\n", {"a\rb\n"}},
                      LineEndCase{"carriage_return_alone_stays", "a\r", {"a\r"}},
                      LineEndCase{"two_carriage_returns_keep_one", "a\r\r\n", {"a\r\n"}},
                      LineEndCase{"carriage_return_before_another_line", "a\rb\nc\r\n", {"a\rb\n", "c\n"}},
                      // A line of 254 characters: its carriage return is the
                      // 255th byte, where a piece ends.
                      LineEndCase{"line_end_at_the_piece_end", k254 + "\r\nnext\r\n", {k254 + "\n", "next\n"}},
                      LineEndCase{"line_of_253", k253 + "\r\n", {k253 + "\n"}},
                      LineEndCase{"line_end_after_a_full_piece", k255 + "\r\n", {k255, "\n"}},
                      LineEndCase{"carriage_return_at_the_piece_end_stays", k254 + "\rz\n", {k254 + "\r", "z\n"}},
                      LineEndCase{"nul_byte_kept", std::string("a\0b\r\n", 5), {std::string("a\0b\n", 4)}}),
    ByName());

// Read with LineEnds::newline, as init.srv is, every byte stays in its
// line and a long line is cut where its 255 bytes end.
TEST(NewlineLineEnds, KeepTheCarriageReturn) {
  EXPECT_EQ(read_lines("one\r\ntwo\n", LineEnds::newline), (std::vector<std::string>{"one\r\n", "two\n"}));
  EXPECT_EQ(read_lines(k254 + "\r\n", LineEnds::newline), (std::vector<std::string>{k254 + "\r", "\n"}));
}

}  // namespace
}  // namespace torvin
