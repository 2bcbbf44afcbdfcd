// The paths that torvin-host shows: a folder and a path in it joined
// without "." pieces.
#include "host/host_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"

namespace torvin::host {
namespace {

using test::ByName;
using test::NamedRow;

// One row: the two arguments of path_in and the exact text expected. The first string in a row's
// braces goes to the NamedRow base, because aggregate initialization fills bases before members.
struct PathCase : NamedRow {
  std::string dir;
  std::string rel;
  std::string path;
};

class PathIn : public ::testing::TestWithParam<PathCase> {};

// path_in works on text alone, so none of the folders in the rows has to exist.
TEST_P(PathIn, LeavesOutTheDotPiecesOfTheJoin) {
  const PathCase& c = GetParam();
  EXPECT_EQ(path_in(c.dir, c.rel), c.path);
}

// In "dots_inside" the join is "/srv/./bbs/./msg/./dirmes.sys", whose kept pieces are srv, bbs,
// msg and dirmes.sys. "root" joins to "//.", which has no piece left but keeps its leading slash.
// "hidden_name_kept" holds the rule that a piece goes only when it is exactly ".", not when it
// starts with one.
INSTANTIATE_TEST_SUITE_P(
    Joins, PathIn,
    ::testing::Values(PathCase{"here_and_a_dot_folder", ".", "./dirmes.sys", "dirmes.sys"},
                      PathCase{"folder_and_a_dot_folder", "bbs", "./dirmes.sys", "bbs/dirmes.sys"},
                      PathCase{"folder_with_a_slash", "bbs/", "import.txt", "bbs/import.txt"},
                      PathCase{"dot_folder_given", "./bbs", "TORVIN/torvin.log", "bbs/TORVIN/torvin.log"},
                      PathCase{"dots_inside", "/srv/./bbs", "./msg/./dirmes.sys", "/srv/bbs/msg/dirmes.sys"},
                      PathCase{"double_slashes", "bbs//x", "a//b", "bbs/x/a/b"},
                      PathCase{"absolute_path_stands_for_itself", "bbs", "/var/spool/./import.txt",
                               "/var/spool/import.txt"},
                      PathCase{"dot_dot_kept", "bbs", "../spool/import.txt", "bbs/../spool/import.txt"},
                      PathCase{"only_dots_give_the_folder", ".", "./", "."},
                      PathCase{"folder_with_final_slash", "bbs", "msg/", "bbs/msg/"}, PathCase{"root", "/", ".", "/"},
                      PathCase{"hidden_name_kept", ".", ".import.txt.torvin", ".import.txt.torvin"}),
    ByName());

}  // namespace
}  // namespace torvin::host
