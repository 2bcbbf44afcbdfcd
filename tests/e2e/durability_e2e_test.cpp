// End-to-end runs of what makes an answer durable: files that cannot be
// read are faults, not empty files; a saved filter that cannot be removed
// is not reported as deleted; and the mark by which a run that was killed
// while appending has its half answer cut back by the next run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>

#include "e2e_expect.h"
#include "filter_fixture.h"
#include "host.h"
#include "messages.h"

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
  // The bookmark store is opened for writing too, which a folder refuses.
  ExpectFatal(r, (c.file == "TORVIN/torvin.dat" ? "Error opening " : "Error reading ") + c.file + ": #21\n");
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

const std::string kEarlier = "#\nSP Q7AAA < TORVIN\nTorVin reply\n   1 B ...\n/EX\n";
// Another program's message, appended to the import file or standing in it.
const std::string kOther = "SP Q3OTH @ Q9BBS < QSLSRV\nQSL list\n" + std::string(200, 'q') + "\n/EX\n";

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

// A listing long enough that its answer takes several writes of the import
// file's buffer, each titled `title`.
std::vector<Msg> long_board(const std::string& title) {
  std::vector<Msg> messages;
  for (int i = 1; i <= 8000; ++i) messages.push_back(Bulletin(i, 100, title));
  return messages;
}

// Where the first write of `answer` ends: the import file's buffer holds
// 256 KiB, and a listing line goes in only while there is room for the
// longest one (160 bytes), so the write ends with the first line that
// reaches past that mark.
size_t first_write(const std::string& answer) {
  constexpr size_t kBuffer = size_t{256} * 1024;
  constexpr size_t kRoom = 160;
  for (size_t at = answer.find('\n'); at != std::string::npos; at = answer.find('\n', at + 1))
    if (at + 1 > kBuffer - kRoom) return at + 1;
  return answer.size();
}

// A host whose run of the long listing was killed when the import file
// reached `limit` bytes, the import file holding kEarlier before it.
struct KilledRun {
  Host host;
  std::string answer;  // what the run appends in full
  std::string left;    // the part of it that the killed run left

  KilledRun(const std::string& title, size_t limit_after_earlier) {
    host.write_dirmes(long_board(title));
    host.write("import.txt", kEarlier);
    answer = host.ask(ask_q1abc("")).appended;
    host.write("import.txt", kEarlier);
    host.write_request(ask_q1abc(""));
    const RunResult killed = host.run_killed_at_file_size(kEarlier.size() + limit_after_earlier);
    EXPECT_EQ(killed.signal, SIGXFSZ);
    left = host.read("import.txt").value_or("").substr(kEarlier.size());
    EXPECT_TRUE(host.exists(kMark));
    EXPECT_TRUE(host.exists("request.txt"));
  }
};

// Every listing line ends in "/EX" here, and the run is killed just after
// its first write: what it left ends like a whole message, but it is the
// dead run's, and the next run takes it back.
TEST(KilledRun, AnswerCutAfterALineThatLooksLikeTheEndIsTakenBack) {
  const KilledRun probe("/EX", 0);  // killed before its first byte: for its answer
  const size_t first = first_write(probe.answer);
  KilledRun k("/EX", first);
  ASSERT_EQ(k.left, k.answer.substr(0, first));
  ASSERT_TRUE(k.left.ends_with("/EX\n"));

  const RunResult r = k.host.run();
  ExpectAnswered(r);
  EXPECT_EQ(k.host.read("import.txt"), kEarlier + k.answer);
  EXPECT_FALSE(k.host.exists(kMark));
  EXPECT_FALSE(k.host.exists("request.txt"));
}

// Killed in the middle of its second write.
TEST(KilledRun, AnswerCutInTheMiddleOfAWriteIsTakenBack) {
  KilledRun k("Weather report", 300000);
  ASSERT_EQ(k.left, k.answer.substr(0, 300000));
  const RunResult r = k.host.run();
  ExpectAnswered(r);
  EXPECT_EQ(k.host.read("import.txt"), kEarlier + k.answer);
  EXPECT_FALSE(k.host.exists(kMark));
}

// What another program did to the import file between the killed run and
// the next one, and the import file the next run leaves: the dead run's
// bytes are taken back only while they are the file's last bytes; anybody
// else's bytes stay, even when that leaves the dead run's half answer. The
// dead run stopped in the middle of a line, so a half answer that stays
// leaves a malformed import file: whatever comes next is glued to its half
// line. That is the one thing a run may do, since it must not cut bytes it
// cannot prove to be the dead run's; the cases that end so say it.
struct BetweenCase {
  std::string name;
  std::function<void(const Host&, const std::string& left)> meddle;
  std::function<std::string(const std::string& left)> kept;  // before the next run's answer
};

void PrintTo(const BetweenCase& c, std::ostream* os) { *os << c.name; }

class AfterAKilledRun : public testing::TestWithParam<BetweenCase> {};

TEST_P(AfterAKilledRun, OnlyTheDeadRunsLastBytesAreTakenBack) {
  const BetweenCase& c = GetParam();
  KilledRun k("Weather report", 300000);
  ASSERT_FALSE(k.left.ends_with("\n"));  // it stopped in the middle of a line
  c.meddle(k.host, k.left);
  const RunResult r = k.host.run();
  ExpectAnswered(r);
  EXPECT_EQ(k.host.read("import.txt"), c.kept(k.left) + k.answer);
  EXPECT_FALSE(k.host.exists(kMark));
}

// Writes `bytes` over the import file in place: the same inode, other bytes.
void rewrite_in_place(const Host& host, const std::string& bytes) {
  const int fd = ::open(host.path("import.txt").c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Durability, AfterAKilledRun,
    testing::Values(
        BetweenCase{"nothing", [](const Host&, const std::string&) {}, [](const std::string&) { return kEarlier; }},
        BetweenCase{"emptied", [](const Host& h, const std::string&) { rewrite_in_place(h, ""); },
                    [](const std::string&) { return std::string(); }},
        BetweenCase{"removed", [](const Host& h, const std::string&) { h.remove("import.txt"); },
                    [](const std::string&) { return std::string(); }},
        // The same inode, now holding another program's messages, longer
        // than the dead run's start.
        BetweenCase{"same_inode_other_bytes",
                    [](const Host& h, const std::string&) { rewrite_in_place(h, kOther + kOther); },
                    [](const std::string&) { return kOther + kOther; }},
        BetweenCase{"same_inode_same_length",
                    [](const Host& h, const std::string& left) {
                      rewrite_in_place(h, std::string(kEarlier.size() + left.size() - kOther.size(), '#') + kOther);
                    },
                    [](const std::string& left) {
                      return std::string(kEarlier.size() + left.size() - kOther.size(), '#') + kOther;
                    }},
        BetweenCase{"replaced_by_a_new_file_keeps_the_half_line_and_the_answer_is_glued_to_it",
                    [](const Host& h, const std::string& left) {
                      h.write("import.new", kEarlier + left);
                      ASSERT_EQ(::rename(h.path("import.new").c_str(), h.path("import.txt").c_str()), 0);
                    },
                    [](const std::string& left) { return kEarlier + left; }},
        BetweenCase{"appended_to_keeps_the_half_line_and_the_other_message_is_glued_to_it",
                    [](const Host& h, const std::string& left) { h.write("import.txt", kEarlier + left + kOther); },
                    [](const std::string& left) { return kEarlier + left + kOther; }}),
    [](const auto& tp) { return tp.param.name; });

// A mark that does not name a dead run's bytes changes nothing but itself:
// it is removed and the run answers after the import file's bytes. Here
// those end in a half line that no mark proves to be a dead run's, so it
// stays, and the answer is glued to it: the import file is malformed, as it
// must be when a run may cut back only what it can prove it may.
struct StaleMarkCase {
  std::string name;
  std::string mark;
};

void PrintTo(const StaleMarkCase& c, std::ostream* os) { *os << c.name; }

class StaleMark : public testing::TestWithParam<StaleMarkCase> {};

TEST_P(StaleMark, IsRemovedLeavesTheHalfLineAndTheAnswerIsGluedToIt) {
  const StaleMarkCase& c = GetParam();
  Host host;
  host.write_dirmes(board());
  const std::string half = "#\nSP Q9ZZZ < TORVIN\nTorVin reply\n   104 B     7 AL";
  host.write("import.txt", kEarlier + half);
  host.write(kMark, c.mark);

  const RunResult r = host.ask(ask_q1abc(""));
  ExpectAnswered(r);
  EXPECT_EQ(host.read("import.txt"), kEarlier + half + listing("Q1ABC", kAll));
  EXPECT_FALSE(host.exists(kMark));
}

INSTANTIATE_TEST_SUITE_P(Durability, StaleMark,
                         testing::Values(StaleMarkCase{"empty", ""},  // a finished run's
                                         StaleMarkCase{"not_a_mark", "not a mark\n"},
                                         StaleMarkCase{"older_form", "2049 1234 48\n"},
                                         StaleMarkCase{"cut_short", "TORVIN mark 2\nfile 1 2 "}),
                         [](const auto& tp) { return tp.param.name; });

// The mark's place holds a symbolic link: it is never followed, neither to
// read a mark nor to write one, and the file it points to is untouched.
TEST(Durability, LinkInThePlaceOfTheMarkIsNeverFollowed) {
  Host host;
  host.write_dirmes(board());
  host.write("import.txt", kEarlier);
  host.write("victim", kEarlier);
  host.write("TORVIN/torvin.hlp", "The manual.\n");
  ASSERT_EQ(::symlink("../victim", host.path(kMark).c_str()), 0);

  const RunResult r = host.ask(ask_q1abc(""));
  ExpectAnswered(r);
  EXPECT_EQ(host.read("import.txt"), kEarlier + listing("Q1ABC", kAll));
  EXPECT_EQ(host.read("victim"), kEarlier);
  struct stat st {};
  EXPECT_NE(::lstat(host.path(kMark).c_str(), &st), 0);
}

// Without the lock no run may act on a mark or write one: the run stops,
// and the dead run's half answer and mark wait for a run that can lock.
TEST(Durability, LockThatCannotBeTakenStopsTheRunBeforeTheMark) {
  KilledRun k("Weather report", 300000);
  const std::string mark = k.host.read(kMark).value_or("");
  k.host.remove("TORVIN/torvin.lck");
  k.host.write("TORVIN/torvin.lck/inside", "");
  const RunResult r = k.host.run();
  ExpectFatal(r, "Error opening TORVIN/torvin.lck: #21\n");
  EXPECT_EQ(k.host.read("import.txt"), kEarlier + k.left);
  EXPECT_EQ(k.host.read(kMark), mark);
  EXPECT_TRUE(k.host.exists("request.txt"));

  k.host.remove("TORVIN/torvin.lck");
  ExpectAnswered(k.host.run());
  EXPECT_EQ(k.host.read("import.txt"), kEarlier + k.answer);
}

}  // namespace
}  // namespace torvin::test::filter_e2e
