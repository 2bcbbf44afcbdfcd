/*
 * Tests the wording and the limits of judge_file_system() and size_words() on made-up figures,
 * without touching a disk. The first test gives each row the mount point /srv and the account bbs
 * and compares both verdict and text; the second goes through sizes around which the unit or the
 * plural changes, up to the largest 64-bit number.
 */
#include "host/file_system.h"

#include <gtest/gtest.h>

#include <string>

namespace torvin::host {
namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;
constexpr uint64_t kGiB = 1024 * kMiB;

TEST(JudgeFileSystem, FailsWhatStopsEveryRunAndWarnsOfWhatMay) {
  const std::string listing = "a listing of all 2000 messages at 78 characters a line";
  // 79 is 78 characters and the line end; the product, 158000 bytes, appears in the texts as 154.3
  // KiB.
  const uint64_t listing_bytes = uint64_t{2000} * 79;
  // The figures stand in the order read_only, free_bytes, inodes, free_inodes. Two rows lie at the
  // limit of 1048576 + 158000 = 1206576 bytes: one byte less warns, the exact sum is ok. Both
  // sizes round to 1.2 MiB, so the warning shows the same figure twice. With 4096 bytes left the
  // verdict is still a warning, since full means 0.
  const struct {
    const char* name;
    FileSystemFigures figures;
    uint64_t answer_bytes;
    Verdict verdict;
    std::string text;
  } rows[] = {
      {"plenty of room", {false, 80 * kGiB, 1000, 900}, listing_bytes, Verdict::ok, "writable, 80.0 GiB free for bbs"},
      {"read-only, however much room",
       {true, 80 * kGiB, 1000, 900},
       listing_bytes,
       Verdict::fail,
       "read-only (mounted at /srv): every run fails before its first byte and appends nothing; fix: mount -o "
       "remount,rw /srv, or keep the files on a writable file system"},
      {"full",
       {false, 0, 1000, 900},
       listing_bytes,
       Verdict::fail,
       "full, no space left for bbs: every run fails before its first byte and appends nothing; fix: make room on "
       "the file system mounted at /srv"},
      {"less than a listing of every message and 1 MiB",
       {false, kMiB + listing_bytes - 1, 1000, 900},
       listing_bytes,
       Verdict::warning,
       "nearly full, only 1.2 MiB free for bbs, less than 1.2 MiB (" + listing +
           ", 154.3 KiB, and 1.0 MiB for torvin's own files): a run that finds it full fails and appends nothing; "
           "fix: make room on the file system mounted at /srv"},
      {"exactly a listing of every message and 1 MiB",
       {false, kMiB + listing_bytes, 1000, 900},
       listing_bytes,
       Verdict::ok,
       "writable, 1.2 MiB free for bbs"},
      {"where no answer goes, less than 1 MiB",
       {false, 40 * kKiB, 1000, 900},
       0,
       Verdict::warning,
       "nearly full, only 40.0 KiB free for bbs, less than the 1.0 MiB for torvin's own files: a run that finds "
       "it full fails and appends nothing; fix: make room on the file system mounted at /srv"},
      {"one block left",
       {false, 4096, 1000, 900},
       0,
       Verdict::warning,
       "nearly full, only 4.0 KiB free for bbs, less than the 1.0 MiB for torvin's own files: a run that finds "
       "it full fails and appends nothing; fix: make room on the file system mounted at /srv"},
      {"no free inodes",
       {false, 80 * kMiB, 1000, 0},
       0,
       Verdict::warning,
       "no free inodes for bbs: torvin cannot create a file there (a saved filter; its lock, mark or bookmark store "
       "when one is missing); fix: make room on the file system mounted at /srv"},
      {"a file system that counts no inodes",
       {false, 80 * kMiB, 0, 0},
       0,
       Verdict::ok,
       "writable, 80.0 MiB free for bbs"},
  };
  for (const auto& row : rows) {
    // Rows without an answer pass no words for it either, as check_file_systems() does; the text
    // then speaks of torvin's own files alone.
    const Finding v =
        judge_file_system(row.figures, "/srv", "bbs", row.answer_bytes, row.answer_bytes == 0 ? "" : listing);
    EXPECT_EQ(v.verdict, row.verdict) << row.name;
    EXPECT_EQ(v.text, row.text) << row.name;
  }
}

TEST(SizeWords, ShowsBytesThenBinaryUnits) {
  // UINT64_MAX becomes 2^64 when converted to double, and 2^64 / 2^60 gives 16.0 EiB, so the last
  // unit is enough for the whole range.
  const std::pair<uint64_t, const char*> rows[] = {
      {0, "0 bytes"},    {1, "1 byte"},     {1023, "1023 bytes"},         {1024, "1.0 KiB"},
      {1536, "1.5 KiB"}, {kMiB, "1.0 MiB"}, {85'368'709'120, "79.5 GiB"}, {UINT64_MAX, "16.0 EiB"},
  };
  for (const auto& [bytes, words] : rows) EXPECT_EQ(size_words(bytes), words) << bytes;
}

}  // namespace
}  // namespace torvin::host
