// End-to-end runs as the BBS's own unprivileged account, in host folders
// where root made some of the files: a work folder, a lock file, a
// bookmark store or an import file that the account cannot write. Each
// such run stops before the first byte of its answer, with its one error
// line: the import file stays byte for byte as it was, the request file
// stays for a retry, and no crash mark is left. A lock file that the
// account can only read still locks.
//
// As root, the runs drop to uid 65534 and the files are given to root or to
// that account; otherwise the runs are the tests' own and root's files are
// stood in for by modes (see Host::give_to_root).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_expect.h"
#include "host.h"
#include "messages.h"
#include "support/case_name.h"
#include "support/skip.h"

namespace torvin::test {
namespace {

const char kLock[] = "TORVIN/torvin.lck";
const char kStore[] = "TORVIN/torvin.dat";
const std::string kEarlier = "SP Q7OLD\nAn earlier message\nbody\n/EX\n";
const std::string kOtherBookmark = bookmark("Q9OTH", 7);

// Skips a test that cannot run as the host's account here, with the reason.
class AsAccount : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto& why = host_account_unavailable()) TORVIN_SKIP_UNLESS_CI(*why);
  }
};

// A host folder as the BBS's account keeps it, all of it the account's:
// messages 5 and 6, an earlier message in the import file, a bookmark of
// another user and a request from Q1ABC with `title`.
std::string set_up_host(const Host& h, const std::string& title) {
  h.write_dirmes({Bulletin(5, 10, "Five"), Bulletin(6, 10, "Six")});
  h.write("import.txt", kEarlier);
  h.write(kStore, kOtherBookmark);
  std::string req = request("Q1ABC", title);
  h.write_request(req);
  h.give_all_to_account();
  return req;
}

const std::string kListing =
    "#\nSP Q1ABC < TORVIN\nTorVin reply\n"
    "     6 B    10 ALL           Q5DEF  231114  L Six\n"
    "     5 B    10 ALL           Q5DEF  231114  L Five\n"
    "/EX\n";

uid_t owner_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// ---------------------------------------------------------------------------
// The fixture itself: a run as the account in a folder it owns is answered,
// and what the run creates is the account's.

using AccountRun = AsAccount;

TEST_F(AccountRun, InItsOwnFolderIsAnswered) {
  Host h;
  set_up_host(h, "1");
  const RunResult r = h.run_as_account();
  ExpectAnswered(r);
  EXPECT_EQ(h.read("import.txt"), kEarlier + kListing);
  EXPECT_FALSE(h.exists("request.txt"));
  EXPECT_EQ(h.read(kStore), kOtherBookmark + bookmark("Q1ABC", 7));
  EXPECT_EQ(h.read(kLock), "");
  EXPECT_EQ(owner_of(h.path(kLock)), host_account().uid);
  ExpectNoMark(h);
}

// A trial run as root, what a sysop does first, leaves the import file's
// mark root's (empty): the account's next run removes it and makes its
// own, instead of failing every run from then on.
TEST_F(AccountRun, AfterATrialRunAsRootIsAnswered) {
  if (!host_account().dropped) GTEST_SKIP() << "a trial run as root needs root";
  Host h;
  set_up_host(h, "HELP");
  h.write("TORVIN/torvin.hlp", "The manual.\n");
  h.give_all_to_account();
  const RunResult trial = h.run();  // as root
  ExpectAnswered(trial);
  ASSERT_EQ(owner_of(h.path(kMarkPath)), 0U);
  const RunResult r = h.run_as_account();
  ExpectAnswered(r);
  EXPECT_EQ(h.read("import.txt"), kEarlier + trial.appended + trial.appended);
  EXPECT_EQ(owner_of(h.path(kMarkPath)), host_account().uid);
  ExpectNoMark(h);
}

// ---------------------------------------------------------------------------
// A file or folder that root made, which the account cannot write: the run
// stops before its first byte.

struct RefusedCase : NamedRow {
  std::function<void(const Host&)> root_made;  // after the folder was given to the account
  std::string title;
  std::string error;
};

const std::vector<RefusedCase>& refused_cases() {
  static const std::vector<RefusedCase> cases = {
      {"work_folder_without_lock_file", [](const Host& h) { h.give_to_root("TORVIN", 0755); }, "1",
       "Error opening TORVIN/torvin.lck: #13\n"},
      // The lock is taken and the store opened; the mark beside the import
      // file cannot be created in root's folder.
      {"import_folder_of_root_without_the_mark",
       [](const Host& h) {
         h.give_to_account(kStore, 0600);
         h.write(kLock, "");
         h.give_to_root(kLock, 0644);
         h.give_to_root(".", 0755);
       },
       "1", "Error opening .import.txt.torvin: #13\n"},
      {"lock_file_mode_0600",
       [](const Host& h) {
         h.write(kLock, "");
         h.give_to_root(kLock, 0600);
       },
       "1", "Error opening TORVIN/torvin.lck: #13\n"},
      {"store", [](const Host& h) { h.give_to_root(kStore, 0644); }, "1", "Error opening TORVIN/torvin.dat: #13\n"},
      {"store_bookmark_title", [](const Host& h) { h.give_to_root(kStore, 0644); }, "0",
       "Error opening TORVIN/torvin.dat: #13\n"},
      {"import_file", [](const Host& h) { h.give_to_root("import.txt", 0644); }, "1",
       "Error opening import.txt: #13\n"},
  };
  return cases;
}

class RootMadeFile : public AsAccount, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RootMadeFile, StopsBeforeTheFirstByte) {
  const RefusedCase& c = GetParam();
  Host h;
  const std::string req = set_up_host(h, c.title);
  c.root_made(h);
  const RunResult r = h.run_as_account();
  ExpectFatal(r, c.error);
  EXPECT_EQ(h.read("import.txt"), kEarlier);
  EXPECT_EQ(h.read("request.txt"), req);
  EXPECT_EQ(h.read(kStore), kOtherBookmark);
  ExpectNoMark(h);
}

INSTANTIATE_TEST_SUITE_P(Cases, RootMadeFile, ::testing::ValuesIn(refused_cases()), ByName());

// ---------------------------------------------------------------------------
// A lock file of root's that the account can read still locks.

// Whether /proc/locks shows process `pid` waiting for a lock on inode
// `inode`: a line "N: -> FLOCK  ADVISORY  WRITE PID MAJ:MIN:INODE 0 EOF".
bool waits_for_lock(int pid, ino_t inode) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string index, arrow, kind, advisory, access, who, where;
    if (!(fields >> index >> arrow >> kind >> advisory >> access >> who >> where)) continue;
    if (arrow != "->" || kind != "FLOCK" || who != std::to_string(pid)) continue;
    if (where.substr(where.rfind(':') + 1) == std::to_string(inode)) return true;
  }
  return false;
}

// Waits until process `pid` waits for the lock on `inode` (true) or has
// ended (false). The process is left to be reaped.
bool blocks_on_lock(int pid, ino_t inode) {
  for (;;) {
    if (waits_for_lock(pid, inode)) return true;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
      return false;
    std::this_thread::yield();
  }
}

using ReadableRootLock = AsAccount;

TEST_F(ReadableRootLock, StillLocks) {
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no /proc/locks to show a run waiting for its lock";
  Host h;
  set_up_host(h, "1");
  h.write(kLock, "");
  h.give_to_root(kLock, 0644);
  const int fd = ::open(h.path(kLock).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);

  bool blocked = false;
  std::string import_while_locked;
  bool request_while_locked = false;
  Command run = h.torvin();
  run.as_account = true;
  run.while_running = [&](int pid) {
    blocked = blocks_on_lock(pid, st.st_ino);
    import_while_locked = h.read("import.txt").value_or("");
    request_while_locked = h.exists("request.txt");
    ::flock(fd, LOCK_UN);
  };
  const RunResult r = h.run_command(run);
  ::close(fd);

  EXPECT_TRUE(blocked);
  EXPECT_EQ(import_while_locked, kEarlier);
  EXPECT_TRUE(request_while_locked);
  ExpectAnswered(r);
  EXPECT_EQ(h.read("import.txt"), kEarlier + kListing);
  EXPECT_FALSE(h.exists("request.txt"));
  EXPECT_EQ(h.read(kStore), kOtherBookmark + bookmark("Q1ABC", 7));
  EXPECT_EQ(h.read(kLock), "");
  EXPECT_EQ(owner_of(h.path(kLock)), host_account().dropped ? uid_t{0} : ::geteuid());
  ExpectNoMark(h);
}

// ---------------------------------------------------------------------------
// Many runs at once in a folder whose lock cannot be taken: not one goes on
// without it, every one fails with its line.

struct LocklessCase : NamedRow {
  std::function<void(const Host&)> root_made;
};

class ManyRunsWithoutTheLock : public AsAccount, public ::testing::WithParamInterface<LocklessCase> {};

TEST_P(ManyRunsWithoutTheLock, AllFailCleanly) {
  constexpr int kRuns = 16;
  Host h;
  std::vector<Msg> messages;
  for (int i = 1; i <= 4000; ++i) messages.push_back(Bulletin(i, 10, "Bulletin number " + std::to_string(i)));
  h.write_dirmes(messages);
  h.write("import.txt", kEarlier);
  h.write(kStore, kOtherBookmark);
  std::vector<std::string> requests;
  std::vector<std::vector<std::string>> runs;
  for (int i = 0; i < kRuns; ++i) {
    const std::string sender = "Q" + std::to_string(i % 10) + "R" + std::string(1, static_cast<char>('A' + i));
    requests.push_back(request(sender, std::to_string(1 + 250 * i)));
    const std::string file = "request-" + std::to_string(i) + ".txt";
    h.write_request(requests.back(), file);
    runs.push_back({file});
  }
  h.give_all_to_account();
  GetParam().root_made(h);

  const std::vector<RunResult> results = h.run_at_once_as_account(runs);
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(runs[i][0]);
    ExpectFatal(results[i], "Error opening TORVIN/torvin.lck: #13\n");
    EXPECT_EQ(h.read(runs[i][0]), requests[i]);
  }
  EXPECT_EQ(h.read("import.txt"), kEarlier);
  EXPECT_EQ(h.read(kStore), kOtherBookmark);
  ExpectNoMark(h);
}

INSTANTIATE_TEST_SUITE_P(Folders, ManyRunsWithoutTheLock,
                         ::testing::Values(LocklessCase{"work_folder_of_root",
                                                        [](const Host& h) { h.give_to_root("TORVIN", 0755); }},
                                           LocklessCase{"lock_file_mode_0600",
                                                        [](const Host& h) {
                                                          h.write(kLock, "");
                                                          h.give_to_root(kLock, 0600);
                                                        }}),
                         ByName());

}  // namespace
}  // namespace torvin::test
