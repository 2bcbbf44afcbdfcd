// Runs killed at every point where they change a file, and at random
// moments of a long listing.
//
// After each kill the host does what it does with a request that was not
// answered: it runs the same request again when its file is still there;
// when the file is gone, the next request (a HELP from another station)
// comes. Then every message in the import file must be whole and end with
// "/EX", the answer must be there in full at least once, the bookmark
// store and the saved filter must be the old or the new bytes, and no
// file that a later run would trip on may be left.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "e2e_expect.h"
#include "expectations.h"
#include "fault_harness.h"

namespace torvin::fault {
namespace {

// The calls that a kill is made at: every call that creates, changes,
// syncs, closes, renames or removes a file.
bool is_kill_point(const Point& p) {
  static const std::set<std::string> calls = {"open",   "openat",    "creat",     "write",  "pwrite64", "writev",
                                              "fsync",  "fdatasync", "close",     "rename", "renameat", "renameat2",
                                              "unlink", "unlinkat",  "ftruncate", "mkdir",  "mkdirat"};
  return calls.count(p.syscall) > 0;
}

// What the host does after a run that did not finish; true when it ran the
// same request again.
bool run_the_host_again(const Host& host, const Scenario& scenario, Outcome* next) {
  if (host.exists(scenario.request_file)) {
    *next = run_in(host, scenario.request_file);
    return true;
  }
  write_follow_up(host);
  *next = run_in(host, kFollowUpFile);
  return false;
}

class KillEachCall : public ::testing::TestWithParam<size_t> {};

TEST_P(KillEachCall, TheNextRunFindsEverythingWhole) {
  TORVIN_REQUIRE_STRACE();
  const Scenario& scenario = scenarios()[GetParam()];
  const Baseline base = make_baseline(scenario);

  size_t killed = 0;
  for (const Point& point : base.points) {
    if (!is_kill_point(point)) continue;
    Host host;
    scenario.setup(host);
    std::string hit;
    const Outcome outcome = run_with_injection(host, scenario, point, "signal=KILL", &hit);
    const std::string how =
        "(strace -e inject=" + point.syscall + ":signal=KILL:when=" + std::to_string(point.occurrence) + ")";
    if (hit != point.name() || !outcome.killed) {
      ADD_FAILURE() << "In the run " << scenario.name << ", the kill meant for " << point.name() << " " << how
                    << " hit " << (hit.empty() ? std::string("no call") : hit)
                    << (outcome.killed ? "" : " and the run was not killed");
      continue;
    }
    ++killed;
    Outcome next;
    const bool retried = run_the_host_again(host, scenario, &next);
    const std::string why = check_after_kill(base, next, retried, snapshot(host));
    EXPECT_EQ(why, "") << "In the run " << scenario.name << ", killed at " << point.name() << " " << how << ", then "
                       << (retried ? "the same request again" : "the next request") << ": " << why;
  }
  // A trace that named no call of the run would leave nothing to kill.
  EXPECT_GT(killed, 0U) << "no call of the run " << scenario.name << " was killed";
  std::printf("%s: %zu runs killed in turn\n", scenario.name.c_str(), killed);
  RecordProperty("points_killed", static_cast<int>(killed));
}

INSTANTIATE_TEST_SUITE_P(Runs, KillEachCall, ::testing::Range<size_t>(0, scenarios().size()), ByScenarioName());

// Runs torvin, kills it `delay` after the start, and waits.
void run_and_kill_after(const Host& host, const std::string& request, std::chrono::microseconds delay) {
  run_in(host, request, {}, [delay](int pid) {
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
  });
}

// A listing of 6000 messages: an answer of more than the import file's
// buffer (256 KiB), so that it reaches the file in more than one write and a
// kill can fall between them.
TEST(KillAtRandomMoments, OfALongListing) {
  TORVIN_REQUIRE_STRACE();  // the clean run that the kills are judged by is traced
  const Scenario* scenario = find_scenario("long_listing_after_earlier_bytes");
  ASSERT_NE(scenario, nullptr);
  const Baseline base = make_baseline(*scenario);
  ASSERT_GT(base.answer.size(), size_t{256} << 10);

  // The length of a whole run, without strace.
  std::chrono::microseconds whole{0};
  {
    Host host;
    scenario->setup(host);
    const auto start = std::chrono::steady_clock::now();
    const Outcome o = run_in(host, scenario->request_file);
    whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(o.status, 0);
  }

  std::mt19937 random(20261223);
  std::uniform_int_distribution<long> moment(0, whole.count());
  constexpr int kKills = 40;
  int cut_short = 0;  // kills that left the request unanswered
  int half = 0;       // kills that left half an answer for the next run to cut back
  for (int i = 0; i < kKills; ++i) {
    const std::chrono::microseconds delay{moment(random)};
    Host host;
    scenario->setup(host);
    run_and_kill_after(host, scenario->request_file, delay);
    if (host.exists(scenario->request_file)) ++cut_short;
    const std::string import = host.read("import.txt").value_or("");
    if (import.size() > base.before.at("import.txt").size() && import.substr(import.size() - 4) != "/EX\n") ++half;
    Outcome next;
    const bool retried = run_the_host_again(host, *scenario, &next);
    const std::string why = check_after_kill(base, next, retried, snapshot(host));
    EXPECT_EQ(why, "") << "Killed " << delay.count() << " us after the start of a run of " << whole.count()
                       << " us, then " << (retried ? "the same request again" : "the next request") << ": " << why;
  }
  std::printf("%d kills in a run of %lld us: %d before the answer was in, %d with half an answer\n", kKills,
              static_cast<long long>(whole.count()), cut_short, half);
}

}  // namespace
}  // namespace torvin::fault
