// Another program at work on the import file while a run fails: the run's
// own cut-back takes back only its own bytes, and only while they are the
// file's last bytes, and never makes the file longer. Bytes of its own that
// it must leave are named in its mark, so that the next run leaves them
// too.
//
// The run's failing call is held back for a moment (strace's delay), and
// while it waits, with the answer written, the test does what the host or
// another server might do to the import file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "fault_harness.h"
#include "support/case_name.h"
#include "support/files.h"

namespace torvin::fault {
namespace {

const std::string kOther = "SP Q3OTH @ Q9BBS < QSLSRV\nQSL list\nNew cards.\n/EX\n";

struct MeddleCase : test::NamedRow {
  const char* syscall;  // the import file's call that fails, after a wait
  std::function<void(const Host&)> meddle;
  // The import file after the run, from what it held before the run and
  // the answer the run wrote.
  std::function<std::string(const std::string& before, const std::string& answer)> left;
};

// Writes `bytes` over the import file in place: the same inode, other bytes.
void rewrite_in_place(const Host& host, const std::string& bytes) { test::write_file(host.path("import.txt"), bytes); }

// Appends `bytes` to the import file as another program does, without its
// lock.
void append(const Host& host, const std::string& bytes) { test::append_file(host.path("import.txt"), bytes); }

const MeddleCase kCases[] = {
    {"nothing_happens", "fdatasync", [](const Host&) {},
     [](const std::string& before, const std::string&) { return before; }},
    // The host imported the file and emptied it: nothing of it comes back,
    // least of all as NUL bytes up to the old length.
    {"emptied_before_the_failing_sync", "fdatasync", [](const Host& h) { rewrite_in_place(h, ""); },
     [](const std::string&, const std::string&) { return std::string(); }},
    {"emptied_and_refilled_before_the_failing_sync", "fdatasync", [](const Host& h) { rewrite_in_place(h, kOther); },
     [](const std::string&, const std::string&) { return kOther; }},
    // Another server's message after the run's bytes is never cut off.
    {"appended_to_before_the_failing_sync", "fdatasync", [](const Host& h) { append(h, kOther); },
     [](const std::string& before, const std::string& answer) { return before + answer + kOther; }},
    // After a failed close the name is looked at again: it now names
    // another file, which is left alone.
    {"replaced_before_the_failing_close", "close",
     [](const Host& h) {
       h.write("import.new", kOther);
       ASSERT_EQ(::rename(h.path("import.new").c_str(), h.path("import.txt").c_str()), 0);
     },
     [](const std::string&, const std::string&) { return kOther; }},
};

class Meddling : public ::testing::TestWithParam<MeddleCase> {};

TEST_P(Meddling, LeavesEveryoneElsesBytesAlone) {
  TORVIN_REQUIRE_STRACE();
  const MeddleCase& c = GetParam();
  const Scenario* scenario = find_scenario("filtered_listing_with_bookmark");
  ASSERT_NE(scenario, nullptr);
  const Baseline base = make_baseline(*scenario);
  const Point* point = nullptr;
  for (const Point& p : base.points)
    if (p.syscall == c.syscall && p.file == "import.txt" && (p.syscall != "close" || p.wrote)) point = &p;
  ASSERT_NE(point, nullptr);

  Host host;
  scenario->setup(host);
  const std::string before = snapshot(host).at("import.txt");
  const size_t written = before.size() + base.answer.size();
  // The answer is written just before the call that waits.
  const Outcome outcome =
      run_with_injection(host, *scenario, *point, "error=EIO:delay_enter=2000000", nullptr, [&](int) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::error_code ec;
        while (std::filesystem::file_size(host.path("import.txt"), ec) != written &&
               std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        c.meddle(host);
      });

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "Error writing import.txt: #5\n");
  const Snapshot after = snapshot(host);
  EXPECT_EQ(shown(after.count("import.txt") ? after.at("import.txt") : "(missing)"),
            shown(c.left(before, base.answer)));
  EXPECT_EQ(after.count(scenario->request_file), 1u);

  // The host runs the kept request again: whatever the failed run left,
  // and whatever mark it left for it, the next run leaves the file as it
  // is, answers once, and leaves no mark.
  const Outcome again = run_in(host, scenario->request_file);
  EXPECT_EQ(again.status, 0) << again.err;
  const Snapshot last = snapshot(host);
  EXPECT_EQ(shown(last.count("import.txt") ? last.at("import.txt") : "(missing)"),
            shown(c.left(before, base.answer) + base.answer));
  EXPECT_EQ(last.count("TORVIN/torvin.jnl"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Runs, Meddling, ::testing::ValuesIn(kCases), test::ByName());

}  // namespace
}  // namespace torvin::fault
