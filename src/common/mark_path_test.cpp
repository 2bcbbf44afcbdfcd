#include "common/mark_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/case_name.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace torvin {
namespace {

using test::ByName;
using test::NamedRow;

TEST(MarkName, ShortNamesWhole) {
  EXPECT_EQ(mark_name("import.txt"), ".import.txt.torvin");
  // The longest name that is kept whole makes a mark of 255 bytes.
  const std::string longest(255 - 8, 'x');
  EXPECT_EQ(mark_name(longest), "." + longest + ".torvin");
}

TEST(MarkName, LongNamesKeepTheirStartAndTheHashOfTheWhole) {
  const std::string name(248, 'y');  // ".<name>.torvin" would be 256 bytes
  const std::string mark = mark_name(name);
  EXPECT_EQ(mark.size(), 1 + 200 + 1 + 16 + 7);
  EXPECT_EQ(mark.substr(0, 202), "." + std::string(200, 'y') + "~");
  EXPECT_TRUE(mark.ends_with(".torvin"));
  // Two long names that share their first 200 bytes have two marks.
  EXPECT_NE(mark, mark_name(std::string(200, 'y') + std::string(48, 'z')));
}

TEST(Fnv1a64, KnownValues) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ull);
}

struct PathCase : NamedRow {
  std::string import_path;
  std::string mark_path;
};

// Without a link on the way, the mark is named through the path's folder.
const PathCase kPlainPaths[] = {
    {"plain_name", "import.txt", ".import.txt.torvin"},
    {"folder_above", "../spool/import.txt", "../spool/.import.txt.torvin"},
    {"absolute", "/var/bbs/import.txt", "/var/bbs/.import.txt.torvin"},
    {"in_the_root", "/import.txt", "/.import.txt.torvin"},
    {"dot_folder", "./import.txt", "./.import.txt.torvin"},
};

class PlainPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(PlainPath, NamesTheMarkBesideIt) { EXPECT_EQ(import_mark_path(GetParam().import_path), GetParam().mark_path); }

INSTANTIATE_TEST_SUITE_P(Paths, PlainPath, ::testing::ValuesIn(kPlainPaths), ByName());

// A link's mark is beside the file at the end of its chain.
TEST(ImportMarkPath, FollowsLinksToTheirEnd) {
  const test::TempFolder dir("mark-path");
  const std::string& root = dir.dir();
  ASSERT_EQ(::mkdir((root + "/spool").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((root + "/bbs").c_str(), 0755), 0);
  test::write_file(root + "/spool/imp.txt", "");
  ASSERT_EQ(::symlink("../spool/imp.txt", (root + "/bbs/hop").c_str()), 0);
  ASSERT_EQ(::symlink("hop", (root + "/bbs/import.txt").c_str()), 0);
  ASSERT_EQ(::symlink((root + "/spool/missing.txt").c_str(), (root + "/bbs/dangling").c_str()), 0);

  EXPECT_EQ(import_mark_path(root + "/bbs/import.txt"), root + "/bbs/../spool/.imp.txt.torvin");
  // A link to a file not yet there: the mark goes where the file will be.
  EXPECT_EQ(import_mark_path(root + "/bbs/dangling"), root + "/spool/.missing.txt.torvin");
}

}  // namespace
}  // namespace torvin
