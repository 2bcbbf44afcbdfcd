// Runs killed or failed at chosen calls while another program writes to
// the import file without its lock, and the next run after them.
//
// Each case names the calls that strace acts on (a kill, an error, or a
// wait while the test appends another program's bytes), what the run must
// end with, and the import file that the host's next step leaves: the same
// request again while its file is there. The other program's bytes are
// never lost, the answer is there whole, and a run that ends with exit
// status 1 leaves either none of its bytes or a mark that has the next run
// take them back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/append_mark.h"
#include "e2e_expect.h"
#include "fault_harness.h"
#include "support/case_name.h"
#include "support/files.h"

namespace torvin::fault {
namespace {

const std::string kOther = "SP Q3OTH @ Q9BBS < QSLSRV\nQSL list\nNew cards.\n/EX\n";

// A call of the clean run, or the one after it of the same name (a call
// that only a failure or another program's bytes bring about).
struct Call {
  const char* syscall;
  const char* file;
  int on_file;
  int later = 0;  // 1: the next call of that name after it
};

struct Act {
  Call call;
  std::string inject;  // "signal=KILL", "error=EIO", "delay_enter=..."
};

// What the run knows when the test meddles: the clean run's answer and the
// length its first write gave.
struct Known {
  std::string before;
  std::string answer;
  size_t first_write = 0;
  size_t second_write = 0;
  size_t third_write = 0;
};

struct RecoveryCase : test::NamedRow {
  const char* scenario;
  std::vector<Act> acts;
  // While a run waits at an act with a delay, once `ready` holds, or after
  // the run when no act waits.
  std::function<bool(const Host&, const Known&)> ready;  // nullptr: after the run
  std::string bytes;                                     // appended by the other program then
  int status;                                            // of the meddled run: 1, or -1 for killed
  std::string err;                                       // its standard error
  // The import file after the next run.
  std::function<std::string(const Known&, const std::string& bytes)> after_next;
  // The killed run's mark on the disk records the other program's bytes:
  // it saw them before the write it was killed at.
  bool flagged = false;
};

const Point* find(const Baseline& base, const Call& c) {
  for (const Point& p : base.points)
    if (p.syscall == c.syscall && p.file == c.file && p.on_file == c.on_file) return &p;
  return nullptr;
}

// The bytes the `n`th write of the answer took, from the clean run's trace.
size_t write_size(const Baseline& base, int n) {
  for (const Point& p : base.points)
    if (p.syscall == "write" && p.file == "import.txt" && p.on_file == n) return std::stoul(p.result);
  return 0;
}

// A listing of four writes of the import file's buffer, for kills after
// the second.
const Scenario kFourWrites = {"listing_of_four_writes",
                              [](const Host& host) {
                                host.write("import.txt", "SP Q5OLD @ Q5BBS\nOld business\n/EX\n");
                                write_long_directory(host, 15000);
                                host.write_request(test::request("Q1ABC", "1"));
                              },
                              "request.txt", "Q1ABC", "Q1ABC"};

// And one of six, where the fourth write neither grows the bound nor ends
// the answer: only what the run saw before it puts a new mark on the disk.
const Scenario kSixWrites = {"listing_of_six_writes",
                             [](const Host& host) {
                               host.write("import.txt", "SP Q5OLD @ Q5BBS\nOld business\n/EX\n");
                               write_long_directory(host, 24000);
                               host.write_request(test::request("Q1ABC", "1"));
                             },
                             "request.txt", "Q1ABC", "Q1ABC"};

const std::string kCrLfMessage = "SP Q3OTH @ Q9BBS\r\nQSL list\r\n/EX\r\n";

// The run's first write is in, and the next waits.
bool first_write_in(const Host& h, const Known& k) {
  return h.read("import.txt").value_or("").size() == k.before.size() + k.first_write;
}
// The same after its second, and after its third write.
bool second_write_in(const Host& h, const Known& k) {
  return h.read("import.txt").value_or("").size() == k.before.size() + k.first_write + k.second_write;
}
bool third_write_in(const Host& h, const Known& k) {
  return h.read("import.txt").value_or("").size() == k.before.size() + k.first_write + k.second_write + k.third_write;
}

// The import file after the next run, by where the other program's bytes
// `b` landed: after the dead run's whole answer; between its first and its
// second write of two, or of four writes the first two of which it made.
std::string after_the_answer(const Known& k, const std::string& b) { return k.before + k.answer + b + k.answer; }
std::string after_the_first_of_two_writes(const Known& k, const std::string& b) {
  return k.before + k.answer.substr(0, k.first_write) + b + k.answer.substr(k.first_write) + k.answer;
}
std::string after_the_first_of_four_writes(const Known& k, const std::string& b) {
  return k.before + k.answer.substr(0, k.first_write) + b + k.answer.substr(k.first_write, k.second_write) + k.answer;
}
std::string after_the_second_of_four_writes(const Known& k, const std::string& b) {
  return k.before + k.answer.substr(0, k.first_write + k.second_write) + b + k.answer;
}
std::string after_the_third_write(const Known& k, const std::string& b) {
  return k.before + k.answer.substr(0, k.first_write + k.second_write + k.third_write) + b + k.answer;
}

// Killed with its whole answer written, before it was forced to the disk:
// the exact end is on the disk, so whatever another program adds after it
// is past the bound and stays.
RecoveryCase killed_before_the_sync(const char* name, const char* scenario, const std::string& bytes) {
  return {name, scenario, {{{"fdatasync", "import.txt", 1}, "signal=KILL"}}, nullptr, bytes, -1, "", after_the_answer};
}

// Another program's whole message lands while the run waits at its first
// act, after its first write; its second act kills it.
RecoveryCase message_after_the_first_write(const char* name, const char* scenario, std::vector<Act> acts,
                                           std::string (*after_next)(const Known&, const std::string&)) {
  return {name, scenario, std::move(acts), first_write_in, kOther, -1, "", after_next};
}

const RecoveryCase kCases[] = {
    killed_before_the_sync("killed_before_the_sync_then_half_a_message", "filtered_listing_with_bookmark",
                           "SP Q3OTH @ Q9BBS\nQSL li"),
    killed_before_the_sync("killed_before_the_sync_then_a_crlf_message", "filtered_listing_with_bookmark",
                           kCrLfMessage),
    killed_before_the_sync("killed_before_the_sync_then_an_end_line_without_its_newline",
                           "filtered_listing_with_bookmark", "SP Q3OTH\nQSL\n/EX"),
    killed_before_the_sync("long_answer_killed_before_the_sync_then_half_a_message", "long_listing_after_earlier_bytes",
                           "SP Q3OTH @ Q9BBS\nQSL li"),
    // Another program's whole message lands between two writes of a long
    // listing, which is then killed: the mark records it, and the next run
    // leaves everything.
    message_after_the_first_write(
        "message_between_two_writes_then_killed", "long_listing_after_earlier_bytes",
        {{{"write", "import.txt", 2}, "delay_enter=1500000"}, {{"fdatasync", "import.txt", 1}, "signal=KILL"}},
        after_the_first_of_two_writes),
    // The same before the answer is complete: the mark records the other
    // program's bytes before the run goes on, and the next run leaves them
    // and the dead run's half answer.
    // (strace acts on one rule a call: the wait is at the look where the
    // first write landed, the kill at the third write.)
    message_after_the_first_write(
        "message_between_two_writes_then_killed_before_the_third", "listing_of_four_writes",
        {{{"lseek", "import.txt", 1}, "delay_exit=1500000"}, {{"write", "import.txt", 3}, "signal=KILL"}},
        after_the_first_of_four_writes),
    // Another program appends after the second and after the third write:
    // the run sees the file grow at its look before the next write, and the
    // mark on the disk says so before that write begins.
    {"message_after_the_second_write_flagged_before_the_third",
     "listing_of_four_writes",
     {{{"lseek", "import.txt", 2}, "delay_exit=1500000"}, {{"write", "import.txt", 3}, "signal=KILL"}},
     second_write_in,
     kOther,
     -1,
     "",
     after_the_second_of_four_writes,
     true},
    {"message_after_the_third_write_flagged_before_the_fourth",
     "listing_of_six_writes",
     {{{"lseek", "import.txt", 3}, "delay_exit=1500000"}, {{"write", "import.txt", 4}, "signal=KILL"}},
     third_write_in,
     kOther,
     -1,
     "",
     after_the_third_write,
     true},
    // Another program appends while the run makes its next write's bytes,
    // and the run is killed right after that write, before it looks where
    // the write landed: the run saw the file grow before it wrote, and its
    // mark says so already.
    // (The wait is at the look before the second write: the import file's
    // sixth stat, after the open's, the lock's check of the path and the
    // mark's look for a link, and the look before the first write.)
    {"message_between_two_writes_then_killed_before_the_landing_is_seen",
     "listing_of_four_writes",
     {{{"newfstatat", "import.txt", 6}, "delay_enter=1500000"}, {{"lseek", "import.txt", 2}, "signal=KILL"}},
     first_write_in,
     kOther,
     -1,
     "",
     after_the_first_of_four_writes,
     true},
    // Another program appends between the run's look at the file's length
    // and its first write, and the mark that records the moved start cannot
    // be written: the run takes its answer back from where it landed.
    {"message_before_the_first_write_and_the_mark_fails",
     "filtered_listing_with_bookmark",
     {{{"write", "import.txt", 1}, "delay_enter=1000000"}, {{"pwrite64", test::kMarkPath, 1, 1}, "error=EIO"}},
     // Its mark is written, and the first write waits.
     [](const Host& h, const Known&) { return !h.read(test::kMarkPath).value_or("").empty(); },
     kOther,
     1,
     "Error writing .import.txt.torvin: #5\n",
     [](const Known& k, const std::string& b) { return k.before + b + k.answer; }},
    // Another program appends between the run's look at the file's length
    // and its only write, and the run is killed before the sync: its mark
    // moved its start, end and bound by the other program's bytes, so the
    // next run takes the whole answer back and answers it once.
    {"message_before_the_only_write_then_killed_before_the_sync",
     "filtered_listing_with_bookmark",
     {{{"write", "import.txt", 1}, "delay_enter=1000000"}, {{"fdatasync", "import.txt", 1}, "signal=KILL"}},
     [](const Host& h, const Known&) { return !h.read(test::kMarkPath).value_or("").empty(); },
     kOther,
     -1,
     "",
     [](const Known& k, const std::string& b) { return k.before + b + k.answer; }},
    // The emptied mark cannot be forced to the disk and the cut-back fails
    // too: the mark's whole text is written back, and the next run takes
    // the answer back.
    {"emptied_mark_and_cut_back_fail",
     "filtered_listing_with_bookmark",
     {{{"fdatasync", test::kMarkPath, 2}, "error=EIO"}, {{"ftruncate", test::kMarkPath, 1, 1}, "error=EIO"}},
     nullptr,
     "",
     1,
     "Error writing .import.txt.torvin: #5\n",
     [](const Known& k, const std::string&) { return k.before + k.answer; }},
};

// Compares two import files whole, and shows where they part.
void expect_same(const std::string& got, const std::string& want) {
  if (got == want) return;
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const size_t from = at > 80 ? at - 80 : 0;
  ADD_FAILURE() << "the import file (" << got.size() << " bytes) differs from the expected one (" << want.size()
                << " bytes) at byte " << at << ": " << shown(got.substr(from, 240)) << " instead of "
                << shown(want.substr(from, 240));
}

class Recovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(Recovery, NeverLosesAnotherProgramsBytesNorGivesAHalfAnswer) {
  TORVIN_REQUIRE_STRACE();
  const RecoveryCase& c = GetParam();
  const Scenario* scenario = c.scenario == kFourWrites.name  ? &kFourWrites
                             : c.scenario == kSixWrites.name ? &kSixWrites
                                                             : find_scenario(c.scenario);
  ASSERT_NE(scenario, nullptr);
  const Baseline base = make_baseline(*scenario);

  std::vector<Point> points;
  for (const Act& a : c.acts) {
    const Point* p = find(base, a.call);
    ASSERT_NE(p, nullptr) << "the clean run makes no " << a.call.syscall << " #" << a.call.on_file << " on "
                          << a.call.file;
    Point at = *p;
    at.occurrence += a.call.later;
    points.push_back(at);
  }
  std::vector<Injection> injections;
  for (size_t i = 0; i < c.acts.size(); ++i) injections.push_back({&points[i], c.acts[i].inject});

  Host host;
  scenario->setup(host);
  const Known known{snapshot(host).at("import.txt"), base.answer, write_size(base, 1), write_size(base, 2),
                    write_size(base, 3)};
  // The other program appends as a program does that does not take the
  // import file's lock.
  auto meddle = [&] {
    if (c.bytes.empty()) return;
    test::append_file(host.path("import.txt"), c.bytes);
  };
  Outcome outcome;
  if (c.ready) {
    outcome = run_with_injections(host, *scenario, injections, nullptr, [&](int) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!c.ready(host, known) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_TRUE(c.ready(host, known)) << "the run never got to the call it waits at";
      meddle();
    });
  } else {
    outcome = run_with_injections(host, *scenario, injections, nullptr);
    meddle();
  }
  if (c.status < 0) {
    EXPECT_TRUE(outcome.killed);
    if (c.flagged) {
      const auto m = AppendMark::parse(host.read(test::kMarkPath).value_or(""));
      ASSERT_TRUE(m) << "no mark after the kill";
      EXPECT_TRUE(m->foreign) << "the mark on the disk does not record the other program's bytes";
    }
  } else {
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
    // Exit status 1: the answer is gone, or a mark names it.
    const std::string now = snapshot(host).at("import.txt");
    const std::string mark = host.read(test::kMarkPath).value_or("");
    if (now.find(base.answer) != std::string::npos) {
      const auto m = AppendMark::parse(mark);
      ASSERT_TRUE(m) << "the answer stays after exit status 1 and no mark names it: " << shown(mark);
      EXPECT_EQ(m->end, static_cast<int64_t>(now.size()));
    }
  }
  ASSERT_TRUE(host.exists(scenario->request_file));

  const Outcome next = run_in(host, scenario->request_file);
  EXPECT_EQ(next.status, 0) << shown(next.err);
  expect_same(snapshot(host).at("import.txt"), c.after_next(known, c.bytes));
  EXPECT_EQ(host.read(test::kMarkPath).value_or(""), "");
}

INSTANTIATE_TEST_SUITE_P(Runs, Recovery, ::testing::ValuesIn(kCases), test::ByName());

}  // namespace
}  // namespace torvin::fault
