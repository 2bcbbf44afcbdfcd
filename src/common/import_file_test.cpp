#include "common/import_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "common/file_calls.h"
#include "common/mark_path.h"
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

// ---------------------------------------------------------------------------
// Each promise of the import file, with one of its system calls failed: a
// table of the platform's calls in which the Nth call of one name fails
// with an error, and every write of the import file is held to the bound
// of the mark on the disk.

struct Failure {
  std::string call;  // "" for none
  int nth = 1;       // 0: every such call
  int error = EIO;
  int seen = 0;
};
Failure g_failure;
std::string g_mark_path;  // the mark whose bound every write must keep to
int g_beyond_bound = 0;   // writes that went past it

bool failing(const char* call) {
  if (g_failure.call != call) return false;
  ++g_failure.seen;
  if (g_failure.nth != 0 && g_failure.seen != g_failure.nth) return false;
  errno = g_failure.error;
  return true;
}

const FileCalls kFaulty = {
    [](const char* path, int flags, mode_t mode) { return failing("open") ? -1 : ::open(path, flags, mode); },
    [](int fd) { return failing("close") ? -1 : ::close(fd); },
    [](int fd, const void* bytes, size_t count) -> ssize_t {
      if (failing("write")) return -1;
      const std::optional<AppendMark> mark = AppendMark::parse(test::read_file_if_there(g_mark_path).value_or(""));
      const off_t end = ::lseek(fd, 0, SEEK_END);
      if (!mark || end + static_cast<off_t>(count) > mark->bound) ++g_beyond_bound;
      return ::write(fd, bytes, count);
    },
    [](int fd, void* bytes, size_t count, off_t offset) -> ssize_t {
      return failing("pread") ? -1 : ::pread(fd, bytes, count, offset);
    },
    [](int fd, const void* bytes, size_t count, off_t offset) -> ssize_t {
      return failing("pwrite") ? -1 : ::pwrite(fd, bytes, count, offset);
    },
    [](int fd, off_t offset, int whence) -> off_t { return failing("lseek") ? -1 : ::lseek(fd, offset, whence); },
    [](int fd, struct stat* st) { return failing("fstat") ? -1 : ::fstat(fd, st); },
    [](const char* path, struct stat* st) { return failing("stat") ? -1 : ::stat(path, st); },
    [](const char* path, struct stat* st) { return failing("lstat") ? -1 : ::lstat(path, st); },
    [](int fd, int operation) { return failing("flock") ? -1 : ::flock(fd, operation); },
    [](int fd, off_t length) { return failing("ftruncate") ? -1 : ::ftruncate(fd, length); },
    [](int fd) { return failing("fdatasync") ? -1 : ::fdatasync(fd); },
    [](int fd) { return failing("fsync") ? -1 : ::fsync(fd); },
    [](const char* path) { return failing("unlink") ? -1 : ::unlink(path); },
};

constexpr char kBefore[] = "SP Q5OLD\nOld\n/EX\n";

// What a run writes: a message of `lines` lines, long enough for several
// writes of the buffer when `lines` is large.
std::string answer_of(int lines) {
  std::string answer = "#\nSP Q1ABC < TORVIN\nTorVin reply\n";
  for (int i = 0; i < lines; ++i)
    answer += "  " + std::to_string(100000 + i) + " B   100 ALL   Q8XYZ  231114  A line\n";
  return answer + "/EX\n";
}

struct PromiseCase {
  const char* name;
  Failure failure;
  int lines;                // of the answer
  std::string thrown;       // the fatal line, "" for none
  std::string file;         // the import file after the run (kBefore + ...)
  bool mark_names_the_end;  // the mark on the disk names the file's end, for the next run
};

std::vector<PromiseCase> promise_cases() {
  const std::string small = answer_of(3);
  const std::string big = answer_of(10000);
  return {
      {"answered", {}, 3, "", kBefore + small, false},
      {"a_long_answer_of_several_writes", {}, 10000, "", kBefore + big, false},
      {"the_file_cannot_be_opened", {"open", 1, EACCES}, 3, "Error opening a.txt: #13\n", kBefore, false},
      {"the_file_cannot_be_locked", {"flock", 1, ENOLCK}, 3, "Error opening a.txt: #37\n", kBefore, false},
      {"the_path_names_another_file_every_time", {"stat", 0, ENOENT}, 3, "Error opening a.txt: #11\n", kBefore, false},
      {"the_mark_cannot_be_made", {"open", 2, EACCES}, 3, "Error opening .a.txt.torvin: #13\n", kBefore, false},
      {"the_mark_cannot_be_written", {"pwrite", 1, EIO}, 3, "Error writing .a.txt.torvin: #5\n", kBefore, false},
      {"the_mark_cannot_be_synced", {"fdatasync", 1, EIO}, 3, "Error writing .a.txt.torvin: #5\n", kBefore, false},
      {"the_folder_cannot_be_synced", {"fsync", 1, EIO}, 3, "Error writing .a.txt.torvin: #5\n", kBefore, false},
      {"a_write_fails", {"write", 1, ENOSPC}, 3, "Error writing a.txt: #28\n", kBefore, false},
      {"a_later_write_fails", {"write", 2, EIO}, 10000, "Error writing a.txt: #5\n", kBefore, false},
      {"the_landing_cannot_be_seen", {"lseek", 1, EIO}, 3, "Error writing a.txt: #5\n", kBefore, false},
      {"the_file_cannot_be_synced", {"fdatasync", 2, EIO}, 3, "Error writing a.txt: #5\n", kBefore, false},
      {"a_file_that_cannot_be_synced_at_all", {"fdatasync", 2, EINVAL}, 3, "", kBefore + small, false},
      {"the_emptied_mark_cannot_be_synced",
       {"fdatasync", 3, EIO},
       3,
       "Error writing .a.txt.torvin: #5\n",
       kBefore,
       false},
      // (the first close is the folder's, after its sync)
      {"the_close_fails", {"close", 2, EIO}, 3, "Error writing a.txt: #5\n", kBefore, false},
      // The cut-back fails too: the bytes stay, and the mark names them.
      {"a_write_and_the_cut_back_fail", {"ftruncate", 1, EIO}, 10000, "Error writing a.txt: #5\n", "", true},
  };
}

class ImportFilePromise : public ::testing::TestWithParam<PromiseCase> {};

TEST_P(ImportFilePromise, HoldsWithACallFailed) {
  const PromiseCase& c = GetParam();
  const test::TempFolder folder("import-promise");
  const std::string path = folder.path("a.txt");
  test::write_file(path, kBefore);
  g_mark_path = folder.path(".a.txt.torvin");
  g_beyond_bound = 0;
  g_failure = c.failure;
  // The cut-back's case: a later write fails first (outside the table's
  // one rule), then the cut-back.
  const bool cut_back_case = c.failure.call == "ftruncate";
  const std::string answer = answer_of(c.lines);
  std::string thrown;
  {
    std::optional<ImportFile> out;
    try {
      // Run from the folder, so that the lines name the files as a run does.
      const std::string cwd = std::filesystem::current_path();
      std::filesystem::current_path(folder.dir());
      struct Back {
        std::string dir;
        ~Back() { std::filesystem::current_path(dir); }
      } back{cwd};
      out.emplace("a.txt", ImportFile::Opener::kRun, "", kFaulty);
      out->write(std::string_view(answer).substr(0, cut_back_case ? answer.size() * 3 / 4 : answer.size()));
      if (cut_back_case) throw FatalError("Error writing a.txt: #5\n");
      out->close();
    } catch (const FatalError& e) {
      thrown = e.line();
      if (out) out->discard();
    }
  }
  const int seen = g_failure.seen;
  g_failure = {};
  EXPECT_EQ(thrown, c.thrown) << seen << " calls of " << c.failure.call;
  EXPECT_EQ(g_beyond_bound, 0) << "a write went past the bound of the mark on the disk";
  const std::string now = test::read_file(path);
  const std::string mark = test::read_file_if_there(g_mark_path).value_or("");
  if (c.mark_names_the_end) {
    const auto m = AppendMark::parse(mark);
    ASSERT_TRUE(m) << "no mark names the bytes that stay: " << mark.size() << " bytes of mark, " << now.size()
                   << " of file";
    EXPECT_EQ(m->start, static_cast<int64_t>(std::string(kBefore).size()));
    EXPECT_EQ(m->end, static_cast<int64_t>(now.size()));
    EXPECT_TRUE(now.starts_with(kBefore));
  } else {
    EXPECT_EQ(now.size(), c.file.size());
    EXPECT_TRUE(now == c.file) << "the import file differs";
    EXPECT_EQ(mark, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, ImportFilePromise, ::testing::ValuesIn(promise_cases()),
                         [](const ::testing::TestParamInfo<PromiseCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace torvin
