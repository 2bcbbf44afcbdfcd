// End-to-end runs of what makes an answer durable: files that cannot be
// read are faults, not empty files; a saved filter that cannot be removed
// is not reported as deleted; and the mark by which a run that was killed
// while appending has its half answer cut back by the next run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>

#include "common/append_mark.h"
#include "common/import_file.h"
#include "e2e_expect.h"
#include "filter_fixture.h"
#include "host.h"
#include "messages.h"
#include "support/case_name.h"
#include "support/files.h"

namespace torvin::test::filter_e2e {
namespace {

// A file the run must read is a folder: it opens, and its first read fails
// with EISDIR (21). Nothing is appended and the request stays for a retry.
struct UnreadableCase : NamedRow {
  std::string file;   // made a folder
  std::string title;  // of the request
  std::string body;   // of the request
};

class UnreadableFile : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableFile, IsFatalAndChangesNothing) {
  const UnreadableCase& c = GetParam();
  Host host;
  write_board_at_work(host);
  host.write("import.txt", "earlier\n");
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
  ExpectNoMark(host);
}

INSTANTIATE_TEST_SUITE_P(Durability, UnreadableFile,
                         testing::Values(UnreadableCase{"init_srv", "init.srv", "1", ""},
                                         UnreadableCase{"request_file", "request.txt", "1", ""},
                                         UnreadableCase{"saved_filter_loaded", "TORVIN/Q1ABC.flt", "1", ""},
                                         UnreadableCase{"saved_filter_shown", "TORVIN/Q1ABC.flt", "1",
                                                        "-----\n+ > ALL\nshow\n"},
                                         UnreadableCase{"help_text", "TORVIN/torvin.hlp", "HELP", ""},
                                         UnreadableCase{"bookmark_store", "TORVIN/torvin.dat", "0", ""}),
                         ByName());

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

TEST(Durability, AnsweredRunLeavesAnEmptyMark) {
  Host host;
  host.write_dirmes(board());
  const RunResult r = host.ask(ask_q1abc(""));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, listing("Q1ABC", kAll));
  EXPECT_EQ(host.read(kMarkPath), "");
}

TEST(Durability, FailedWriteIsCutBackAndLeavesNoMark) {
  Host host;
  host.write_dirmes(board());
  host.write("import.txt", kEarlier);
  host.write("TORVIN/other", "");
  Command limited = host.torvin();
  limited.max_file_size = static_cast<long>(kEarlier.size() + 10);
  const RunResult r = host.run_command(limited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(host.read("import.txt"), kEarlier);
  ExpectNoMark(host);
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

// The end of the first line of `answer` that ends at or after `at`.
size_t line_end_after(const std::string& answer, size_t at) { return answer.find('\n', at) + 1; }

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
    Command limited = host.torvin();
    limited.max_file_size = static_cast<long>(kEarlier.size() + limit_after_earlier);
    limited.killed_at_limit = true;
    const RunResult killed = host.run_command(limited);
    EXPECT_EQ(killed.signal, SIGXFSZ);
    left = host.read("import.txt").value_or("").substr(kEarlier.size());
    EXPECT_NE(host.read(kMarkPath).value_or(""), "") << "no mark";
    EXPECT_TRUE(host.exists("request.txt"));
  }

  // The mark the killed run left.
  AppendMark mark() const {
    const auto m = AppendMark::parse(host.read(kMarkPath).value_or(""));
    EXPECT_TRUE(m) << "the mark does not read";
    return m.value_or(AppendMark{});
  }
};

// What a killed run left, as it lands in the next run's hands: the next
// run takes it back and answers whole, once.
struct KilledAtCase : NamedRow {
  std::string title;                             // of every bulletin
  std::function<size_t(const std::string&)> at;  // the limit, from the whole answer
};

class KilledRunAt : public testing::TestWithParam<KilledAtCase> {};

TEST_P(KilledRunAt, IsTakenBackAndAnsweredOnce) {
  const KilledAtCase& c = GetParam();
  const KilledRun probe(c.title, 0);  // killed before its first byte: for its answer
  KilledRun k(c.title, c.at(probe.answer));
  ASSERT_EQ(k.left, k.answer.substr(0, c.at(probe.answer)));

  const RunResult r = k.host.run();
  ExpectAnswered(r);
  EXPECT_EQ(k.host.read("import.txt"), kEarlier + k.answer);
  ExpectNoMark(k.host);
  EXPECT_FALSE(k.host.exists("request.txt"));
}

// Every listing line ends in "/EX" in the first two: what the dead run
// left ends like a whole message, but no line "/EX" of its own stands at
// its end, so it is the dead run's.
INSTANTIATE_TEST_SUITE_P(
    Durability, KilledRunAt,
    testing::Values(
        KilledAtCase{"between_two_writes_after_a_title_ending_in_the_end_line", "/EX", first_write},
        KilledAtCase{"inside_a_write_after_a_title_ending_in_the_end_line", "/EX",
                     [](const std::string& a) { return line_end_after(a, first_write(a) + 5000); }},
        KilledAtCase{"inside_its_second_write", "Weather report", [](const std::string&) { return size_t{300000}; }},
        KilledAtCase{"inside_its_first_write", "Weather report", [](const std::string&) { return size_t{1000}; }}),
    ByName());

// The mark a killed run left bounds its bytes on the disk: in its first
// write the bound is two buffers ahead of the start, and it names no end;
// in its last write it names the answer's exact end, which is then the
// bound as well.
TEST(KilledRun, MarkBoundsTheBytesItLeft) {
  const int64_t start = static_cast<int64_t>(kEarlier.size());
  KilledRun first("Weather report", 1000);
  AppendMark m = first.mark();
  EXPECT_EQ(m.start, start);
  EXPECT_EQ(m.head, first.answer.substr(0, AppendMark::kHeadMax));
  EXPECT_EQ(m.bound, start + 2 * static_cast<int64_t>(ImportFile::kBufferSize));
  EXPECT_EQ(m.end, 0);
  EXPECT_FALSE(m.foreign);

  KilledRun last("Weather report", 300000);
  ASSERT_LT(first_write(last.answer), size_t{300000});
  ASSERT_EQ(last.answer.size() - first_write(last.answer) <= ImportFile::kBufferSize, true) << "not two writes";
  m = last.mark();
  EXPECT_EQ(m.end, start + static_cast<int64_t>(last.answer.size()));
  EXPECT_EQ(m.bound, m.end);
  EXPECT_EQ(m.tail, last.answer.substr(last.answer.size() - AppendMark::kTailMax));
}

// What another program did to the import file between the killed run and
// the next one, and the import file the next run leaves: the dead run's
// bytes are taken back only while they are the file's last bytes; anybody
// else's bytes stay, even when that leaves the dead run's half answer. The
// dead run stopped in the middle of a line, so a half answer that stays
// leaves a malformed import file: whatever comes next is glued to its half
// line. That is the one thing a run may do, since it must not cut bytes it
// cannot prove to be the dead run's; the cases that end so say it.
struct BetweenCase : NamedRow {
  std::function<void(const Host&, const std::string& left)> meddle;
  std::function<std::string(const std::string& left)> kept;  // before the next run's answer
  std::string recovery;                                      // what the run log says
};

class AfterAKilledRun : public testing::TestWithParam<BetweenCase> {};

TEST_P(AfterAKilledRun, OnlyTheDeadRunsLastBytesAreTakenBack) {
  const BetweenCase& c = GetParam();
  KilledRun k("Weather report", 300000);
  ASSERT_FALSE(k.left.ends_with("\n"));  // it stopped in the middle of a line
  c.meddle(k.host, k.left);
  k.host.write("TORVIN/torvin.log", "");
  const RunResult r = k.host.run();
  ExpectAnswered(r);
  EXPECT_EQ(k.host.read("import.txt"), c.kept(k.left) + k.answer);
  ExpectNoMark(k.host);
  EXPECT_NE(k.host.read("TORVIN/torvin.log").value_or("").find(" recovery=" + c.recovery + " "), std::string::npos)
      << k.host.read("TORVIN/torvin.log").value_or("");
}

// Writes `bytes` over the import file in place: the same inode, other bytes.
void rewrite_in_place(const Host& host, const std::string& bytes) { test::write_file(host.path("import.txt"), bytes); }

// Appends `bytes` to the import file as another program does, without its
// lock.
void append(const Host& host, const std::string& bytes) { test::append_file(host.path("import.txt"), bytes); }

const std::string kOtherCrLf = "SP Q3OTH @ Q9BBS < QSLSRV\r\nQSL list\r\n/EX\r\n";

INSTANTIATE_TEST_SUITE_P(
    Durability, AfterAKilledRun,
    testing::Values(BetweenCase{"nothing", [](const Host&, const std::string&) {},
                                [](const std::string&) { return kEarlier; }, "taken-back"},
                    BetweenCase{"emptied", [](const Host& h, const std::string&) { rewrite_in_place(h, ""); },
                                [](const std::string&) { return std::string(); }, "nothing-left"},
                    BetweenCase{"removed", [](const Host& h, const std::string&) { h.remove("import.txt"); },
                                [](const std::string&) { return std::string(); }, "nothing-left"},
                    // The same inode, now holding another program's messages, longer
                    // than the dead run's start.
                    BetweenCase{"same_inode_other_bytes",
                                [](const Host& h, const std::string&) { rewrite_in_place(h, kOther + kOther); },
                                [](const std::string&) { return kOther + kOther; }, "other-bytes"},
                    BetweenCase{"same_inode_same_length",
                                [](const Host& h, const std::string& left) {
                                  rewrite_in_place(
                                      h, std::string(kEarlier.size() + left.size() - kOther.size(), '#') + kOther);
                                },
                                [](const std::string& left) {
                                  return std::string(kEarlier.size() + left.size() - kOther.size(), '#') + kOther;
                                },
                                "other-bytes"},
                    BetweenCase{"replaced_by_a_new_file_keeps_the_half_line_and_the_answer_is_glued_to_it",
                                [](const Host& h, const std::string& left) {
                                  h.write("import.new", kEarlier + left);
                                  ASSERT_EQ(::rename(h.path("import.new").c_str(), h.path("import.txt").c_str()), 0);
                                },
                                [](const std::string& left) { return kEarlier + left; }, "nothing-left"},
                    BetweenCase{"appended_to_keeps_the_half_line_and_the_other_message_is_glued_to_it",
                                [](const Host& h, const std::string&) { append(h, kOther); },
                                [](const std::string& left) { return kEarlier + left + kOther; }, "whole-message"},
                    // A host whose lines end in CR LF ends its messages so too.
                    BetweenCase{"appended_to_with_crlf_keeps_the_half_line_and_the_other_message_is_glued_to_it",
                                [](const Host& h, const std::string&) { append(h, kOtherCrLf); },
                                [](const std::string& left) { return kEarlier + left + kOtherCrLf; }, "whole-message"},
                    // Past the bound that the mark on the disk names, no byte is the
                    // dead run's, whatever it ends with.
                    BetweenCase{"appended_to_past_the_bound_keeps_everything",
                                [](const Host& h, const std::string&) { append(h, std::string(600000, 'z')); },
                                [](const std::string& left) { return kEarlier + left + std::string(600000, 'z'); },
                                "appended-after"}),
    ByName());

// A mark that does not name a dead run's bytes changes nothing but itself:
// it is removed and the run answers after the import file's bytes. Here
// those end in a half line that no mark proves to be a dead run's, so it
// stays, and the answer is glued to it: the import file is malformed, as it
// must be when a run may cut back only what it can prove it may.
struct StaleMarkCase : NamedRow {
  std::function<std::string(const Host&)> mark;
};

class StaleMark : public testing::TestWithParam<StaleMarkCase> {};

const std::string kHalf = "#\nSP Q9ZZZ < TORVIN\nTorVin reply\n   104 B     7 AL";

// The mark of a run that wrote kHalf after kEarlier, complete (its end
// named) when `end` is not 0.
AppendMark half_mark(const Host& host) {
  struct stat st {};
  EXPECT_EQ(::stat(host.path("import.txt").c_str(), &st), 0);
  AppendMark m;
  m.device = st.st_dev;
  m.inode = st.st_ino;
  m.start = static_cast<int64_t>(kEarlier.size());
  m.head = kHalf.substr(0, AppendMark::kHeadMax);
  m.bound = m.start + 4096;
  return m;
}

TEST_P(StaleMark, IsRemovedLeavesTheHalfLineAndTheAnswerIsGluedToIt) {
  const StaleMarkCase& c = GetParam();
  Host host;
  host.write_dirmes(board());
  host.write("import.txt", kEarlier + kHalf);
  host.write(kMarkPath, c.mark(host));

  const RunResult r = host.ask(ask_q1abc(""));
  ExpectAnswered(r);
  EXPECT_EQ(host.read("import.txt"), kEarlier + kHalf + listing("Q1ABC", kAll));
  ExpectNoMark(host);
}

INSTANTIATE_TEST_SUITE_P(
    Durability, StaleMark,
    testing::Values(StaleMarkCase{"empty", [](const Host&) { return std::string(); }},  // a finished run's
                    StaleMarkCase{"not_a_mark", [](const Host&) { return std::string("not a mark\n"); }},
                    StaleMarkCase{"older_form",
                                  [](const Host&) { return std::string("TORVIN mark 2\nfile 1 2 48\n"); }},
                    StaleMarkCase{"cut_short", [](const Host& h) { return half_mark(h).text().substr(0, 100); }},
                    StaleMarkCase{"torn",
                                  [](const Host& h) {
                                    std::string text = half_mark(h).text();
                                    text[90] =
                                        text[90] == '0' ? '1' : '0';  // a digit of the head: its sum no longer fits
                                    return text;
                                  }},
                    // It reads, but its tail reaches back before its start: a mark
                    // that does not make sense is none.
                    StaleMarkCase{"tail_before_its_start",
                                  [](const Host& h) {
                                    AppendMark m = half_mark(h);
                                    m.end = m.start + static_cast<int64_t>(kHalf.size());
                                    m.tail = std::string(AppendMark::kTailMax, 'L');
                                    m.head = kHalf.substr(0, 10);
                                    return m.text();
                                  }}),
    ByName());

// The mark's place holds a symbolic link: it is never followed, neither to
// read a mark nor to write one, and the file it points to is untouched.
TEST(Durability, LinkInThePlaceOfTheMarkIsNeverFollowed) {
  Host host;
  host.write_dirmes(board());
  host.write("import.txt", kEarlier);
  host.write("victim", kEarlier);
  host.write("TORVIN/torvin.hlp", "The manual.\n");
  ASSERT_EQ(::symlink("../victim", host.path(kMarkPath).c_str()), 0);

  const RunResult r = host.ask(ask_q1abc(""));
  ExpectAnswered(r);
  EXPECT_EQ(host.read("import.txt"), kEarlier + listing("Q1ABC", kAll));
  EXPECT_EQ(host.read("victim"), kEarlier);
  struct stat st {};
  ASSERT_EQ(::lstat(host.path(kMarkPath).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
}

// An import file that is a pipe whose reader goes away: the write that
// finds no reader fails, and the run says so, in its log too, instead of
// dying without a word.
TEST(Durability, PipeWithoutItsReaderIsAFailedWrite) {
  Host host;
  host.write_dirmes(long_board("Weather report"));  // more than a pipe holds
  host.remove("import.txt");
  ASSERT_EQ(::mkfifo(host.path("import.txt").c_str(), 0600), 0);
  host.write("TORVIN/torvin.log", "");
  host.write_request(ask_q1abc(""));
  int reader = ::open(host.path("import.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Command run = host.torvin();
  run.while_running = [&](int) {
    // Once the pipe is full the run waits in its write; then the reader goes.
    int queued = 0;
    for (int i = 0; i < 5000 && queued < 4096; ++i) {
      ASSERT_EQ(::ioctl(reader, FIONREAD, &queued), 0);
      ::usleep(1000);
    }
    ::usleep(20000);
    ::close(reader);
    reader = -1;
  };
  const RunResult r = host.run_command(run);
  if (reader >= 0) ::close(reader);
  ExpectFatal(r, "Error writing import.txt: #32\n");
  EXPECT_TRUE(host.exists("request.txt"));
  const std::string log = host.read("TORVIN/torvin.log").value_or("");
  EXPECT_NE(log.find(" answer=none status=1 error=\"Error writing import.txt: #32\" "), std::string::npos) << log;
}

// Without the lock no run may act on a mark or write one: the run stops,
// and the dead run's half answer and mark wait for a run that can lock.
TEST(Durability, LockThatCannotBeTakenStopsTheRunBeforeTheMark) {
  KilledRun k("Weather report", 300000);
  const std::string mark = k.host.read(kMarkPath).value_or("");
  k.host.remove("TORVIN/torvin.lck");
  k.host.write("TORVIN/torvin.lck/inside", "");
  const RunResult r = k.host.run();
  ExpectFatal(r, "Error opening TORVIN/torvin.lck: #21\n");
  EXPECT_EQ(k.host.read("import.txt"), kEarlier + k.left);
  EXPECT_EQ(k.host.read(kMarkPath), mark);
  EXPECT_TRUE(k.host.exists("request.txt"));

  k.host.remove("TORVIN/torvin.lck");
  ExpectAnswered(k.host.run());
  EXPECT_EQ(k.host.read("import.txt"), kEarlier + k.answer);
}

}  // namespace
}  // namespace torvin::test::filter_e2e
