// Single failed calls whose whole outcome is written out: the exact line on
// standard error, the exit status, and every file left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "e2e_expect.h"
#include "fault_harness.h"
#include "support/case_name.h"

namespace torvin::fault {
namespace {

struct Case : test::NamedRow {
  const char* scenario;
  const char* syscall;
  int on_file;
  const char* file;
  const char* error;  // as strace names it
  const char* err;    // the whole of standard error; "" for a run that answers as a clean one
};

// Once the parser has read past the routing lines, it asks where it is and
// goes back to the start of the body's first line. A position that cannot
// be had, or gone back to, is a failed read of the request, not a body that
// starts somewhere else (a filter section taken for text, and a listing
// without it).
const Case kCases[] = {
    {"position_after_the_first_body_line", "filtered_listing_with_bookmark", "lseek", 1, "request.txt", "EIO",
     "Error reading request.txt: #5\n"},
    {"going_back_to_the_body", "filtered_listing_with_bookmark", "lseek", 2, "request.txt", "EIO",
     "Error reading request.txt: #5\n"},
    // The answer that cannot be forced to the disk is not in: it is undone.
    {"sync_of_the_answer", "filtered_listing_with_bookmark", "fdatasync", 1, "import.txt", "EIO",
     "Error writing import.txt: #5\n"},
    // A file that cannot be synced at all (a device, a pipe) says so with
    // EINVAL; the answer is in as far as it can be.
    {"sync_of_an_import_file_that_cannot_be_synced", "filtered_listing_with_bookmark", "fdatasync", 1, "import.txt",
     "EINVAL", ""},
    // The rename of a saved filter is done; a failed sync of its folder
    // after it is not reported.
    {"sync_of_the_work_folder_after_a_save", "save_and_show_over_an_existing_filter", "fsync", 1, "TORVIN", "EIO", ""},
    // The bookmark store comes after the replies are in: they stay, the
    // request is put away, and the failure is reported.
    {"read_of_the_bookmark_store", "filtered_listing_with_bookmark", "read", 1, "TORVIN/torvin.dat", "EIO",
     "Error reading TORVIN/torvin.dat: #5\n"},
};

class NamedFailure : public ::testing::TestWithParam<Case> {};

TEST_P(NamedFailure, HasTheOutcomeTheSystemNames) {
  TORVIN_REQUIRE_STRACE();
  const Case& c = GetParam();
  const Scenario* scenario = find_scenario(c.scenario);
  ASSERT_NE(scenario, nullptr);
  const Baseline base = make_baseline(*scenario);
  const Point* point = nullptr;
  for (const Point& p : base.points)
    if (p.syscall == c.syscall && p.on_file == c.on_file && p.file == c.file) point = &p;
  ASSERT_NE(point, nullptr) << "the clean run makes no " << c.syscall << " #" << c.on_file << " on " << c.file;

  Host host;
  scenario->setup(host);
  std::string hit;
  const Outcome o = run_with_injection(host, *scenario, *point, std::string("error=") + c.error, &hit);
  ASSERT_EQ(hit, point->name());
  const bool answered = std::string(c.err).empty();
  EXPECT_EQ(o.status, answered ? 0 : 1);
  EXPECT_EQ(o.err, c.err);
  EXPECT_EQ(o.out, "");

  // Every file as the clean run leaves it, or as before when the run
  // failed before its replies were in; the lock file is left either way.
  // A failure after the replies keeps them and puts the request away.
  const bool replies_in = answered || point->index > base.safe_index;
  Snapshot expected = answered ? base.after : base.before;
  if (replies_in && !answered) {
    expected["import.txt"] = base.after.at("import.txt");
    expected.erase(scenario->request_file);
  }
  Snapshot after = snapshot(host);
  after.erase("TORVIN/torvin.lck");
  expected.erase("TORVIN/torvin.lck");
  for (const auto& [file, bytes] : expected) {
    EXPECT_EQ(shown(after.count(file) ? after.at(file) : "(missing)"), shown(bytes)) << file;
    after.erase(file);
  }
  for (const auto& [file, bytes] : after) ADD_FAILURE() << "the run left " << file << ": " << shown(bytes);
}

INSTANTIATE_TEST_SUITE_P(Calls, NamedFailure, ::testing::ValuesIn(kCases), test::ByName());

}  // namespace
}  // namespace torvin::fault
