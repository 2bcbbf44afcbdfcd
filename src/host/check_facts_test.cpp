/*
 * Pins the wording and verdicts of the functions that turn facts about a host's files into
 * sentences. Plain values go in, such as path strings, message lists, byte counts and mode bits,
 * so the tests touch no real host folder. Sentences are compared whole, so a word changed in a
 * tested function must be changed here too. Where a function has many outcomes, a table pairs
 * inputs with expected text and one loop checks the rows.
 */
#include "host/check_facts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

// Messages are written with designated initializers: the fields left out
// keep their defaults, which is the point.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace torvin::host {
namespace {

// Sets the number alone and keeps the order given, repeats and falls included: numbered({1, 2, 2,
// 1}) makes four records.
std::vector<Message> numbered(std::initializer_list<int32_t> numbers) {
  std::vector<Message> messages;
  for (const int32_t n : numbers) messages.push_back(Message{.number = n});
  return messages;
}

TEST(InitSrvFacts, NamesBothPathsOrQuotesTheServerWithoutAnImportFile) {
  EXPECT_EQ(init_srv_facts({"./dirmes.sys", "import.txt"}).text,
            "data line 5 names the folder of dirmes.sys \"./\", data line 14 the import file \"import.txt\"");
  EXPECT_EQ(init_srv_facts({"dirmes.sys", "/var/bbs/in"}).text,
            "data line 5 names the folder of dirmes.sys (empty: the host folder), data line 14 the import file "
            "\"/var/bbs/in\"");
  const Finding none = init_srv_facts({"./dirmes.sys", ""});
  EXPECT_EQ(none.verdict, Verdict::fail);
  EXPECT_EQ(none.text,
            "no import file on data line 14: torvin fails with \"Error reading init.srv: no import file on data line "
            "14\"; fix: name the import file on data line 14 (a line that starts with \"#\" is a comment and not "
            "counted)");
}

// Also fixes which fault wins when there are several. The last row has a shared number, a fall and
// 4 stray bytes, yet its text names the fall alone. For 1, 2, 2, 3, 3 only the first repeat is
// named; records count from 1 without the header, so it is record 3.
TEST(DirectoryFacts, FailsRecordsOutOfOrderAndWarnsOfSharedNumbersAndPartialRecords) {
  const struct {
    const char* name;
    std::vector<Message> messages;
    size_t partial;
    bool header;
    Verdict verdict;
    const char* text;
  } rows[] = {
      {"as init makes it", {}, 0, true, Verdict::ok, "no messages"},
      {"without its header record", {}, 0, false, Verdict::ok, "no header record, so no messages"},
      {"a piece of a header record",
       {},
       10,
       false,
       Verdict::warning,
       "no header record, so no messages, then 10 bytes of a partial record, which torvin skips (the host may be "
       "appending it)"},
      {"one message", numbered({7}), 0, true, Verdict::ok, "1 message, numbers 7 to 7"},
      {"in order", numbered({1, 2, 40}), 0, true, Verdict::ok, "3 messages, numbers 1 to 40"},
      {"a partial record", numbered({1, 2}), 10, true, Verdict::warning,
       "2 messages, numbers 1 to 2, then 10 bytes of a partial record, which torvin skips (the host may be "
       "appending it)"},
      {"two of one number", numbered({1, 2, 2, 3, 3}), 0, true, Verdict::warning,
       "5 messages, numbers 1 to 3, but message 2 (record 3) has the number of the record before it: a listing "
       "shows both, and a user's bookmark cannot tell them apart; fix: the BBS must give every message a number of "
       "its own"},
      {"a falling number", numbered({1, 2, 2, 1}), 4, true, Verdict::fail,
       "message 1 (record 4) comes after message 2: a listing stops at the first number below its start; fix: the "
       "records must stand in the order of their numbers"},
  };
  for (const auto& row : rows) {
    const Finding f = directory_facts(row.messages, row.partial, row.header);
    EXPECT_EQ(f.verdict, row.verdict) << row.name;
    EXPECT_EQ(f.text, row.text) << row.name;
  }
}

// The argument is a size in bytes, at 12 bytes a bookmark: 27 is 2 * 12 + 3, so two bookmarks and
// 3 bytes left over.
TEST(BookmarkFacts, CountsTheBookmarksAndWarnsOfAPartialRecord) {
  EXPECT_EQ(bookmark_facts(0).text, "0 bookmarks");
  EXPECT_EQ(bookmark_facts(12).text, "1 bookmark");
  EXPECT_EQ(bookmark_facts(12).verdict, Verdict::ok);
  const Finding partial = bookmark_facts(27);
  EXPECT_EQ(partial.verdict, Verdict::warning);
  EXPECT_EQ(partial.text,
            "2 bookmarks, then 3 bytes of a partial record, which torvin never reads and replaces with its next new "
            "bookmark");
}

// The byte count 58 shows up in the kTakeBack sentence alone. kOtherBytes and kNothingLeft share
// one sentence, because the next run does the same for both.
TEST(RecoveryWords, SayWhatTheNextRunDoesWithTheMark) {
  const struct {
    Recovery recovery;
    const char* words;
  } rows[] = {
      {Recovery::kTakeBack, "the next run takes back its 58 bytes at the end of import.txt before its own answer"},
      {Recovery::kAppendedAfter,
       "its bytes stay in import.txt: another program appended after them, and what it left of its answer stands in "
       "front of that program's bytes"},
      {Recovery::kWholeMessage,
       "its bytes stay in import.txt: the file ends in a whole message where the mark names no end (another "
       "program's, or one of the dead run's that the user may get twice)"},
      {Recovery::kInterleaved, "its bytes stay in import.txt: another program's bytes came between its writes"},
      {Recovery::kOtherBytes, "none of its bytes are in import.txt any more, and the next run only empties the mark"},
      {Recovery::kNothingLeft, "none of its bytes are in import.txt any more, and the next run only empties the mark"},
  };
  for (const auto& row : rows) EXPECT_EQ(recovery_words(row.recovery, 58, "import.txt"), row.words) << row.words;
}

// The modes carry permission bits as st_mode does, so type_words must judge by the type bits
// alone.
TEST(TypeWords, NameEachTypeOfFile) {
  EXPECT_EQ(type_words(S_IFREG | 0644), "a plain file");
  EXPECT_EQ(type_words(S_IFDIR | 0755), "a folder");
  EXPECT_EQ(type_words(S_IFIFO | 0600), "a FIFO");
  EXPECT_EQ(type_words(S_IFSOCK | 0600), "a socket");
  EXPECT_EQ(type_words(S_IFCHR | 0600), "a character device");
  EXPECT_EQ(type_words(S_IFBLK | 0600), "a block device");
}

// Verdict and padding fill eight characters, so the names line up: "ok" takes six spaces, "FAIL"
// four and "warning" one. Control characters turn into "." in name and text alike, since a raw
// newline would split one finding over two lines.
TEST(FormatCheckLine, PutsTheVerdictInAColumnAndKeepsEachLineOneLine) {
  EXPECT_EQ(format_check_line({"TORVIN", {Verdict::ok, "searchable and writable"}}),
            "ok      TORVIN: searchable and writable\n");
  EXPECT_EQ(format_check_line({"TORVIN/torvin.hlp", {Verdict::warning, "missing"}}),
            "warning TORVIN/torvin.hlp: missing\n");
  EXPECT_EQ(format_check_line({"im\nport\x7F", {Verdict::fail, "a\tb\rc"}}), "FAIL    im.port.: a.b.c\n");
}

}  // namespace
}  // namespace torvin::host
