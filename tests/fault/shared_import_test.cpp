// One import file shared by host folders and by the host's own programs:
// runs killed in one folder are taken back by the next run of another, the
// host's importer that takes the file's lock through torvin-host never
// sees half an answer, and a run whose file the importer removed or renamed
// while it waited for the lock answers into the file the path names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/append_mark.h"
#include "e2e_expect.h"
#include "expectations.h"
#include "fault_harness.h"
#include "support/case_name.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace torvin::fault {
namespace {

const std::string kBefore = "SP Q5OLD @ Q5BBS\nOld business\n/EX\n";

// strace's options that kill the run at the entry of its `n`th write; with
// no run log, every write before the bookmark store's is the import file's.
std::vector<std::string> killed_at_write(int n) {
  return {"-f", "-qq",         "-o", "/dev/null",
          "-e", "trace=write", "-e", "inject=write:signal=KILL:when=" + std::to_string(n)};
}

// The answer that `request` gets from a folder set up by `setup`, alone.
std::string answer_alone(const std::function<void(const Host&)>& setup, const std::string& request) {
  Host alone;
  setup(alone);
  alone.write("import.txt", "");
  alone.write_request(request);
  const test::RunResult r = alone.run();
  EXPECT_EQ(r.status, 0) << r.err;
  return r.appended;
}

Outcome killed_run(const Host& host, int write) {
  Outcome o = run_in(host, "request.txt", killed_at_write(write));
  EXPECT_TRUE(o.killed) << "the run was not killed: " << o.err;
  return o;
}

void answered(const Host& host, const std::string& request_file = "request.txt") {
  const Outcome o = run_in(host, request_file);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
}

// Host folder A keeps the import file, B names it by its path.
struct TwoFolders {
  Host a;
  Host b;
  std::string shared = a.path("import.txt");
  TwoFolders() {
    a.write("import.txt", kBefore);
    b.write_init("./", shared);
    write_long_directory(a, 15000);
    write_long_directory(b, 15000);
  }
};

const std::string kLong = test::request("Q1ABC", "1");
// A listing of a few lines, answered in one write.
const std::string kShort = test::request("Q2DEF", "14990");

// A's long listing is killed after its second write; B, in another folder,
// answers a short request and then has a long listing killed after its
// first write. Every run that comes next takes the dead run's bytes back
// first, whichever folder it is in: no delivered answer is cut, and none
// stands behind half a message.
TEST(SharedImportFile, AKilledRunInOneFolderIsTakenBackByTheNextRunOfAnother) {
  TORVIN_REQUIRE_STRACE();
  TwoFolders f;
  const auto long_board = [](const Host& h) { write_long_directory(h, 15000); };
  const std::string a_long = answer_alone(long_board, kLong);
  const std::string b_short = answer_alone(long_board, kShort);
  const std::string& b_long = a_long;  // the same board and request

  f.a.write_request(kLong);
  killed_run(f.a, 3);
  f.b.write_request(kShort);
  answered(f.b);
  EXPECT_FALSE(f.b.exists("request.txt")) << "B's short answer is delivered";
  EXPECT_EQ(test::read_file(f.shared), kBefore + b_short);

  f.b.write_request(kLong);
  killed_run(f.b, 2);
  answered(f.a);  // the host asks A again: B's dead bytes go first
  EXPECT_EQ(test::read_file(f.shared), kBefore + b_short + a_long);
  answered(f.b);
  EXPECT_EQ(test::read_file(f.shared), kBefore + b_short + a_long + b_long);
  ExpectNoMark(f.a);
}

// The host's importer drains the shared file through torvin-host locked
// while runs of both folders are killed at random writes and asked again:
// the importer never takes half an answer, and every answer reaches it.
TEST(SharedImportFile, KilledRunsInTwoFoldersWhileTheImporterDrainsIt) {
  TORVIN_REQUIRE_STRACE();
  TwoFolders f;
  const test::TempFolder spool("importer");
  const std::string drained = spool.path("drained.txt");
  test::write_file(drained, "");
  std::atomic<bool> done{false};
  std::atomic<int> imports{0};
  std::thread importer([&] {
    while (!done) {
      const test::ProcessResult r = test::run_program(
          TORVIN_HOST_BINARY,
          {"locked", f.shared, "--", "sh", "-c", "cat \"$1\" >>\"$2\" && : >\"$1\"", "-", f.shared, drained}, ".");
      EXPECT_EQ(r.status, 0) << r.err;
      ++imports;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });

  std::mt19937 random(20270104);
  std::multiset<std::string> sent;
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    for (const Host* host : {&f.a, &f.b}) {
      const bool long_one = random() % 2 == 0;
      host->write_request(long_one ? kLong : kShort);
      if (long_one && random() % 2 == 0)
        (void)run_in(*host, "request.txt", killed_at_write(1 + static_cast<int>(random() % 3)));
      answered(*host);
      sent.insert(long_one ? "long" : "short");
    }
  }
  done = true;
  importer.join();
  EXPECT_GT(imports.load(), 0);

  const auto long_board = [](const Host& h) { write_long_directory(h, 15000); };
  const std::string long_answer = answer_alone(long_board, kLong);
  const std::string short_answer = answer_alone(long_board, kShort);
  const std::string all = test::read_file(drained) + test::read_file(f.shared);
  ASSERT_TRUE(all.starts_with(kBefore));
  std::multiset<std::string> got;
  for (const std::string& m : split_messages(all.substr(kBefore.size()))) {
    if (m == long_answer) {
      got.insert("long");
    } else if (m == short_answer) {
      got.insert("short");
    } else {
      ADD_FAILURE() << "a message that no whole answer is: " << shown(m);
    }
  }
  EXPECT_EQ(got, sent);
}

// The host's importer holds the lock, takes the file away (removed, or
// renamed to work on) and lets go while a run waits for the lock: the run
// finds that the path no longer names the file it locked, and answers into
// the file the path names now.
struct ImporterCase : test::NamedRow {
  bool renamed;
};

// Holds the exclusive lock of a file, as the host's importer does.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) ADD_FAILURE() << "cannot lock " << path;
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Whether the process `pid` has a file named `name` open.
bool has_open(int pid, const std::string& name) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  for (int fd = 0; fd < 64; ++fd) {
    char target[4096];
    const ssize_t n = ::readlink((folder + "/" + std::to_string(fd)).c_str(), target, sizeof target);
    if (n > 0 && std::string_view(target, static_cast<size_t>(n)).ends_with("/" + name)) return true;
  }
  return false;
}

class ImporterTakesTheFileAway : public ::testing::TestWithParam<ImporterCase> {};

TEST_P(ImporterTakesTheFileAway, WhileARunWaitsAndTheRunAnswersIntoTheNewFile) {
  Host host;
  host.write("import.txt", kBefore);
  write_long_directory(host, 15000);
  host.write_request(kShort);
  const std::string answer = answer_alone([](const Host& h) { write_long_directory(h, 15000); }, kShort);

  LockHolder importer(host.path("import.txt"));
  test::Command run = host.torvin();
  bool waited = false;
  run.while_running = [&](int pid) {
    // The run has the import file open, and waits at its lock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!has_open(pid, "import.txt") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waited = has_open(pid, "import.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (GetParam().renamed)
      EXPECT_EQ(::rename(host.path("import.txt").c_str(), host.path("import.old").c_str()), 0);
    else
      EXPECT_EQ(::unlink(host.path("import.txt").c_str()), 0);
    importer.release();
  };
  const test::ProcessResult r = test::run_process(run);
  EXPECT_TRUE(waited) << "the run never opened the import file while the importer held it";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(host.read("import.txt"), answer);
  EXPECT_EQ(host.read("import.old"), GetParam().renamed ? std::optional<std::string>(kBefore) : std::nullopt);
  EXPECT_FALSE(host.exists("request.txt"));
}

// The import file takes only the first bytes of the answer (its size limit),
// the next write fails, and so does the cut-back: the mark on the disk
// names exactly the bytes that landed, its head cut to them, and the next
// run takes them back.
TEST(ShortFirstWrite, WithAFailedCutBackLeavesAMarkOfTheBytesThatLanded) {
  TORVIN_REQUIRE_STRACE();
  Host host;
  const std::string before(100000, 'e');
  host.write("import.txt", before + "\n");
  write_long_directory(host, 100);
  host.write_request(kLong);
  test::Command run = host.torvin();
  run.max_file_size = static_cast<long>(before.size() + 1 + 10);
  run.strace = {"-f", "-qq", "-o", "/dev/null", "-e", "trace=ftruncate", "-e", "inject=ftruncate:error=EIO"};
  const test::ProcessResult failed = test::run_process(run);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "Error writing import.txt: #27\n");
  const std::string landed = test::read_file(host.path("import.txt")).substr(before.size() + 1);
  ASSERT_EQ(landed.size(), 10U);
  const auto mark = AppendMark::parse(host.read(test::kMarkPath).value_or(""));
  ASSERT_TRUE(mark) << "no mark names the bytes that landed";
  EXPECT_EQ(mark->head, landed);
  EXPECT_EQ(mark->end, static_cast<int64_t>(before.size() + 1 + 10));

  answered(host);
  const std::string answer = test::read_file(host.path("import.txt")).substr(before.size() + 1);
  EXPECT_TRUE(answer.starts_with(landed));
  EXPECT_EQ(split_messages(answer).size(), 1U) << shown(answer);
  ExpectNoMark(host);
}

// A run that takes back a dead run's bytes empties the mark at once, so a
// run killed right after that, before its own first byte, leaves no mark
// that a later run would decide on again.
TEST(DeadRunsMark, IsEmptiedOnceItsBytesAreTakenBack) {
  TORVIN_REQUIRE_STRACE();
  Host host;
  host.write("import.txt", kBefore);
  write_long_directory(host, 15000);
  host.write_request(kLong);
  killed_run(host, 2);
  ASSERT_NE(host.read(test::kMarkPath).value_or(""), "");
  // Killed as it opens the request file, after the import file's lock.
  const Outcome o = run_in(host, "request.txt",
                           {"-f", "-qq", "-o", "/dev/null", "-P", host.path("request.txt"), "-P", "request.txt", "-e",
                            "trace=openat", "-e", "inject=openat:signal=KILL:when=1"});
  EXPECT_TRUE(o.killed) << o.err;
  EXPECT_EQ(test::read_file(host.path("import.txt")), kBefore);
  ExpectNoMark(host);
}

INSTANTIATE_TEST_SUITE_P(Importer, ImporterTakesTheFileAway,
                         ::testing::Values(ImporterCase{"removed", false}, ImporterCase{"renamed", true}),
                         test::ByName());

}  // namespace
}  // namespace torvin::fault
