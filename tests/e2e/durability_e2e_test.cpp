// End-to-end runs of what makes an answer durable: files that cannot be
// read are faults, not empty files; a saved filter that cannot be removed
// is not reported as deleted; and the mark by which a run that was killed
// while appending has its half answer cut back by the next run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>

#include "e2e_expect.h"
#include "filter_fixture.h"
#include "host.h"

namespace torvin::test::filter_e2e {
namespace {

const char kMark[] = "TORVIN/torvin.jnl";

// A file the run must read is a folder: it opens, and its first read fails
// with EISDIR (21). Nothing is appended and the request stays for a retry.
struct UnreadableCase {
  std::string name;
  std::string file;   // made a folder
  std::string title;  // of the request
  std::string body;   // of the request
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableFile : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableFile, IsFatalAndChangesNothing) {
  const UnreadableCase& c = GetParam();
  Host host;
  host.write_dirmes(board());
  host.write("import.txt", "earlier\n");
  host.write("TORVIN/torvin.dat", bookmark("Q1ABC", 103));
  host.write("TORVIN/torvin.hlp", "The manual.\n");
  const std::string request_bytes = request("Q1ABC", c.title, c.body);
  host.write_request(request_bytes);
  host.remove(c.file);
  host.write(c.file + "/inside", "x\n");

  const RunResult r = host.run();
  ExpectFatal(r, "Error reading " + c.file + ": #21\n");
  EXPECT_EQ(host.read("import.txt"), "earlier\n");
  if (c.file != "request.txt") {
    EXPECT_EQ(host.read("request.txt"), request_bytes);
  }
  if (c.file != "TORVIN/torvin.dat") {
    EXPECT_EQ(host.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 103));
  }
  EXPECT_FALSE(host.exists(kMark));
}

INSTANTIATE_TEST_SUITE_P(Durability, UnreadableFile,
                         testing::Values(UnreadableCase{"init_srv", "init.srv", "1", ""},
                                         UnreadableCase{"request_file", "request.txt", "1", ""},
                                         UnreadableCase{"saved_filter_loaded", "TORVIN/Q1ABC.flt", "1", ""},
                                         UnreadableCase{"saved_filter_shown", "TORVIN/Q1ABC.flt", "1",
                                                        "-----\n+ > ALL\nshow\n"},
                                         UnreadableCase{"help_text", "TORVIN/torvin.hlp", "HELP", ""},
                                         UnreadableCase{"bookmark_store", "TORVIN/torvin.dat", "0", ""}),
                         [](const auto& tp) { return tp.param.name; });

TEST(Durability, HelpTextThatIsMissingIsStillAnswered) {
  Host host;
  host.write("TORVIN/other", "");
  const RunResult r = host.ask(request("Q1ABC", "HELP"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, "SP Q1ABC\nTorVin help\nCan't open TORVIN/torvin.hlp!\n/EX\n");
}

TEST(Durability, SavedFilterThatCannotBeRemovedIsNotReportedDeleted) {
  Host host;
  host.write_dirmes(board());
  host.write("TORVIN/Q1ABC.flt/inside", "x\n");  // unlink fails with EISDIR
  const RunResult r = host.ask(ask_q1abc("-----\ndelete\n-----\n"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, filter_error("Q1ABC", "Can't delete filter in TORVIN/Q1ABC.flt: err #21\n"));
  EXPECT_TRUE(host.exists("TORVIN/Q1ABC.flt/inside"));
  EXPECT_FALSE(host.exists("request.txt"));
}

TEST(Durability, DeletingAFilterThatIsNotThereIsConfirmed) {
  Host host;
  host.write_dirmes(board());
  host.write("TORVIN/other", "");
  const RunResult r = host.ask(ask_q1abc("-----\ndelete\n-----\n"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, listing("Q1ABC", kAll) + confirmation("Q1ABC", "deleted"));
}

// The mark a run leaves while it appends: device, inode and the import
// file's length at open.
std::string mark_for(const Host& host, long long length) {
  struct stat st {};
  EXPECT_EQ(::stat(host.path("import.txt").c_str(), &st), 0);
  return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + std::to_string(length) + "\n";
}

const std::string kEarlier = "#\nSP Q7AAA < TORVIN\nTorVin reply\n   1 B ...\n/EX\n";
const std::string kHalf = "#\nSP Q9ZZZ < TORVIN\nTorVin reply\n   104 B     7 AL";

TEST(Durability, AnsweredRunLeavesNoMark) {
  Host host;
  host.write_dirmes(board());
  const RunResult r = host.ask(ask_q1abc(""));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, listing("Q1ABC", kAll));
  EXPECT_FALSE(host.exists(kMark));
}

TEST(Durability, FailedWriteIsCutBackAndLeavesNoMark) {
  Host host;
  host.write_dirmes(board());
  host.write("import.txt", kEarlier);
  host.write("TORVIN/other", "");
  const RunResult r = host.run_with_file_size_limit(kEarlier.size() + 10);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(host.read("import.txt"), kEarlier);
  EXPECT_FALSE(host.exists(kMark));
}

TEST(Durability, HalfAnswerOfAKilledRunIsCutBack) {
  Host host;
  host.write_dirmes(board());
  host.write("import.txt", kEarlier + kHalf);
  host.write(kMark, mark_for(host, static_cast<long long>(kEarlier.size())));

  const RunResult r = host.ask(ask_q1abc(""));
  ExpectAnswered(r);
  EXPECT_EQ(host.read("import.txt"), kEarlier + listing("Q1ABC", kAll));
  EXPECT_FALSE(host.exists(kMark));
}

// Without the lock a run cannot tell a dead run's mark from one of a run
// still at work: it neither cuts back nor writes over the mark, which stays
// as it was for a run that gets the lock.
TEST(Durability, RunWithoutTheLockLeavesTheMarkAlone) {
  Host host;
  host.write_dirmes(board());
  host.write("import.txt", kEarlier + kHalf);
  const std::string mark = mark_for(host, static_cast<long long>(kEarlier.size()));
  host.write(kMark, mark);
  host.write("TORVIN/torvin.lck/inside", "");  // the lock file cannot be opened

  const RunResult r = host.ask(ask_q1abc(""));
  ExpectAnswered(r);
  EXPECT_EQ(host.read("import.txt"), kEarlier + kHalf + listing("Q1ABC", kAll));
  EXPECT_EQ(host.read(kMark), mark);
}

// A mark that does not describe a half answer in this import file changes
// nothing but itself: it is removed and the run answers after the bytes.
struct StaleMarkCase {
  std::string name;
  std::string import_bytes;
  std::string mark;  // "@" stands for the true mark of length kEarlier
};

void PrintTo(const StaleMarkCase& c, std::ostream* os) { *os << c.name; }

class StaleMark : public testing::TestWithParam<StaleMarkCase> {};

TEST_P(StaleMark, IsRemovedAndTheImportFileKept) {
  const StaleMarkCase& c = GetParam();
  Host host;
  host.write_dirmes(board());
  host.write("import.txt", c.import_bytes);
  host.write(kMark, c.mark == "@" ? mark_for(host, static_cast<long long>(kEarlier.size())) : c.mark);

  const RunResult r = host.ask(ask_q1abc(""));
  ExpectAnswered(r);
  EXPECT_EQ(host.read("import.txt"), c.import_bytes + listing("Q1ABC", kAll));
  EXPECT_FALSE(host.exists(kMark));
}

INSTANTIATE_TEST_SUITE_P(Durability, StaleMark,
                         testing::Values(
                             // Whole messages were appended after the mark's length.
                             StaleMarkCase{"ends_with_a_whole_message", kEarlier + kEarlier, "@"},
                             // Nothing was appended after it, or the file was emptied since.
                             StaleMarkCase{"not_longer", kEarlier, "@"},
                             StaleMarkCase{"shorter", kHalf.substr(0, 10), "@"},
                             // Another file now has the import file's name.
                             StaleMarkCase{"other_file", kEarlier + kHalf, "1 1 0\n"},
                             StaleMarkCase{"unreadable_text", kEarlier + kHalf, "not a mark\n"},
                             StaleMarkCase{"no_newline", kEarlier + kHalf, "1 1"},
                             StaleMarkCase{"empty", kEarlier + kHalf, ""}),
                         [](const auto& tp) { return tp.param.name; });

}  // namespace
}  // namespace torvin::test::filter_e2e
