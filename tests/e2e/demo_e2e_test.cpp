// The README's first command, tools/demo, on the built programs: a real
// exchange on a copy of the sample host, which itself stays as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tool.h"

namespace torvin::test {
namespace {

// Every file and folder of the sample host, a file with its bytes.
std::map<std::string, std::string> sample_host() {
  const std::string dir = std::string(TORVIN_SOURCE_DIR) + "/examples/host/";
  std::map<std::string, std::string> entries;
  for (const std::string& name : tree(dir)) entries[name] = name.ends_with("/") ? "" : read_file(dir + name);
  return entries;
}

// The text from `from` up to the next heading of the demo.
std::string section(const std::string& text, const std::string& from) {
  const size_t start = text.find(from);
  if (start == std::string::npos) return "<no " + from + ">";
  const size_t end = text.find("\n=== ", start + 1);
  return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

TEST(Demo, RunsAWholeExchangeOnACopyOfTheSampleHost) {
  const std::map<std::string, std::string> before = sample_host();
  const TempFolder cwd;
  const std::string bin = std::filesystem::path(TORVIN_HOST_BINARY).parent_path().string();
  const ProcessResult r = run_program(std::string(TORVIN_SOURCE_DIR) + "/tools/demo", {bin}, cwd.dir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  EXPECT_NE(r.out.find("$ torvin-host send HOST --from Q1ABC --title HELP\n\n"
                       "SP Q1ABC\nTorVin help\n" +
                       project_file("doc/torvin.hlp") + "\n/EX\n"),
            std::string::npos);

  const std::string listing = section(r.out, "$ torvin-host send HOST --from Q1ABC --title 4130");
  EXPECT_TRUE(
      listing.starts_with("$ torvin-host send HOST --from Q1ABC --title 4130\n\n"
                          "#\nSP Q1ABC @ Q9BBS < TORVIN\nTorVin reply\n"
                          "  4140 B  1402 DX    @NA     Q6MNO  261221    Pacific "
                          "DXpedition QSL route\n"))
      << listing;
  EXPECT_NE(listing.find("\n  4135 B   990 SALE  @EU     Q7UVW  261216    For sale: rotator with "
                         "control b\n"),
            std::string::npos);
  EXPECT_TRUE(
      listing.ends_with("\n  4130 B  2890 PACKET@EU     Q2XYZ  261214    New 9k6 user "
                        "port on Q8BBS\n/EX\n\n"))
      << listing;

  const std::string filtered = section(r.out, "$ torvin-host send HOST --from Q1ABC --title 4125");
  EXPECT_EQ(filtered.find(" SALE "), std::string::npos) << filtered;
  EXPECT_EQ(filtered.find("  4128 "), std::string::npos) << filtered;
  EXPECT_NE(filtered.find("\n  4125 B  1711 ALL   @EU     Q1ABC  261212  L Looking for a 9k6 "
                          "modem schemati\n/EX\n"
                          "#\nSP Q1ABC @ Q9BBS\nTorVin: command confirmation\n"
                          "Your filter has been saved.\n/EX\n"
                          "#\nSP Q1ABC @ Q9BBS\nTorVin: your current filter\n"
                          "-----\n- > SALE\n+ > ALL ! s *TEST*\n/EX\n"),
            std::string::npos)
      << filtered;

  EXPECT_TRUE(
      r.out.ends_with("$ torvin-host explain HOST --from Q1ABC 4128\n\n"
                      "message 4128: type B, status N, from Q6MNO to ALL @WW, title \"TEST please ignore\"\n"
                      "filter: the saved filter TORVIN/Q1ABC.flt\n"
                      "for Q1ABC: not listed\n"
                      "because: filter line 2 decides: + > ALL ! s *TEST*\n"
                      "  its condition \"> ALL\" matches the addressee ALL\n"
                      "  its exception \"s *TEST*\" matches the title TEST PLEASE IGNORE, which turns the "
                      "line's verdict round\n"))
      << r.out.substr(r.out.size() > 600 ? r.out.size() - 600 : 0);

  EXPECT_EQ(sample_host(), before);
  EXPECT_EQ(tree(cwd.dir()), std::vector<std::string>{});
}

}  // namespace
}  // namespace torvin::test
