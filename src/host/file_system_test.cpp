/*
 * Tests the judgement of a file system and the wording of sizes with made-up figures, so no full
 * or read-only disk is needed. The first test runs a table of figures and uses through
 * judge_file_system and compares each finding's verdict and whole text, which pins the wording as
 * well as the choice of case. The second does the same for size_words, whose output also appears
 * inside the texts of the first.
 */
#include "host/file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvin::host {
namespace {

// Built from each other in binary steps, as size_words divides, so that 80 * kGiB shows as exactly
// 80.0 GiB.
constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;
constexpr uint64_t kGiB = 1024 * kMiB;

// A file system that holds all of torvin's files, and one that holds
// only some of them.
FileSystemUse all_of_it(uint64_t answer_bytes, const std::string& words) {
  // The room in both last blocks stays 0, so on a full file system this use fails at the mark
  // before the import file is considered.
  return {.import = "import.txt",
          .answer_bytes = answer_bytes,
          .answer_words = words,
          .mark = "TORVIN/torvin.jnl",
          .work = true};
}

// The rows go through read-only, full, nearly full and short of inodes, with pairs on both sides
// of a limit. Changing a word in judge_file_system means changing it here too.
TEST(JudgeFileSystem, FailsWhatStopsEveryRunAndWarnsOfWhatMay) {
  const std::string listing = "a listing of all 2000 messages at 78 characters a line";
  // 78 characters and the line end, 2000 times: 158000 bytes, which the expected texts show as
  // 154.3 KiB.
  const uint64_t listing_bytes = uint64_t{2000} * 79;
  const std::string make_room = "; fix: make room on the file system mounted at /srv";
  const FileSystemUse everything = all_of_it(listing_bytes, listing);
  // With no answer the limit is 1 MiB alone, and the warning leaves out the listing.
  const FileSystemUse no_answers = all_of_it(0, "");
  // Without a mark the full case goes straight to the import file; its room of 0 makes it a
  // failure.
  FileSystemUse import_only = {.import = "import.txt", .answer_bytes = listing_bytes, .answer_words = listing};
  FileSystemUse import_with_room = import_only;
  // Room equal to the listing is the least that turns the failure into a warning.
  import_with_room.import_room = listing_bytes;
  FileSystemUse mark_with_room = everything;
  // Enough for the mark, so the judgement passes on to the import file, whose 3939 bytes show as
  // 3.8 KiB and are far short of the listing.
  mark_with_room.mark_room = 4096;
  mark_with_room.import_room = 3939;
  // With neither mark nor import file there, only the trouble with filters and bookmarks is left
  // to report.
  const FileSystemUse work_only = {.work = true};
  // Shared by the rows with and without free inodes: the lack of inodes adds a finding and leaves
  // this one as it is.
  const std::string full_mark =
      "full, no space left for bbs: every run fails before its first byte and appends nothing, since it cannot "
      "write its mark TORVIN/torvin.jnl" +
      make_room;
  const std::string no_inodes =
      "no free inodes for bbs: torvin cannot create a file there (a saved filter; its lock, mark or bookmark store "
      "when one is missing)" +
      make_room;
  // The figures stand in the order read-only, free bytes, inodes, free inodes. The two rows around
  // the limit differ by one byte, 1206575 against 1206576; both show as 1.2 MiB, so the warning
  // names the same size twice while the comparison uses the exact bytes.
  const struct {
    const char* name;
    FileSystemFigures figures;
    FileSystemUse use;
    std::vector<Finding> findings;
  } rows[] = {
      {"plenty of room", {false, 80 * kGiB, 1000, 900}, everything, {{Verdict::ok, "writable, 80.0 GiB free for bbs"}}},
      {"read-only, however much room",
       {true, 80 * kGiB, 1000, 900},
       everything,
       {{Verdict::fail,
         "read-only (mounted at /srv): every run fails before its first byte and appends nothing; fix: mount -o "
         "remount,rw /srv, or keep the files on a writable file system"}}},
      {"full, with the mark", {false, 0, 1000, 900}, everything, {{Verdict::fail, full_mark}}},
      {"full, with a mark whose block has room for it",
       {false, 0, 1000, 900},
       mark_with_room,
       {{Verdict::fail,
         "full, no space left for bbs: the last block of import.txt has room for 3.8 KiB: a run "
         "whose answer does not fit fails and appends nothing (" +
             listing + ", 154.3 KiB)" + make_room}}},
      {"full, the import file alone, its last block short of the longest answer",
       {false, 0, 1000, 900},
       import_only,
       {{Verdict::fail,
         "full, no space left for bbs: the last block of import.txt has room for 0 bytes: a run whose "
         "answer does not fit fails and appends nothing (" +
             listing + ", 154.3 KiB)" + make_room}}},
      {"full, the import file alone, its last block holding the longest answer",
       {false, 0, 1000, 900},
       import_with_room,
       {{Verdict::warning,
         "full, no space left for bbs: the last block of import.txt has room for 154.3 KiB, enough "
         "for " +
             listing +
             " (154.3 KiB), until the answers fill it: a run whose answer does not fit then fails "
             "and appends nothing" +
             make_room}}},
      {"full, the work folder alone",
       {false, 0, 1000, 900},
       work_only,
       {{Verdict::fail,
         "full, no space left for bbs: a filter cannot be saved (the user gets a filter error), and a run that adds a "
         "bookmark fails after its answer is in, with exit status 1" +
             make_room}}},
      {"full, and no free inodes",
       {false, 0, 1000, 0},
       everything,
       {{Verdict::fail, full_mark}, {Verdict::warning, no_inodes}}},
      {"less than a listing of every message and 1 MiB",
       {false, kMiB + listing_bytes - 1, 1000, 900},
       everything,
       {{Verdict::warning, "nearly full, only 1.2 MiB free for bbs, less than 1.2 MiB (" + listing +
                               ", 154.3 KiB, and 1.0 MiB for torvin's own files): a run that finds it full fails and "
                               "appends nothing" +
                               make_room}}},
      {"exactly a listing of every message and 1 MiB",
       {false, kMiB + listing_bytes, 1000, 900},
       everything,
       {{Verdict::ok, "writable, 1.2 MiB free for bbs"}}},
      {"where no answer goes, less than 1 MiB",
       {false, 40 * kKiB, 1000, 900},
       no_answers,
       {{Verdict::warning,
         "nearly full, only 40.0 KiB free for bbs, less than the 1.0 MiB for torvin's own files: a "
         "run that finds it full fails and appends nothing" +
             make_room}}},
      {"one block left",
       {false, 4096, 1000, 900},
       no_answers,
       {{Verdict::warning,
         "nearly full, only 4.0 KiB free for bbs, less than the 1.0 MiB for torvin's own files: a "
         "run that finds it full fails and appends nothing" +
             make_room}}},
      {"nearly full, and no free inodes",
       {false, 4096, 1000, 0},
       no_answers,
       {{Verdict::warning,
         "nearly full, only 4.0 KiB free for bbs, less than the 1.0 MiB for torvin's own files: a "
         "run that finds it full fails and appends nothing" +
             make_room},
        {Verdict::warning, no_inodes}}},
      {"no free inodes", {false, 80 * kMiB, 1000, 0}, no_answers, {{Verdict::warning, no_inodes}}},
      {"a file system that counts no inodes",
       {false, 80 * kMiB, 0, 0},
       no_answers,
       {{Verdict::ok, "writable, 80.0 MiB free for bbs"}}},
  };
  for (const auto& row : rows) {
    const std::vector<Finding> findings = judge_file_system(row.figures, "/srv", "bbs", row.use);
    // Stops the test when the counts differ, since the loop below indexes both lists by the same
    // number and would run past the shorter one.
    ASSERT_EQ(findings.size(), row.findings.size()) << row.name;
    for (size_t i = 0; i < findings.size(); ++i) {
      // A mismatch here is reported with the row's name and the remaining rows still run.
      EXPECT_EQ(findings[i].verdict, row.findings[i].verdict) << row.name;
      EXPECT_EQ(findings[i].text, row.findings[i].text) << row.name;
    }
  }
}

TEST(SizeWords, ShowsBytesThenBinaryUnits) {
  // The rows take the singular, both sides of the step from bytes to KiB, a fraction (1536 / 1024
  // = 1.5), and the top of the range, where the units end and the value stays at 16.0.
  const std::pair<uint64_t, const char*> rows[] = {
      {0, "0 bytes"},    {1, "1 byte"},     {1023, "1023 bytes"},         {1024, "1.0 KiB"},
      {1536, "1.5 KiB"}, {kMiB, "1.0 MiB"}, {85'368'709'120, "79.5 GiB"}, {UINT64_MAX, "16.0 EiB"},
  };
  for (const auto& [bytes, words] : rows) EXPECT_EQ(size_words(bytes), words) << bytes;
}

}  // namespace
}  // namespace torvin::host
