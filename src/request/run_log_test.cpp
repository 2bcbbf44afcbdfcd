/*
 * Checks a run's log line in two halves: the text made from an entry, and the append that puts a
 * text into the log file. The text is compared with a table of entries and their exact expected
 * lines, then read back by a small parser for senders built from all 256 byte values. The append
 * is tried on real files, folders and FIFOs in a temporary folder that the fixture makes the
 * current one, since the log's path is relative. After the appends through the fixture's helper,
 * errno must be what it was before.
 */
#include "request/run_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/work_folder.h"
#include "support/temp_folder.h"

namespace torvin {
namespace {

using Title = RunLogEntry::Title;
using Answer = RunLogEntry::Answer;
using std::chrono::milliseconds;

// 2026-12-24T22:58:01Z.
constexpr std::chrono::seconds kChristmasEve{1798153081};

// A listing of 12 lines for Q1ABC from 4100 on, asked in m1.txt, 3 ms long.
RunLogEntry listing_entry() {
  RunLogEntry entry;
  // The seconds convert to the clock's finer unit without loss, so the base entry stands exactly
  // on a full second. The status is left at its default of 0, which is why the expected lines say
  // status=0 unless a case sets another.
  entry.started = std::chrono::system_clock::time_point(kChristmasEve);
  entry.request = "m1.txt";
  entry.sender = "Q1ABC";
  entry.title = Title::kNumber;
  entry.number = 4100;
  entry.answer = Answer::kListing;
  entry.lines = 12;
  entry.duration = milliseconds(3);
  return entry;
}

// Calls `change` on a fresh copy of the base entry and returns the result, so that a case names
// only what differs and no case can affect another. Fields that a case leaves alone keep the
// listing's values, even where its answer is no listing.
template <typename Change>
RunLogEntry listing_with(Change change) {
  RunLogEntry entry = listing_entry();
  change(entry);
  return entry;
}

// One row of the table: `name` is printed when the comparison fails, and `line` is the whole
// expected text with its closing newline.
struct LineCase {
  const char* name;
  RunLogEntry entry;
  std::string line;
};

// The table is built at the first call and kept until the program ends, so the returned reference
// stays valid. Neighbouring cases often differ in one field, which shows what makes a part of the
// line appear or vanish. A new field in the format, or another order, has to be carried into the
// lines here by hand.
const std::vector<LineCase>& line_cases() {
  static const std::vector<LineCase> cases = {
      {"listing", listing_entry(),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=4100 answer=listing lines=12 status=0 ms=3\n"},
      {"listing saved", listing_with([](RunLogEntry& e) { e.saved = true; }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=4100 answer=listing lines=12 saved=yes status=0 "
       "ms=3\n"},
      {"empty listing with every filter action, in their order", listing_with([](RunLogEntry& e) {
         // The flags are set in the reverse of the order in which they are expected, so the order
         // must come from the formatter. A listing of no lines still gets lines=0, because the
         // answer and not the count decides whether that field stands.
         e.lines = 0;
         e.shown = true;
         e.deleted = true;
         e.saved = true;
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=4100 answer=listing lines=0 saved=yes deleted=yes "
       "shown=yes "
       "status=0 ms=3\n"},
      {"bookmark start", listing_with([](RunLogEntry& e) {
         // start= needs both the title number 0 and a known start; the next case keeps the number
         // 4100 with the same start and expects no such field.
         e.number = 0;
         e.start = 4100;
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=0 start=4100 answer=listing lines=12 status=0 "
       "ms=3\n"},
      {"a start is only the bookmark's", listing_with([](RunLogEntry& e) { e.start = 4100; }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=4100 answer=listing lines=12 status=0 ms=3\n"},
      {"filter error after the bookmark", listing_with([](RunLogEntry& e) {
         // `lines` is still 12 from the base entry, but it is not written because the answer is no
         // listing. The newline that ends the filter error is dropped rather than turned into a
         // dot.
         e.number = 0;
         e.start = 4100;
         e.answer = Answer::kFilterError;
         e.filter_error = "Invalid command: shows\n";
         e.duration = milliseconds(1);
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=0 start=4100 answer=filter-error "
       "filter=\"Invalid command: shows\" status=0 ms=1\n"},
      {"long filter error, whole", listing_with([](RunLogEntry& e) {
         // The 200 letters must all arrive: the formatter puts no limit on the length of a value.
         e.answer = Answer::kFilterError;
         e.filter_error = "Invalid cmd in filter #3, field #2: " + std::string(200, 'X') + "\n";
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=4100 answer=filter-error "
       "filter=\"Invalid cmd in filter #3, field #2: " +
           std::string(200, 'X') + "\" status=0 ms=3\n"},
      {"filter error with quotes, backslashes and control bytes", listing_with([](RunLogEntry& e) {
         // The bytes 0x0D, 0x7F and 0x01 become three dots, while the quotes and the backslash
         // stay and get a backslash in front. The last newline is removed first, so it adds no
         // fourth dot.
         e.answer = Answer::kFilterError;
         e.filter_error = "Invalid command: \"a\\b\"\r\x7f\x01\n";
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=4100 answer=filter-error "
       "filter=\"Invalid command: \\\"a\\\\b\\\"...\" status=0 ms=3\n"},
      {"fatal error before the answer", listing_with([](RunLogEntry& e) {
         e.number = 1;
         e.answer = Answer::kNone;
         e.status = 1;
         e.error_line = "Error opening ./dirmes.sys: #2\n";
         e.duration = milliseconds(0);
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=1 answer=none status=1 "
       "error=\"Error opening ./dirmes.sys: #2\" ms=0\n"},
      {"fatal error while the bookmark was loaded", listing_with([](RunLogEntry& e) {
         // The title number is 0 but `start` was never set, so the line has title=0 and no start=.
         e.number = 0;
         e.answer = Answer::kNone;
         e.status = 1;
         e.error_line = "Error opening TORVIN/torvin.dat: #13\n";
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=0 answer=none status=1 "
       "error=\"Error opening TORVIN/torvin.dat: #13\" ms=3\n"},
      {"error line with a tab, control bytes and only its last newline left out", listing_with([](RunLogEntry& e) {
         // The length is given because the text holds a zero byte, at which a plain C string would
         // end. It counts 29 bytes with both newlines: the last is dropped, and the one before it
         // becomes the dot after "#2".
         e.answer = Answer::kNone;
         e.status = 1;
         e.error_line = std::string("Error opening a\tb\x1b[2J\0x: #2\n\n", 29);
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=4100 answer=none status=1 "
       "error=\"Error opening a.b.[2J.x: #2.\" ms=3\n"},
      {"an unquoted error, as it is", listing_with([](RunLogEntry& e) {
         // Without a blank, "=", quote or backslash the value needs no quotes, though the other
         // error lines in the table have them.
         e.answer = Answer::kNone;
         e.status = 1;
         e.error_line = "Out-of-memory.\n";
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=4100 answer=none status=1 error=Out-of-memory. "
       "ms=3\n"},
      {"no sender yet: the request file could not be read", listing_with([](RunLogEntry& e) {
         // An empty sender is written as "" so that its field still has a visible value. With the
         // title not read, the number is ignored and the word is "none".
         e.sender.clear();
         e.title = Title::kNotRead;
         e.number = 0;
         e.answer = Answer::kNone;
         e.status = 1;
         e.error_line = "Error opening m1.txt: #2\n";
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=\"\" title=none answer=none status=1 error=\"Error opening "
       "m1.txt: #2\" "
       "ms=3\n"},
      {"an answered request file that could not be deleted", listing_with([](RunLogEntry& e) {
         // The path and the error number are joined by ": #" before quoting, so the blank in
         // between puts this value in quotes whatever the path is.
         e.shown = true;
         e.undeleted = "requests/m1.txt";
         e.undeleted_error = 13;
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=4100 answer=listing lines=12 shown=yes "
       "undeleted=\"requests/m1.txt: #13\" status=0 ms=3\n"},
      {"bytes of another program between the answer's writes, in the order of the fields",
       listing_with([](RunLogEntry& e) {
         e.shown = true;
         e.interleaved = true;
         e.undeleted = "m1.txt";
         e.undeleted_error = 13;
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=4100 answer=listing lines=12 shown=yes "
       "interleaved=yes "
       "undeleted=\"m1.txt: #13\" status=0 ms=3\n"},
      {"an undeleted request file whose name holds a control byte", listing_with([](RunLogEntry& e) {
         // The newline in the name becomes a dot, without which the entry would spread over two
         // lines.
         e.undeleted = "m\n1.txt";
         e.undeleted_error = 30;
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=4100 answer=listing lines=12 undeleted=\"m.1.txt: "
       "#30\" "
       "status=0 ms=3\n"},
      {"HELP", listing_with([](RunLogEntry& e) {
         // The kind of title decides the word and the number is not looked at: -2 gives "help"
         // here, but "-2" in the next case, where the kind is a number. The two cases with -1
         // below make the same distinction for an unrecognised title.
         e.title = Title::kHelp;
         e.number = -2;
         e.answer = Answer::kHelp;
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=help answer=help status=0 ms=3\n"},
      {"the number -2, which also deleted the filter", listing_with([](RunLogEntry& e) {
         e.number = -2;
         e.answer = Answer::kHelp;
         e.deleted = true;
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=-2 answer=help deleted=yes status=0 ms=3\n"},
      {"unrecognised title", listing_with([](RunLogEntry& e) {
         e.title = Title::kUnrecognised;
         e.number = -1;
         e.answer = Answer::kRequestError;
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=unrecognised answer=request-error status=0 ms=3\n"},
      {"the number -1", listing_with([](RunLogEntry& e) {
         e.number = -1;
         e.answer = Answer::kRequestError;
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=-1 answer=request-error status=0 ms=3\n"},
      {"sender with control bytes; high bytes stand",
       listing_with([](RunLogEntry& e) { e.sender = std::string("Q1\r\nA\0\x7f\xe4\x1f", 9); }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1..A..\xe4. title=4100 answer=listing lines=12 status=0 "
       "ms=3\n"},
      {"sender with a blank", listing_with([](RunLogEntry& e) { e.sender = "Q1 ABC"; }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=\"Q1 ABC\" title=4100 answer=listing lines=12 status=0 ms=3\n"},
      {"sender that looks like a field", listing_with([](RunLogEntry& e) { e.sender = "status=1"; }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=\"status=1\" title=4100 answer=listing lines=12 status=0 "
       "ms=3\n"},
      {"sender with quotes and backslashes", listing_with([](RunLogEntry& e) { e.sender = "\"Q\\1\""; }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=\"\\\"Q\\\\1\\\"\" title=4100 answer=listing lines=12 status=0 "
       "ms=3\n"},
      {"sender of one quote", listing_with([](RunLogEntry& e) { e.sender = "\""; }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=\"\\\"\" title=4100 answer=listing lines=12 status=0 ms=3\n"},
      {"sender of one backslash", listing_with([](RunLogEntry& e) { e.sender = "\\"; }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=\"\\\\\" title=4100 answer=listing lines=12 status=0 ms=3\n"},
      {"a tab is a control byte, not a blank", listing_with([](RunLogEntry& e) { e.sender = "Q1\tABC"; }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1.ABC title=4100 answer=listing lines=12 status=0 ms=3\n"},
      {"the second is not rounded up; a long run", listing_with([](RunLogEntry& e) {
         // 22:58:01.999 must still read 22:58:01. The case after it needs rounding towards the
         // past, not towards zero: 1 ms before 1970 is 23:59:59 of the day before, whereas cutting
         // off the fraction would give 00:00:00 of 1970.
         e.started += milliseconds(999);
         e.duration = milliseconds(61234);
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=4100 answer=listing lines=12 status=0 ms=61234\n"},
      {"a clock before 1970",
       listing_with([](RunLogEntry& e) { e.started = std::chrono::system_clock::time_point(milliseconds(-1)); }),
       "time=1969-12-31T23:59:59Z request=m1.txt sender=Q1ABC title=4100 answer=listing lines=12 status=0 ms=3\n"},
      {"a request path with a blank, a quote and a control byte",
       listing_with([](RunLogEntry& e) { e.request = "../in box/\"m\n1\".txt"; }),
       "time=2026-12-24T22:58:01Z request=\"../in box/\\\"m.1\\\".txt\" sender=Q1ABC title=4100 answer=listing "
       "lines=12 status=0 ms=3\n"},
      {"a request path that looks like a field", listing_with([](RunLogEntry& e) { e.request = "sender=Q9X"; }),
       "time=2026-12-24T22:58:01Z request=\"sender=Q9X\" sender=Q1ABC title=4100 answer=listing lines=12 status=0 "
       "ms=3\n"},
      {"an empty request path", listing_with([](RunLogEntry& e) { e.request.clear(); }),
       "time=2026-12-24T22:58:01Z request=\"\" sender=Q1ABC title=4100 answer=listing lines=12 status=0 ms=3\n"},
      {"the extreme numbers", listing_with([](RunLogEntry& e) {
         // The lowest 32-bit number has no positive counterpart in its type, so it would show up a
         // conversion that negates the value first.
         e.number = INT32_MIN;
         e.lines = 32767;
       }),
       "time=2026-12-24T22:58:01Z request=m1.txt sender=Q1ABC title=-2147483648 answer=listing lines=32767 status=0 "
       "ms=3\n"},
  };
  return cases;
}

// EXPECT_EQ lets the loop go on after a mismatch, so one run names all the cases that fail.
TEST(FormatRunLogLine, GivesEachEntryItsLine) {
  for (const LineCase& c : line_cases()) {
    EXPECT_EQ(format_run_log_line(c.entry), c.line) << c.name;
  }
}

// Reads one value of a line back as a reader of the log would: quoted with
// \" and \\, or up to the next blank.
std::string read_value(const std::string& line, const std::string& key) {
  // The blank before the key keeps it from matching the tail of a longer key, and leaves out
  // time=, which starts the line. The first match counts, so no earlier value may hold a blank,
  // the key and "=" in a row.
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "<missing>";
  size_t i = at + key.size() + 2;
  // After the last field no blank follows; the length is then larger than what is left and substr
  // stops at the line's end. The value of ms= therefore comes back with its newline, as "3\n".
  if (line[i] != '"') return line.substr(i, line.find(' ', i) - i);
  std::string value;
  for (++i; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\') ++i;
    value += line[i];
  }
  return value;
}

TEST(FormatRunLogLine, KeepsEverySenderAndRequestPathToOneLineAndReadsBack) {
  // Every byte, alone and between letters, then in pairs with the bytes
  // that quoting treats specially.
  std::vector<std::string> senders;
  // The counter is an int because a char could not reach 256. Each byte gives 7 senders: alone,
  // between letters and before each of 5 special bytes, 1792 in all.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    senders.emplace_back(1, c);
    senders.push_back(std::string("Q1") + c + "AB");
    for (const char special : std::string(" =\"\\\n")) senders.push_back(std::string(1, c) + special);
  }
  for (const std::string& sender : senders) {
    RunLogEntry entry = listing_entry();
    entry.request = sender;
    entry.sender = sender;
    // The added newline is the one the formatter drops, so a sender that itself ends in a newline
    // must still show that one as a dot.
    entry.error_line = sender + "\n";
    const std::string line = format_run_log_line(entry);
    SCOPED_TRACE(line);
    // The first newline found must be the last byte, which proves that there is exactly one.
    ASSERT_EQ(line.find('\n'), line.size() - 1);
    for (const char c : line.substr(0, line.size() - 1)) {
      // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20
      // without the cast.
      ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
    }
    std::string shown = sender;
    for (char& c : shown) c = (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '.' : c;
    EXPECT_EQ(read_value(line, "request"), shown);
    EXPECT_EQ(read_value(line, "sender"), shown);
    EXPECT_EQ(read_value(line, "error"), shown);
    // The fields after the sender are found where they belong.
    EXPECT_EQ(read_value(line, "ms"), "3\n");
  }
}

// Each test runs in a fresh empty folder, as a host folder.
class AppendRunLog : public ::testing::Test {
 protected:
  // Notes the old folder before changing into the new one, since TearDown has to return there.
  // mkdtemp writes the final name over the X's in `templ`, which is why the path is copied only
  // afterwards.
  void SetUp() override {
    std::string templ = test::temp_root() + "/torvin-run-log-XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    old_cwd_ = cwd;
    // getcwd was given no buffer and allocated one itself, which the caller has to free.
    std::free(cwd);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    // A folder's path sorts before the paths below it.
    const std::set<std::string> left = files();
    // Going backwards removes what a folder holds before the folder itself, as std::remove takes
    // only empty folders: the log first, then the work folder.
    for (auto path = left.rbegin(); path != left.rend(); ++path) EXPECT_EQ(std::remove(path->c_str()), 0) << *path;
    // Going back first leaves the folder before it is removed, and resolves `dir_` from the same
    // place where it was created. rmdir succeeds only if nothing was left behind.
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    EXPECT_EQ(rmdir(dir_.c_str()), 0);
  }

  // Every path below the folder, sorted.
  static std::set<std::string> files(const std::string& under = ".") {
    std::set<std::string> found;
    DIR* d = opendir(under.c_str());
    // opendir also fails on a path that is no folder, so the empty set ends the recursion at files
    // and FIFOs.
    if (d == nullptr) return found;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // Following these two entries would make the recursion run in circles or leave the folder.
      if (name == "." || name == "..") continue;
      // Paths directly below the start get no "./", so they compare equal to kWorkDir and
      // kLogPath.
      std::string path = under == "." ? std::string() : under + "/";
      path += name;
      found.insert(path);
      for (const std::string& below : files(path)) found.insert(below);
    }
    closedir(d);
    return found;
  }

  static std::string contents(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Calls append_run_log with errno set to a mark, and checks that the
  // mark is still there afterwards.
  static void append_keeping_errno(const std::string& line) {
    // EDOM belongs to mathematical functions, so an errno left behind by a failed open or write
    // would not be mistaken for it.
    errno = EDOM;
    append_run_log(line);
    EXPECT_EQ(errno, EDOM);
  }

 private:
  std::string dir_;
  std::string old_cwd_;
};

TEST_F(AppendRunLog, WithoutTheFolderCreatesNothing) {
  append_keeping_errno("time=x status=0\n");
  EXPECT_EQ(files(), std::set<std::string>{});
}

TEST_F(AppendRunLog, WithoutTheFileCreatesNothing) {
  ASSERT_EQ(mkdir(kWorkDir, 0777), 0);
  append_keeping_errno("time=x status=0\n");
  EXPECT_EQ(files(), std::set<std::string>{kWorkDir});
}

TEST_F(AppendRunLog, AppendsOneLinePerCall) {
  ASSERT_EQ(mkdir(kWorkDir, 0777), 0);
  // The temporary stream closes at the end of this statement, so the earlier line is in the file
  // before the append starts.
  std::ofstream(kLogPath) << "earlier line\n";
  append_keeping_errno("first\n");
  EXPECT_EQ(contents(kLogPath), "earlier line\nfirst\n");
  const std::string long_line = std::string(3000, 'x') + "\n";
  append_keeping_errno(long_line);
  append_keeping_errno("third\n");
  EXPECT_EQ(contents(kLogPath), "earlier line\nfirst\n" + long_line + "third\n");
  EXPECT_EQ(files(), (std::set<std::string>{kWorkDir, kLogPath}));
}

TEST_F(AppendRunLog, AppendsToAnEmptyFile) {
  ASSERT_EQ(mkdir(kWorkDir, 0777), 0);
  { const std::ofstream empty(kLogPath); }
  append_keeping_errno("only\n");
  EXPECT_EQ(contents(kLogPath), "only\n");
}

// Opening a folder for writing fails, and the append must then give up quietly and leave the
// folder as it is.
TEST_F(AppendRunLog, AFolderInItsPlaceChangesNothing) {
  ASSERT_EQ(mkdir(kWorkDir, 0777), 0);
  ASSERT_EQ(mkdir(kLogPath, 0777), 0);
  append_keeping_errno("line\n");
  EXPECT_EQ(files(), (std::set<std::string>{kWorkDir, kLogPath}));
}

TEST_F(AppendRunLog, PassesByAFifoWithoutReader) {
  ASSERT_EQ(mkdir(kWorkDir, 0777), 0);
  ASSERT_EQ(mkfifo(kLogPath, 0666), 0);
  // An open that waited for a reader would wait for ever: the alarm ends
  // the test instead.
  alarm(60);
  append_keeping_errno("line\n");
  // Cancels the pending alarm, which would otherwise end the process during a later test.
  alarm(0);
  EXPECT_EQ(files(), (std::set<std::string>{kWorkDir, kLogPath}));
}

TEST_F(AppendRunLog, WritesTheLineToAFifoWithReader) {
  ASSERT_EQ(mkdir(kWorkDir, 0777), 0);
  ASSERT_EQ(mkfifo(kLogPath, 0666), 0);
  // The reader has to be there before the append, whose open would fail without one. O_NONBLOCK
  // keeps this open from waiting for a writer in turn.
  const int reader = open(kLogPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  append_keeping_errno("one line\n");
  char got[64] = {};
  // The writer has already closed its end, but the bytes stay in the FIFO while the reader holds
  // it open. The 9 bytes are the 8 of "one line" and the newline.
  const ssize_t n = read(reader, got, sizeof got);
  close(reader);
  ASSERT_EQ(n, 9);
  EXPECT_EQ(std::string(got, 9), "one line\n");
}

}  // namespace
}  // namespace torvin
