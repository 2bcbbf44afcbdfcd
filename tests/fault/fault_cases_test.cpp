// Single failed calls whose whole outcome is written out: the exact line on
// standard error, the exit status, and the files left. Each is a place where
// a failure was once taken for something else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "e2e_expect.h"
#include "fault_harness.h"

namespace torvin::fault {
namespace {

struct Case {
  const char* name;
  const char* scenario;
  const char* syscall;
  int on_file;
  const char* file;
  const char* err;  // the whole of standard error
};

// The parser notes where each line after the title starts and goes back to
// the start of the body once it has read past the routing lines. A position
// that cannot be had is a failed read of the request, not a body that starts
// somewhere else (a filter section taken for text, and a listing without it).
const Case kCases[] = {
    {"position_before_the_routing_lines", "filtered_listing_with_bookmark", "lseek", 1, "request.txt",
     "Error reading request.txt: #5\n"},
    {"position_before_the_body", "filtered_listing_with_bookmark", "lseek", 2, "request.txt",
     "Error reading request.txt: #5\n"},
    {"going_back_to_the_body", "filtered_listing_with_bookmark", "lseek", 3, "request.txt",
     "Error reading request.txt: #5\n"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class NamedFailure : public ::testing::TestWithParam<Case> {};

TEST_P(NamedFailure, EndsTheRunAndChangesNothing) {
  TORVIN_REQUIRE_STRACE();
  const Case& c = GetParam();
  const Scenario* scenario = nullptr;
  for (const Scenario& s : scenarios())
    if (s.name == c.scenario) scenario = &s;
  ASSERT_NE(scenario, nullptr);
  const Baseline base = make_baseline(*scenario);
  const Point* point = nullptr;
  for (const Point& p : base.points)
    if (p.syscall == c.syscall && p.on_file == c.on_file && p.file == c.file) point = &p;
  ASSERT_NE(point, nullptr) << "the clean run makes no " << c.syscall << " #" << c.on_file << " on "
                            << c.file;

  Host host;
  scenario->setup(host);
  std::string hit;
  const Outcome o = run_with_injection(host, *scenario, *point, "error=EIO", &hit);
  ASSERT_EQ(hit, point->name());
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, c.err);
  EXPECT_EQ(o.out, "");
  // Every file as before, the request and the import file too; only the
  // lock file of the runs is new.
  Snapshot after = snapshot(host);
  after.erase("TORVIN/torvin.lck");
  for (const auto& [file, bytes] : base.before) {
    EXPECT_EQ(shown(after[file]), shown(bytes)) << file;
    after.erase(file);
  }
  for (const auto& [file, bytes] : after) ADD_FAILURE() << "the run left " << file << ": " << shown(bytes);
}

INSTANTIATE_TEST_SUITE_P(Calls, NamedFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace torvin::fault
