/*
 * Checks how the host's paths, callsign and address are taken from configuration text. Each test
 * builds the text in a string, opens it as an in-memory stream and compares the values that come
 * back, so no file on disk is needed. The path cases depend on which line counts as the 5th or
 * 14th: one line more or less before it shifts the values.
 */
#include "request/host_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace torvin {
namespace {

// Takes the text by value because fmemopen needs a writable buffer that outlives the stream; `f`
// is closed before the parameter goes.
HostPaths paths_of(std::string text) {
  const Stream f(fmemopen(text.data(), text.size(), "r"), "init.srv");
  return read_host_paths(f);
}

// Both ends are inclusive, and no line starts with "#", so each one counts.
std::string data_lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line" + std::to_string(i) + "\n";
  return s;
}

TEST(ReadHostPaths, CountsDataLinesButNotComments) {
  const HostPaths p = paths_of("# comment\n" + data_lines(1, 3) + "\n" +  // an empty line counts
                               "/var/bbs/ msg dir\n" + "# between\n" + data_lines(6, 13) +
                               "/var/bbs/import.txt\tcomment\n" + "line 15\n");
  EXPECT_EQ(p.dirmes_path, "/var/bbs/dirmes.sys");
  EXPECT_EQ(p.import_path, "/var/bbs/import.txt");
}

TEST(ReadHostPaths, TakesValuesAsTheyStand) {
  // A blank before "#" makes a data line; the 14th line may lack its newline.
  EXPECT_EQ(paths_of(data_lines(1, 3) + " # data\n\n" + data_lines(6, 13) + "import").import_path, "import");
  EXPECT_EQ(paths_of(data_lines(1, 3) + " # data\n\n" + data_lines(6, 13) + "import").dirmes_path, "dirmes.sys");
  const HostPaths short_file = paths_of(data_lines(1, 4));
  EXPECT_EQ(short_file.dirmes_path, "");
  EXPECT_EQ(short_file.import_path, "");
}

TEST(ReadHostPaths, ValuesEndAtACarriageReturnToo) {
  std::string crlf;
  for (int i = 1; i <= 14; ++i) crlf += (i == 5 ? std::string("msg/") : i == 14 ? "out.txt" : "v") + "\r\n";
  const HostPaths p = paths_of(crlf);
  EXPECT_EQ(p.dirmes_path, "msg/dirmes.sys");
  EXPECT_EQ(p.import_path, "out.txt");
  EXPECT_EQ(paths_of(data_lines(1, 13) + "in\rside\n").import_path, "in");
}

TEST(ReadHostSettings, TakesTheCallsignAndAddressAsValuesToo) {
  const struct {
    const char* name;
    std::string text;
    const char* callsign;
    const char* address;
  } rows[] = {
      {"remarks after a blank and a tab", "# station\nQ9BBS callsign\nQ9BBS.#XX.EU\taddress\n", "Q9BBS",
       "Q9BBS.#XX.EU"},
      {"carriage returns", "Q9BBS\r\nQ9BBS\r\n", "Q9BBS", "Q9BBS"},
      {"an empty first data line", "\nQ9BBS\n", "", "Q9BBS"},
      {"one line only", "Q9BBS", "Q9BBS", ""},
  };
  for (const auto& row : rows) {
    std::string text = row.text;
    const Stream f(fmemopen(text.data(), text.size(), "r"), "init.srv");
    const HostSettings settings = read_host_settings(f);
    EXPECT_EQ(settings.callsign, row.callsign) << row.name;
    EXPECT_EQ(settings.address, row.address) << row.name;
  }
}

TEST(ReadHostPaths, ReadsLongLinesInPieces) {
  // A 300-character line is two data lines; a piece that starts with "#"
  // is a comment.
  const std::string long_line = std::string(255, 'x') + "tail\n";
  const std::string comment_piece = std::string(255, 'y') + "#comment\n";
  EXPECT_EQ(paths_of(data_lines(1, 3) + long_line + data_lines(6, 14)).dirmes_path, "taildirmes.sys");
  EXPECT_EQ(paths_of(data_lines(1, 4) + comment_piece + "dir/\n").dirmes_path, std::string(255, 'y') + "dirmes.sys");
  // Values are kept whole, however long.
  const std::string deep(200, 'd');
  EXPECT_EQ(paths_of(data_lines(1, 4) + deep + "/\n").dirmes_path, deep + "/dirmes.sys");
}

}  // namespace
}  // namespace torvin
