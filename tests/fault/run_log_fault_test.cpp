// What the run log says of a run whose calls another program or the
// system answered otherwise than in a clean run: bytes of another program
// between two writes of the answer, and a request file that was gone when
// the run came to delete it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "fault_harness.h"
#include "support/files.h"

namespace torvin::fault {
namespace {

// The log's lines with the time and the duration replaced by "*".
std::string steady(const std::string& log) {
  static const std::regex kTime("time=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z ");
  static const std::regex kMs(" ms=[0-9]+\n");
  return std::regex_replace(std::regex_replace(log, kTime, "time=* "), kMs, " ms=*\n");
}

// The scenario `name` with the run log there, empty.
Scenario with_run_log(const std::string& name) {
  const Scenario* found = find_scenario(name);
  if (found == nullptr) throw std::runtime_error("no scenario " + name);
  Scenario s = *found;
  s.setup = [setup = found->setup](const Host& host) {
    setup(host);
    host.write("TORVIN/torvin.log", "");
  };
  return s;
}

// The point of `syscall` number `on_file` on `file` in the clean run.
const Point* point_of(const Baseline& base, const std::string& syscall, const std::string& file, int on_file) {
  for (const Point& p : base.points)
    if (p.syscall == syscall && p.file == file && p.on_file == on_file) return &p;
  return nullptr;
}

// Another server appends its message while the run waits before its
// answer's second write: the run answers, and its line says so.
TEST(RunLogOfAFaultedRun, NamesBytesOfAnotherProgramBetweenTheAnswersWrites) {
  TORVIN_REQUIRE_STRACE();
  const Scenario s = with_run_log("long_listing_after_earlier_bytes");
  const Baseline base = make_baseline(s);
  const std::string clean = steady(base.after.at("TORVIN/torvin.log"));
  EXPECT_EQ(clean, "time=* request=request.txt sender=Q1ABC title=1 answer=listing lines=5272 status=0 ms=*\n");
  const Point* second = point_of(base, "write", "import.txt", 2);
  ASSERT_NE(second, nullptr);

  Host host;
  s.setup(host);
  const std::string before = test::read_file(host.path("import.txt"));
  const std::string other = "SP Q3OTH @ Q9BBS < QSLSRV\nQSL list\nNew cards.\n/EX\n";
  const Outcome outcome = run_with_injection(host, s, *second, "delay_enter=1000000", nullptr, [&](int) {
    // The first write is in; the second one waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code ec;
    while (std::filesystem::file_size(host.path("import.txt"), ec) <= before.size() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    test::append_file(host.path("import.txt"), other);
  });
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(
      steady(test::read_file(host.path("TORVIN/torvin.log"))),
      "time=* request=request.txt sender=Q1ABC title=1 answer=listing lines=5272 interleaved=yes status=0 ms=*\n");
}

// The answer is in, and the request file cannot be deleted: the line names
// it, unless it was gone already (another run, or the host, put it away).
TEST(RunLogOfAFaultedRun, NamesARequestFileThatStaysButNotOneThatIsGone) {
  TORVIN_REQUIRE_STRACE();
  const Scenario s = with_run_log("filtered_listing_with_bookmark");
  const Baseline base = make_baseline(s);
  const Point* unlink = point_of(base, "unlink", s.request_file, 1);
  if (unlink == nullptr) unlink = point_of(base, "unlinkat", s.request_file, 1);
  ASSERT_NE(unlink, nullptr);
  const std::string line = steady(base.after.at("TORVIN/torvin.log"));
  EXPECT_EQ(line, "time=* request=request.txt sender=Q1ABC title=110 answer=listing lines=21 status=0 ms=*\n");
  const struct {
    const char* error;
    std::string line;
  } cases[] = {
      {"ENOENT", line},
      {"EACCES",
       "time=* request=request.txt sender=Q1ABC title=110 answer=listing lines=21 undeleted=\"request.txt: #13\" "
       "status=0 "
       "ms=*\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Host host;
    s.setup(host);
    std::string hit;
    const Outcome outcome = run_with_injection(host, s, *unlink, std::string("error=") + c.error, &hit);
    EXPECT_NE(hit, "");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(steady(test::read_file(host.path("TORVIN/torvin.log"))), c.line);
  }
}

}  // namespace
}  // namespace torvin::fault
