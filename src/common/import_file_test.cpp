#include "common/import_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace torvin {
namespace {

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The run's import file takes the buffer in the program's own storage; one
// more open at the same time takes another, and neither's bytes reach the
// other file, however they are interleaved and however long.
TEST(ImportFile, TwoOpenAtOnceEachAppendOnlyTheirOwnBytes) {
  std::string pattern = (std::filesystem::temp_directory_path() / "torvin-import-test.XXXXXX").string();
  char* folder = ::mkdtemp(pattern.data());
  ASSERT_NE(folder, nullptr);
  const std::string a = std::string(folder) + "/a.txt";
  const std::string b = std::string(folder) + "/b.txt";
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
    // The second gave its buffer back; a third takes one again.
    ImportFile third(b);
    third.write("third\n");
    want_b += "third\n";
    third.close();
    first.close();
  }
  EXPECT_EQ(file_bytes(a), want_a);
  EXPECT_EQ(file_bytes(b), want_b);
  ::unlink(a.c_str());
  ::unlink(b.c_str());
  ::rmdir(folder);
}

}  // namespace
}  // namespace torvin
