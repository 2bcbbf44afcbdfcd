#include "common/import_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "support/temp_folder.h"

namespace torvin {
namespace {

using test::read_file;

// Two import files open at once each have a buffer of their own: neither's
// bytes reach the other file, however they are interleaved and however
// long, and a third open after the second closed appends after its bytes.
TEST(ImportFile, TwoOpenAtOnceEachAppendOnlyTheirOwnBytes) {
  const test::TempFolder folder("import-test");
  const std::string a = folder.path("a.txt");
  const std::string b = folder.path("b.txt");
  std::string want_a;
  std::string want_b;
  {
    ImportFile first(a);
    {
      ImportFile second(b);
      for (int i = 0; i < 30000; ++i) {
        const std::string line_a = "a line " + std::to_string(i) + "\n";
        const std::string line_b = "the other file's line " + std::to_string(i) + "\n";
        first.write(line_a);
        second.write(line_b);
        want_a += line_a;
        want_b += line_b;
      }
      second.close();
    }
    // The second is closed; a third opens the same file again.
    ImportFile third(b);
    third.write("third\n");
    want_b += "third\n";
    third.close();
    first.close();
  }
  EXPECT_EQ(read_file(a), want_a);
  EXPECT_EQ(read_file(b), want_b);
}

}  // namespace
}  // namespace torvin
