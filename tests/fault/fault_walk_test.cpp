// Every file system call of each representative run, made to fail in turn.
//
// For each call of the clean run that touches a file of the host folder,
// a fresh host folder is built and the run is made again with that one
// call failing. What the run leaves must be a clean failure (exit status 1,
// one line on standard error that names the file and the error, nothing
// appended, the request kept, every store whole) or the behaviour that the
// system names for that failure (the filter error of a save or a delete
// that failed, a lock or a mark that the run can do without, ...).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "e2e_expect.h"
#include "expectations.h"
#include "fault_harness.h"

namespace torvin::fault {
namespace {

class FailEachCall : public ::testing::TestWithParam<size_t> {};

TEST_P(FailEachCall, EveryFailureIsReportedAndLosesNothing) {
  TORVIN_REQUIRE_STRACE();
  const Scenario& scenario = scenarios()[GetParam()];
  const Baseline base = make_baseline(scenario);
  ASSERT_FALSE(base.points.empty());

  size_t failed = 0;
  for (const Point& point : base.points) {
    const int error = fitting_error(point.syscall);
    const std::string inject = "error=" + error_name(error);
    Host host;
    scenario.setup(host);
    const Snapshot before = snapshot(host);
    std::string hit;
    const Outcome outcome = run_with_injection(host, scenario, point, inject, &hit);
    const std::string how = "(" + error_name(error) + "; strace -e inject=" + point.syscall + ":" + inject +
                            ":when=" + std::to_string(point.occurrence) + ")";
    if (hit != point.name()) {
      ADD_FAILURE() << "In the run " << scenario.name << ", the failure meant for " << point.name() << " " << how
                    << " hit " << (hit.empty() ? std::string("no call") : hit);
      continue;
    }
    ++failed;
    const std::string why = check_failed_point(base, point, error, outcome, before, snapshot(host));
    EXPECT_EQ(why, "") << "In the run " << scenario.name << ", a failed " << point.name() << " " << how << ": " << why;
  }
  std::printf("%s: %zu calls failed in turn\n", scenario.name.c_str(), failed);
  RecordProperty("points_failed", static_cast<int>(failed));
}

INSTANTIATE_TEST_SUITE_P(Runs, FailEachCall, ::testing::Range<size_t>(0, scenarios().size()), ByScenarioName());

// A row of the C library's own repeated reads that names no call of its
// scenario's clean run would answer for nothing: each names one.
TEST(RepeatedCalls, EachNamesACallOfItsScenariosCleanRun) {
  TORVIN_REQUIRE_STRACE();
  for (const RepeatedCall& row : repeated_calls()) {
    const Scenario* scenario = find_scenario(row.scenario);
    ASSERT_NE(scenario, nullptr) << row.scenario;
    const Baseline base = make_baseline(*scenario);
    const bool found =
        std::any_of(base.points.begin(), base.points.end(), [&](const Point& p) { return p.name() == row.point; });
    EXPECT_TRUE(found) << row.scenario << ": " << row.point;
  }
}

}  // namespace
}  // namespace torvin::fault
