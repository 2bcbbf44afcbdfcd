// The README's first command, tools/demo, on the built programs: a real
// exchange on a copy of the sample host, which itself stays as it is.
//
// Its output is fixed: the sample host's messages and dates, the filter it
// sends and the answers of the built programs, the dates of the listing
// lines written in UTC as the tests run (TZ=UTC). It is compared whole with
// tests/data/demo.golden, in which the one part that is another file of the
// project, the manual that HELP is answered with, stands as the line
// "@doc/torvin.hlp@": that file is read in its place, so that the golden
// output does not hold a second copy of the manual. The demo ends with the
// report of its own run log, whose figures that depend on the clock are
// left out of the comparison: each time stands as "<time>", and the rows of
// the runs per day, the runs per hour and the run times as one line
// "<as the clock gives it>" each (without_clock below). After a change to
// the demo's output, write it anew with
//   TZ=UTC tools/demo build/dev > tests/data/demo.golden
// put the manual's line back in place of the manual, and the clock's
// figures as without_clock() writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tool.h"

namespace torvin::test {
namespace {

constexpr char kManualLine[] = "@doc/torvin.hlp@";

// Every file and folder of the sample host, a file with its bytes.
std::map<std::string, std::string> sample_host() {
  const std::string dir = std::string(TORVIN_SOURCE_DIR) + "/examples/host/";
  std::map<std::string, std::string> entries;
  for (const std::string& name : tree(dir)) entries[name] = name.ends_with("/") ? "" : read_file(dir + name);
  return entries;
}

// The demo's whole output, as the golden file gives it with the manual in
// the place of its line.
std::string golden_output() {
  std::string golden = project_file("tests/data/demo.golden");
  const size_t at = golden.find(kManualLine);
  if (at != std::string::npos) golden.replace(at, sizeof kManualLine - 1, project_file("doc/torvin.hlp"));
  return golden;
}

// The demo's output without what depends on the clock: the times of its
// report, and the bodies of the sections whose rows and figures follow the
// hour and the speed of the runs.
std::string without_clock(std::string out) {
  out = std::regex_replace(out, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"), "<time>");
  for (const std::string heading : {"Runs per day (UTC)", "Runs per hour of the day (UTC)", "Run times"}) {
    const std::string head = "\n" + heading + "\n" + std::string(heading.size(), '-') + "\n";
    const size_t start = out.find(head);
    if (start == std::string::npos) continue;
    const size_t body = start + head.size();
    const size_t end = out.find("\n\n", body);
    out.replace(body, (end == std::string::npos ? out.size() - 1 : end) - body, "<as the clock gives it>");
  }
  return out;
}

// The line where `got` first parts from `want`, with its number, or "" when
// they are the same.
std::string first_difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  size_t start = at;
  while (start > 0 && got[start - 1] != '\n') --start;
  const size_t line = 1 + static_cast<size_t>(std::count(got.begin(), got.begin() + static_cast<long>(start), '\n'));
  return "line " + std::to_string(line) + ": \"" + got.substr(start, got.find('\n', start) - start) +
         "\" instead of \"" + want.substr(start, want.find('\n', start) - start) + "\"";
}

TEST(Demo, RunsAWholeExchangeOnACopyOfTheSampleHost) {
  const std::map<std::string, std::string> before = sample_host();
  const TempFolder cwd;
  const std::string bin = std::filesystem::path(TORVIN_HOST_BINARY).parent_path().string();
  const ProcessResult r = run_program(std::string(TORVIN_SOURCE_DIR) + "/tools/demo", {bin}, cwd.dir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(first_difference(without_clock(r.out), golden_output()), "");
  EXPECT_EQ(sample_host(), before);
  EXPECT_EQ(tree(cwd.dir()), std::vector<std::string>{});
}

// The sample host's requests are written as a BBS writes a message: the
// text ends with the line "/EX".
TEST(SampleHost, RequestFilesEndWithTheExLine) {
  for (const char* name : {"request.txt", "request-help.txt"}) {
    const std::string bytes = project_file(std::string("examples/host/") + name);
    EXPECT_TRUE(bytes.ends_with("\n/EX\n")) << name;
    EXPECT_EQ(bytes.find("/EX\n"), bytes.size() - 4) << name;
  }
}

}  // namespace
}  // namespace torvin::test
