#include "common/append_mark.h"

#include <gtest/gtest.h>

#include <string>

namespace torvin {
namespace {

// The mark of a run that started at 10 and wrote "first part" and then
// began " second".
AppendMark two_writes() {
  AppendMark mark;
  mark.device = 2049;
  mark.inode = 77;
  mark.start = mark.done_end = mark.next_end = 10;
  mark.advance("first part");
  mark.advance(" second");
  return mark;
}

TEST(AppendMark, AdvanceKeepsTheHeadAndTheLastBytesBeforeEachEnd) {
  const AppendMark mark = two_writes();
  EXPECT_EQ(mark.head, "first part");
  EXPECT_EQ(mark.done_end, 20);
  EXPECT_EQ(mark.done_tail, "first part");
  EXPECT_EQ(mark.next_end, 27);
  EXPECT_EQ(mark.next_tail, "first part second");

  AppendMark long_one;
  long_one.advance(std::string(100, 'a') + std::string(40, 'b'));
  EXPECT_EQ(long_one.head, std::string(64, 'a'));
  EXPECT_EQ(long_one.next_tail, std::string(32, 'b'));
  long_one.advance("xyz");
  EXPECT_EQ(long_one.done_tail, std::string(32, 'b'));
  EXPECT_EQ(long_one.next_tail, std::string(29, 'b') + "xyz");
}

TEST(AppendMark, TextReadsBackAndKeepsItsLengthAsTheRunGoesOn) {
  AppendMark mark = two_writes();
  const std::string text = mark.text();
  EXPECT_EQ(text.substr(0, 55), "TORVIN mark 2\nfile 2049 77 00000000000000000010\nhead 66");
  const auto back = AppendMark::parse(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text(), text);
  EXPECT_EQ(back->inode, 77u);
  EXPECT_EQ(back->next_tail, "first part second");
  mark.advance("and more bytes");
  EXPECT_EQ(mark.text().size(), text.size());
}

TEST(AppendMark, ParseRefusesAnythingElse) {
  const std::string good = two_writes().text();
  for (const std::string& bad :
       {std::string(), std::string("2049 77 10\n"), good.substr(0, good.size() - 1), good + "x",
        "TORVIN mark 1" + good.substr(13), good.substr(0, 60) + "Z" + good.substr(61)})
    EXPECT_FALSE(AppendMark::parse(bad)) << bad;
  // Ends that go backwards describe no bytes.
  AppendMark backwards = two_writes();
  backwards.done_end = 5;
  EXPECT_FALSE(AppendMark::parse(backwards.text()));
}

// What the next run decides on an import file of given bytes, for the mark
// of a run that wrote "#\nSP Q1ABC < TORVIN\n" at 4 and was writing
// "  12 B /EX\n" after it.
struct DecisionCase {
  const char* name;
  std::string file;
  bool cut;
};

class DeadRunBytes : public testing::TestWithParam<DecisionCase> {};

TEST_P(DeadRunBytes, AreTakenBackOnlyWhileTheyAreTheLastBytes) {
  AppendMark mark;
  mark.start = mark.done_end = mark.next_end = 4;
  mark.advance("#\nSP Q1ABC < TORVIN\n");
  mark.advance("  12 B /EX\n");
  const std::string& file = GetParam().file;
  auto read_at = [&](int64_t offset, size_t count) { return file.substr(static_cast<size_t>(offset), count); };
  EXPECT_EQ(dead_run_bytes_are_last(mark, static_cast<int64_t>(file.size()), read_at), GetParam().cut);
}

const std::string kOld = "old\n";
const std::string kHead = "#\nSP Q1ABC < TORVIN\n";
const std::string kOther = "SP Q2XYZ\nHi\n/EX\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DeadRunBytes,
    testing::Values(DecisionCase{"after_its_first_write", kOld + kHead, true},
                    DecisionCase{"after_its_second_write_ending_like_a_message", kOld + kHead + "  12 B /EX\n", true},
                    DecisionCase{"in_the_middle_of_its_second_write", kOld + kHead + "  12 B", true},
                    DecisionCase{"in_the_middle_of_its_first_write", kOld + "#\nSP Q1", true},
                    DecisionCase{"nothing_written", kOld, false}, DecisionCase{"emptied", "", false},
                    DecisionCase{"other_bytes_at_its_start", kOld + "#\nSP Q9ZZZ < TORVIN\n", false},
                    DecisionCase{"another_message_after_it", kOld + kHead + kOther, false},
                    DecisionCase{"another_message_after_half_a_write", kOld + kHead + "  12" + kOther, false},
                    DecisionCase{"more_bytes_without_an_end", kOld + kHead + "  12 B /EX\nmore", true},
                    DecisionCase{"right_length_other_last_bytes", kOld + kHead + "  12 B /EY\n", true},
                    DecisionCase{"right_length_other_last_bytes_ending_like_a_message",
                                 kOld + kHead.substr(0, kHead.size() - 4) + "xx\n/EX\n", false}),
    [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace torvin
