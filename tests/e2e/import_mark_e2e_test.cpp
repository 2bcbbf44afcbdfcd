// End-to-end runs of the import file's own mark and of the host's programs
// that take the import file's lock through torvin-host: the mark beside
// the import file (a link followed to its end, a long name cut), a killed
// run's bytes taken back before the importer or an appender sees the file,
// and every file a run reads refused at once when it is no regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "common/append_mark.h"
#include "common/mark_path.h"
#include "e2e_expect.h"
#include "filter_fixture.h"
#include "host.h"
#include "messages.h"
#include "support/case_name.h"
#include "support/files.h"
#include "tool.h"

namespace torvin::test::filter_e2e {
namespace {

const std::string kEarlier = "SP Q7OLD\nAn earlier message\n/EX\n";
const std::string kOther = "SP Q3OTH @ Q9BBS < QSLSRV\nQSL list\n/EX\n";

// A host whose long listing was killed once its answer had `limit` bytes
// in the import file, after kEarlier: the half answer and its mark stay.
struct KilledListing {
  Host host;
  std::string answer;  // what the run appends in full

  explicit KilledListing(size_t limit, const std::string& mark_before = "") {
    std::vector<Msg> messages;
    for (int i = 1; i <= 8000; ++i) messages.push_back(Bulletin(i, 100, "Weather report"));
    host.write_dirmes(messages);
    host.write("import.txt", "");
    answer = host.ask(ask_q1abc("")).appended;
    host.write("import.txt", kEarlier);
    if (!mark_before.empty()) host.write(kMarkPath, mark_before);
    host.write_request(ask_q1abc(""));
    Command limited = host.torvin();
    limited.max_file_size = static_cast<long>(kEarlier.size() + limit);
    limited.killed_at_limit = true;
    EXPECT_EQ(host.run_command(limited).signal, SIGXFSZ);
    EXPECT_EQ(host.read("import.txt"), kEarlier + answer.substr(0, limit));
  }

  ProcessResult locked(const std::string& script) const {
    return run_host_tool({"locked", "import.txt", "--", "sh", "-c", script}, host.dir());
  }
};

// The host's importer, run through torvin-host locked as README shows it,
// after a run was killed half way: it takes the file without the half
// answer, and the host's next run of the request answers whole, once.
TEST(LockedCommand, TheImporterNeverImportsHalfAnAnswer) {
  const KilledListing k(300000);
  const ProcessResult imported = k.locked("cat import.txt >imported.txt && : >import.txt");
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.err, "");
  EXPECT_EQ(k.host.read("imported.txt"), kEarlier);
  EXPECT_EQ(k.host.read("import.txt"), "");
  ExpectNoMark(k.host);
  ExpectAnswered(k.host.run());
  EXPECT_EQ(k.host.read("import.txt"), k.answer);
}

// A program that appends messages of its own through it never leaves the
// half answer in front of them.
TEST(LockedCommand, AnAppenderNeverAppendsAfterHalfAnAnswer) {
  const KilledListing k(1000);
  const ProcessResult appended =
      k.locked("printf '" + std::string("SP Q3OTH @ Q9BBS < QSLSRV\\nQSL list\\n/EX\\n") + "' >>import.txt");
  EXPECT_EQ(appended.status, 0) << appended.err;
  EXPECT_EQ(k.host.read("import.txt"), kEarlier + kOther);
  ExpectAnswered(k.host.run());
  EXPECT_EQ(k.host.read("import.txt"), kEarlier + kOther + k.answer);
}

// What the command ends with is what torvin-host locked ends with; the
// command holds the lock, which another taker of it cannot get meanwhile.
struct StatusCase : NamedRow {
  std::vector<std::string> command;
  int status;
};

const StatusCase kStatuses[] = {
    {"its_exit_status", {"sh", "-c", "exit 3"}, 3},
    {"a_signal_as_the_shell_gives_it", {"sh", "-c", "kill -9 $$"}, 128 + SIGKILL},
    {"a_command_that_cannot_be_run", {"no-such-command-anywhere"}, 127},
    {"the_lock_held_while_it_runs", {"flock", "-n", "-E", "9", "import.txt", "true"}, 9},
};

class LockedCommandStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(LockedCommandStatus, IsTheCommands) {
  Host host;
  host.write("import.txt", kEarlier);
  std::vector<std::string> args = {"locked", "import.txt", "--"};
  args.insert(args.end(), GetParam().command.begin(), GetParam().command.end());
  const ProcessResult r = run_host_tool(args, host.dir());
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  EXPECT_EQ(host.read("import.txt"), kEarlier);
}

INSTANTIATE_TEST_SUITE_P(LockedCommand, LockedCommandStatus, ::testing::ValuesIn(kStatuses), ByName());

// A missing import file is neither created nor marked: the command runs,
// with nothing to take back. A file that cannot be opened is a failure
// with the server's own line, and the command does not run.
TEST(LockedCommand, AMissingFileIsNotMadeAndAFolderIsAFailure) {
  Host host;
  host.remove("import.txt");
  ProcessResult r = run_host_tool({"locked", "import.txt", "--", "sh", "-c", "echo ran"}, host.dir());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ran\n");
  EXPECT_FALSE(host.exists("import.txt"));
  EXPECT_FALSE(host.exists(kMarkPath));

  host.write("import.txt/inside", "");
  r = run_host_tool({"locked", "import.txt", "--", "sh", "-c", "echo ran"}, host.dir());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "torvin-host locked: Error opening import.txt: #21\n");

  r = run_host_tool({"locked", "import.txt", "true"}, host.dir());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "torvin-host locked: locked takes the import file, then \"--\" and the command to run (see torvin-host "
            "locked --help)\n");
}

// Whatever stands at the mark that is no mark is emptied, never written
// over in place: a text longer than a mark would leave its tail after the
// next run's mark, which then reads as none.
TEST(ImportMark, ATextThatIsNoMarkIsEmptiedBeforeTheRunMarksItsOwn) {
  const KilledListing k(1000, std::string(3 * AppendMark::kTextSize, 'x'));
  ExpectAnswered(k.host.run());
  EXPECT_EQ(k.host.read("import.txt"), kEarlier + k.answer);
  ExpectNoMark(k.host);
}

// A dead run's mark is emptied once the next run has dealt with it, even
// when that run then fails before its own first byte: no later run takes
// back again what the first one decided.
TEST(ImportMark, IsEmptiedOnceADeadRunsBytesAreDealtWith) {
  const KilledListing k(1000);
  k.host.write_request("no sender here\n1\n");
  const RunResult r = k.host.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(k.host.read("import.txt"), kEarlier);
  ExpectNoMark(k.host);
}

// The mark of an import file named through a link is beside the file at
// the link's end, and a name too long for ".NAME.torvin" keeps its start
// and the hash of the whole.
TEST(ImportMark, IsBesideTheFileTheLinkLeadsToAndShortForALongName) {
  Host host;
  write_board_at_work(host);
  host.write("spool/import.txt", kEarlier);
  ASSERT_EQ(::symlink("spool/import.txt", host.path("import-link").c_str()), 0);
  host.write_init("./", "import-link");
  ExpectAnswered(host.ask(ask_q1abc("")));
  EXPECT_EQ(host.read("spool/.import.txt.torvin"), "");
  EXPECT_FALSE(host.exists(".import-link.torvin"));

  const std::string name(250, 'n');
  host.write(name, "");
  host.write_init("./", name);
  ExpectAnswered(host.ask(ask_q1abc("")));
  EXPECT_EQ(host.read("." + name.substr(0, 200) + "~" + mark_name(name).substr(202, 16) + ".torvin"), "");
  EXPECT_EQ(mark_name(name).size(), 225U);
}

// A named pipe (or a device) in place of a file that a run reads is
// refused at once, whether or not another program has it open: no run
// waits for another program while it holds its locks.
struct PipeCase : NamedRow {
  std::string file;   // made a named pipe
  std::string title;  // of the request
  std::string body;
};

class NamedPipe : public ::testing::TestWithParam<PipeCase> {};

TEST_P(NamedPipe, InPlaceOfAFileTheRunReadsIsRefusedAtOnce) {
  const PipeCase& c = GetParam();
  Host host;
  write_board_at_work(host);
  host.write("TORVIN/Q1ABC.flt", "-----\n+ > ALL\n");
  host.write("TORVIN/torvin.lck", "");
  host.write("import.txt", kEarlier);
  const std::string request_bytes = request("Q1ABC", c.title, c.body);
  host.write_request(request_bytes);
  host.remove(c.file);
  ASSERT_EQ(::mkfifo(host.path(c.file).c_str(), 0666), 0);
  Command run = host.torvin();
  run.time_limit = std::chrono::seconds(20);
  const RunResult r = host.run_command(run);
  EXPECT_FALSE(r.timed_out) << "the run waited on the pipe";
  const std::string shown_as = c.file == "dirmes.sys" ? "./dirmes.sys" : c.file;
  ExpectFatal(r, "Error reading " + shown_as + ": not a regular file\n");
  EXPECT_EQ(host.read("import.txt"), kEarlier);
  if (c.file != "request.txt") {
    EXPECT_EQ(host.read("request.txt"), request_bytes);
  }
  ExpectNoMark(host);
}

INSTANTIATE_TEST_SUITE_P(Files, NamedPipe,
                         ::testing::Values(PipeCase{"init_srv", "init.srv", "1", ""},
                                           PipeCase{"request_file", "request.txt", "1", ""},
                                           PipeCase{"message_directory", "dirmes.sys", "1", ""},
                                           PipeCase{"saved_filter", "TORVIN/Q1ABC.flt", "1", ""},
                                           PipeCase{"help_text", "TORVIN/torvin.hlp", "HELP", ""},
                                           PipeCase{"lock_file", "TORVIN/torvin.lck", "1", ""},
                                           PipeCase{"bookmark_store", "TORVIN/torvin.dat", "1", ""}),
                         ByName());

// A named pipe as the import file is written as it comes: the run's own
// descriptor of it goes before it opens it for writing, so a reader that
// opens late still gets the whole answer, and the run does not end with a
// broken pipe.
TEST(ImportPipe, AReaderThatOpensLateGetsTheWholeAnswer) {
  Host host;
  write_board_at_work(host);
  host.remove("import.txt");
  ASSERT_EQ(::mkfifo(host.path("import.txt").c_str(), 0666), 0);
  host.write_request(ask_q1abc(""));
  std::string read;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    read = read_file(host.path("import.txt"));
    done = true;
  });
  Command run = host.torvin();
  run.time_limit = std::chrono::seconds(20);
  const ProcessResult r = run_process(run);
  // A reader that opens after the run ended, or waits for a writer, is let go.
  while (!done) {
    const int writer = ::open(host.path("import.txt").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read, "#\nSP Q1ABC < TORVIN\nTorVin reply\n" + kAll + "/EX\n");
}

}  // namespace
}  // namespace torvin::test::filter_e2e
