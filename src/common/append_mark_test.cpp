/*
 * Checks the text form of the mark, the recovery decision and the growth of the bound on values in
 * memory, without opening a file. mark_of builds the mark of a run that appended an answer after
 * kOld. The text tests write such a mark with text() and read it back with parse(); the decision
 * tests hand it to decide_recovery with an ImportState and a lambda that serves bytes from a
 * string. The constants are built from one another in the order they stand, so one must stay below
 * those it uses, also through mark_of.
 */
#include "common/append_mark.h"

#include <gtest/gtest.h>

#include <string>

namespace torvin {
namespace {

const std::string kOld = "old\n";
const std::string kHead = "#\nSP Q1ABC < TORVIN\nTorVin reply\n";
// The title ends in "/EX" right before the newline, but no newline stands before the "/", so the
// line must not pass for a message end.
const std::string kLine = "   12 B      7 ALL    Q9ZZZ  231114 Weather now/EX\n";
// 33 + 51 + 4 = 88 bytes: more than kHeadMax and kTailMax, so head and tail are both at full
// length. After the 4 bytes of kOld the answer ends at offset 92.
const std::string kAnswer = kHead + kLine + "/EX\n";
const std::string kOther = "SP Q2XYZ\nHi\n/EX\n";

// The mark of a run that wrote `answer` after kOld: its bound, and its end
// once complete.
AppendMark mark_of(const std::string& answer, int64_t bound, bool complete) {
  AppendMark mark;
  mark.device = 2049;
  mark.inode = 77;
  mark.start = static_cast<int64_t>(kOld.size());
  mark.head = answer.substr(0, AppendMark::kHeadMax);
  mark.bound = bound;
  if (complete) {
    mark.end = mark.start + static_cast<int64_t>(answer.size());
    // The last 32 bytes, here from 88 - 32 = 56 on. The min keeps the subtraction from wrapping
    // for a shorter answer, whose tail is then the whole of it.
    mark.tail = answer.substr(answer.size() - std::min(answer.size(), AppendMark::kTailMax));
  }
  return mark;
}

TEST(AppendMark, TextHasOneLengthAndReadsBack) {
  AppendMark mark = mark_of(kAnswer, 4096, false);
  const std::string text = mark.text();
  EXPECT_EQ(text.size(), AppendMark::kTextSize);
  // 87 = 14 for the first line, 5 for "file ", 62 for three numbers of 20 digits with two spaces,
  // and 6 for "\nhead ". The start is 4, the length of kOld.
  EXPECT_EQ(text.substr(0, 87),
            "TORVIN mark 3\nfile 00000000000000002049 00000000000000000077 00000000000000000004\nhead ");
  const auto back = AppendMark::parse(text);
  ASSERT_TRUE(back);
  // Writing the parsed mark again compares all its fields at once, since text() puts each of them
  // into the text.
  EXPECT_EQ(back->text(), text);
  EXPECT_EQ(back->head, kAnswer.substr(0, 64));
  EXPECT_EQ(back->end, 0);

  // Completed, with another program's bytes recorded: still one length.
  mark = mark_of(kAnswer, 4096, true);
  mark.foreign = true;
  EXPECT_EQ(mark.text().size(), AppendMark::kTextSize);
  const auto complete = AppendMark::parse(mark.text());
  ASSERT_TRUE(complete);
  EXPECT_EQ(complete->tail, kAnswer.substr(kAnswer.size() - 32));
  EXPECT_TRUE(complete->foreign);
}

// A text that is not a mark, or a mark that does not make sense, is none.
TEST(AppendMark, ParseRefusesAnythingElse) {
  const std::string good = mark_of(kAnswer, 4096, true).text();
  std::string flipped = good;
  // The hex of the head starts at offset 87, so this is one of its digits. It stays a valid digit
  // and the form still holds; only the sum can refuse the text.
  flipped[120] = flipped[120] == 'a' ? 'b' : 'a';  // a byte of the head, under the sum
  std::string older = good;
  // Offset 12 is the digit in "TORVIN mark 3", so the reading fails at its first word, before the
  // sum is looked at.
  older[12] = '2';
  for (const std::string& bad :
       {std::string(), std::string("2049 77 10\n"), good.substr(0, good.size() - 1), good + "x", flipped, older})
    EXPECT_FALSE(AppendMark::parse(bad)) << bad;

  struct Senseless {
    const char* name;
    void (*damage)(AppendMark&);
  };
  // Each case breaks one rule of a mark that is otherwise good, with start 4, end 92 and bound
  // 4096. A bound of 91, for example, lies one byte before the end.
  const Senseless cases[] = {
      {"no head", [](AppendMark& m) { m.head.clear(); }},
      {"bound before the head's end", [](AppendMark& m) { m.bound = m.start + 10; }},
      {"end before the head's end", [](AppendMark& m) { m.end = m.start + 10; }},
      {"end past the bound", [](AppendMark& m) { m.bound = m.end - 1; }},
      {"tail shorter than the answer allows", [](AppendMark& m) { m.tail.erase(0, 1); }},
      {"head shorter than the answer allows", [](AppendMark& m) { m.head.pop_back(); }},
      {"tail without an end", [](AppendMark& m) { m.end = 0; }},
  };
  for (const Senseless& c : cases) {
    AppendMark mark = mark_of(kAnswer, 4096, true);
    c.damage(mark);
    // text() computes the sum over the damaged fields, so form and sum are right and the refusal
    // comes from the checks on what makes sense.
    EXPECT_FALSE(AppendMark::parse(mark.text())) << c.name;
  }
}

// What the next run decides on an import file of given bytes, for the mark
// of a run that appended, or was appending, kAnswer after kOld.
struct DecisionCase {
  const char* name;
  AppendMark mark;
  std::string file;
  Recovery recovery;
  // The inode that mark_of records, so a case is about the same file unless it gives another
  // number.
  uint64_t inode = 77;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of the raw bytes of the struct. It must stay in the namespace of DecisionCase.
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

class DecideRecovery : public testing::TestWithParam<DecisionCase> {};

TEST_P(DecideRecovery, TakesBackOnlyTheDeadRunsLastBytes) {
  const DecisionCase& c = GetParam();
  const ImportState state{true, c.inode, static_cast<int64_t>(c.file.size())};
  // Holds decide_recovery to its promise to ask only for bytes inside the file; substr alone would
  // quietly shorten a read past the end.
  auto read_at = [&](int64_t offset, size_t count) {
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset + static_cast<int64_t>(count), static_cast<int64_t>(c.file.size())) << "a read past the end";
    return c.file.substr(static_cast<size_t>(offset), count);
  };
  // Compared as words, so that a failure shows "taken-back" or "other-bytes" rather than the bytes
  // of an enum value.
  EXPECT_EQ(recovery_word(decide_recovery(c.mark, state, read_at)), recovery_word(c.recovery));
}

const int64_t kWide = 1 << 20;
const AppendMark kOpen = mark_of(kAnswer, kWide, false);  // the end not yet known
const AppendMark kDone = mark_of(kAnswer, kWide, true);   // complete: exact end, bound there
// Here the bound is the exact end, 92, so a file of 93 bytes is already past it. In kDone the
// bound stays at kWide, and a file that misses the named end goes on to the check for a message
// end.
const AppendMark kTight = [] {
  AppendMark m = mark_of(kAnswer, 0, true);
  m.bound = m.end;
  return m;
}();
const AppendMark kForeign = [] {
  AppendMark m = kOpen;
  m.foreign = true;
  return m;
}();

// The cases follow the order of the checks in decide_recovery, where the first that applies wins.
// For the named end with other last bytes, 64 + 19 + 5 = 88 bytes follow kOld, so the size matches
// the end at 92 and only the tail differs; "\n/EX\n" then makes it a whole message. The names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecideRecovery,
    testing::Values(
        DecisionCase{"whole_answer_at_its_exact_end", kTight, kOld + kAnswer, Recovery::kTakeBack},
        DecisionCase{"half_a_line", kOpen, kOld + kHead + "   12 B", Recovery::kTakeBack},
        DecisionCase{"half_of_its_head", kOpen, kOld + "#\nSP Q1", Recovery::kTakeBack},
        // A listing line whose title ends in "/EX" is no message end.
        DecisionCase{"after_a_title_ending_like_the_end", kOpen, kOld + kHead + kLine, Recovery::kTakeBack},
        DecisionCase{"whole_message_where_no_end_is_named", kOpen, kOld + kAnswer, Recovery::kWholeMessage},
        DecisionCase{"crlf_message_where_no_end_is_named", kOpen, kOld + kAnswer.substr(0, 64) + "\r\nHi\r\n/EX\r\n",
                     Recovery::kWholeMessage},
        DecisionCase{"end_line_without_its_newline", kOpen, kOld + kAnswer.substr(0, 64) + "\nHi\n/EX",
                     Recovery::kTakeBack},
        DecisionCase{"whole_message_short_of_the_named_end", kDone, kOld + kAnswer.substr(0, 64) + "\n/EX\n",
                     Recovery::kWholeMessage},
        DecisionCase{"named_end_with_other_last_bytes_ending_like_a_message", kTight,
                     kOld + kAnswer.substr(0, 64) + std::string(kAnswer.size() - 69, 'x') + "\n/EX\n",
                     Recovery::kWholeMessage},
        DecisionCase{"named_end_with_other_last_bytes_and_no_message_end", kTight, kOld + kHead + kLine + "/EY\n",
                     Recovery::kTakeBack},
        // Another program appended after the complete answer: past the bound.
        DecisionCase{"bytes_after_the_end", kTight, kOld + kAnswer + "SP Q2XYZ\nHal", Recovery::kAppendedAfter},
        DecisionCase{"whole_message_after_the_end", kTight, kOld + kAnswer + kOther, Recovery::kAppendedAfter},
        DecisionCase{"crlf_message_after_the_end", kTight, kOld + kAnswer + "SP Q2XYZ\r\nHi\r\n/EX\r\n",
                     Recovery::kAppendedAfter},
        DecisionCase{"past_a_wide_bound", mark_of(kAnswer, 30, false), kOld + kHead + kLine, Recovery::kAppendedAfter},
        DecisionCase{"foreign_bytes_recorded", kForeign, kOld + kHead + "   12 B", Recovery::kInterleaved},
        DecisionCase{"other_bytes_at_the_start", kOpen, kOld + "#\nSP Q9ZZZ < TORVIN\n", Recovery::kOtherBytes},
        DecisionCase{"nothing_written", kOpen, kOld, Recovery::kNothingLeft},
        DecisionCase{"emptied", kOpen, "", Recovery::kNothingLeft},
        DecisionCase{"another_file", kOpen, kOld + kHead, Recovery::kNothingLeft, 78}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(DecideRecovery, LeavesAnImportFileThatIsNoLongerAPlainFile) {
  // Inode and size would pass, so only the false `regular` can give kNothingLeft, and it must do
  // so before a byte is read.
  const ImportState pipe{false, 77, 1000};
  auto unread = [](int64_t, size_t) -> std::string {
    ADD_FAILURE() << "a pipe is read";
    return {};
  };
  EXPECT_EQ(decide_recovery(kOpen, pipe, unread), Recovery::kNothingLeft);
}

// The bound before a write: twice the answer's need in whole buffers from
// its start, never below the bound on the disk.
struct BoundCase {
  const char* name;
  int64_t start;
  int64_t needed;
  int64_t on_disk;
  int64_t bound;
};

// `needed` is an offset in the file, not a length. For the third buffer, 2540 - 40 = 2500 bytes
// round up to 3 buffers, and twice that from the start gives 40 + 6000. Within the bound on the
// disk, the formula gives only 4040, so 8040 stays.
TEST(GrownBound, IsTwiceTheNeedInWholeBuffersAndNeverShrinks) {
  constexpr int64_t kBuffer = 1000;
  const BoundCase cases[] = {
      {"a first write of one byte", 40, 41, 0, 40 + 2000},
      {"a first write of a whole buffer", 40, 1040, 0, 40 + 2000},
      {"one byte past a buffer", 40, 1041, 2040, 40 + 4000},
      {"the third buffer", 40, 2540, 2040, 40 + 6000},
      {"within the bound on the disk", 40, 1500, 8040, 8040},
      {"after bytes before the first write moved the start", 300, 301, 2040, 2300},
  };
  for (const BoundCase& c : cases) EXPECT_EQ(grown_bound(c.start, c.needed, c.on_disk, kBuffer), c.bound) << c.name;
  static_assert(grown_bound(0, 1, 0, 4) == 8);
}

}  // namespace
}  // namespace torvin
