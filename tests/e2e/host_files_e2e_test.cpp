// End-to-end tests of the host configuration and of the faults of the
// environment: files that cannot be opened or written. A run that fails
// this way leaves the import file as it was and the request file in place,
// so that the host can run it again; a bookmark
// that cannot be stored comes after the replies and loses only the bookmark.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "e2e_expect.h"
#include "host.h"
#include "messages.h"
#include "support/case_name.h"

namespace torvin::test {
namespace {

const std::string kHead = "#\nSP Q1ABC < TORVIN\nTorVin reply\n";

// ---------------------------------------------------------------------------
// init.srv: which lines count, and what a line's value is.

TEST(InitSrv, CommentsDoNotCountEmptyAndBlankLinesDo) {
  Host h;
  h.write("init.srv",
          "# TORVIN host configuration\n"
          "value1\n"                  // data line 1
          "\n"                        // 2: an empty line counts
          " # begins with a blank\n"  // 3: not a comment
          "#comment\n"
          "value4 x\n"                     // 4
          "data/ the message directory\n"  // 5: value cut at the blank
          "# a comment between the 5th and the 14th data line\n"
          "v6\n"
          "v7\n"
          "#c\n"
          "v8\n"
          "v9\n"
          "\n"  // 10
          "v11\n"
          "v12\n"
          "v13\n"
          "out.txt\tthe import file\n"  // 14: value cut at the tab
          "wrong.txt\n"
          "\x01\xff never read\n" +
              std::string(400, 'z') + "\n");
  h.write("data/dirmes.sys", dirmes({Bulletin(5, 10, "From data")}));
  h.write_dirmes({Bulletin(6, 10, "From the host folder")});
  const RunResult r = h.ask(request("Q1ABC", "1"));
  ExpectAnswered(r);
  EXPECT_EQ(h.read("out.txt"), kHead + "     5 B    10 ALL           Q5DEF  231114  L From data\n/EX\n");
  EXPECT_FALSE(h.exists("import.txt"));
  EXPECT_FALSE(h.exists("wrong.txt"));
  EXPECT_FALSE(h.exists("request.txt"));
}

TEST(InitSrv, FourteenthDataLineWithoutFinalNewline) {
  Host h;
  h.write("init.srv", "v1\nv2\nv3\nv4\n./\nv6\nv7\nv8\nv9\nv10\nv11\nv12\nv13\nlast-import.txt");
  h.write_dirmes({Bulletin(5, 10, "Five")});
  const RunResult r = h.ask(request("Q1ABC", "1"));
  ExpectAnswered(r);
  EXPECT_EQ(h.read("last-import.txt"), kHead + "     5 B    10 ALL           Q5DEF  231114  L Five\n/EX\n");
}

struct FifthLineCase : NamedRow {
  std::string fifth_line;
  std::string dirmes_rel;  // where the message directory is then read from
};

class FifthDataLine : public ::testing::TestWithParam<FifthLineCase> {};

TEST_P(FifthDataLine, NamesTheFolderOfDirmesSys) {
  const FifthLineCase& c = GetParam();
  Host h;
  h.write("init.srv", "v1\nv2\nv3\nv4\n" + c.fifth_line + "\nv6\nv7\nv8\nv9\nv10\nv11\nv12\nv13\nimport.txt\n");
  h.write(c.dirmes_rel, dirmes({Bulletin(5, 10, "Right one")}));
  if (c.dirmes_rel != "dirmes.sys") h.write_dirmes({Bulletin(6, 10, "Wrong one")});
  const RunResult r = h.ask(request("Q1ABC", "1"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + "     5 B    10 ALL           Q5DEF  231114  L Right one\n/EX\n");
}

INSTANTIATE_TEST_SUITE_P(Values, FifthDataLine,
                         ::testing::Values(FifthLineCase{"empty_value", "", "dirmes.sys"},
                                           FifthLineCase{"blank_first", " data/", "dirmes.sys"},
                                           FifthLineCase{"dot_slash", "./", "dirmes.sys"},
                                           FifthLineCase{"folder", "data/", "data/dirmes.sys"},
                                           FifthLineCase{"folder_then_blank", "data/ text", "data/dirmes.sys"},
                                           FifthLineCase{"folder_then_tab", "data/\ttext", "data/dirmes.sys"},
                                           FifthLineCase{"no_separator", "msg_", "msg_dirmes.sys"},
                                           FifthLineCase{"nested", "a/b/c/", "a/b/c/dirmes.sys"}),
                         ByName());

// A physical line of more than 255 characters (with its newline) is read as
// several lines, each judged on its own.
struct LongLineCase : NamedRow {
  size_t length;       // characters before the newline of the 6th data line
  std::string import;  // the file that then receives the reply
};

class LongInitLine : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongInitLine, IsReadInPiecesThatEachCount) {
  const LongLineCase& c = GetParam();
  Host h;
  h.write("init.srv", "v1\nv2\nv3\nv4\n./\n" + std::string(c.length, 'x') + "\nv\nv\nv\nv\nv\nc.txt\nb.txt\na.txt\n");
  h.write_dirmes({Bulletin(5, 10, "Five")});
  const RunResult r = h.ask(request("Q1ABC", "1"));
  ExpectAnswered(r);
  EXPECT_EQ(h.read(c.import), kHead + "     5 B    10 ALL           Q5DEF  231114  L Five\n/EX\n");
  for (const char* other : {"a.txt", "b.txt", "c.txt"}) {
    if (c.import != other) {
      EXPECT_FALSE(h.exists(other)) << other;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongInitLine,
                         ::testing::Values(LongLineCase{"fits_254", 254, "a.txt"},
                                           LongLineCase{"two_pieces_255", 255, "b.txt"},
                                           LongLineCase{"two_pieces_300", 300, "b.txt"},
                                           LongLineCase{"two_pieces_509", 509, "b.txt"},
                                           LongLineCase{"three_pieces_510", 510, "c.txt"}),
                         ByName());

TEST(InitSrv, PieceOfACommentLineThatIsADataLine) {
  Host h;
  // The first 255 characters are a comment; the rest, "sub/", is read as a
  // line of its own, the 5th data line.
  h.write("init.srv",
          "v1\nv2\nv3\nv4\n#" + std::string(254, 'c') + "sub/\nv6\nv7\nv8\nv9\nv10\nv11\nv12\nv13\nimport.txt\nv15\n");
  h.write("sub/dirmes.sys", dirmes({Bulletin(5, 10, "In sub")}));
  const RunResult r = h.ask(request("Q1ABC", "1"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + "     5 B    10 ALL           Q5DEF  231114  L In sub\n/EX\n");
}

TEST(InitSrv, PieceOfADataLineThatIsAComment) {
  Host h;
  // The 6th data line's last piece begins with "#": a comment, not counted.
  h.write("init.srv",
          "v1\nv2\nv3\nv4\n./\n" + std::string(255, 'a') + "#more\nv7\nv8\nv9\nv10\nv11\nv12\nv13\nimport.txt\nv15\n");
  h.write_dirmes({Bulletin(5, 10, "Five")});
  const RunResult r = h.ask(request("Q1ABC", "1"));
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, kHead + "     5 B    10 ALL           Q5DEF  231114  L Five\n/EX\n");
  EXPECT_FALSE(h.exists("v13"));
}

TEST(InitSrv, LongPathsAreKeptWhole) {
  Host h;
  const std::string dir =
      std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(60, 'f') + "/";  // 183 characters
  const std::string import = std::string(146, 'i') + ".txt";                                 // 150 characters
  h.write("init.srv", "v1\nv2\nv3\nv4\n" + dir + "\nv6\nv7\nv8\nv9\nv10\nv11\nv12\nv13\n" + import + "\n");
  h.write(dir + "dirmes.sys", dirmes({Bulletin(5, 10, "Far away")}));
  const RunResult r = h.ask(request("Q1ABC", "1"));
  ExpectAnswered(r);
  EXPECT_EQ(h.read(import), kHead + "     5 B    10 ALL           Q5DEF  231114  L Far away\n/EX\n");
  EXPECT_FALSE(h.exists("request.txt"));
}

// An init.srv written with CRLF line ends names the same files.
TEST(InitSrv, CarriageReturnsEndTheValues) {
  Host h;
  std::string init = "# host configuration\r\n";
  for (int line = 1; line <= 14; ++line)
    init += (line == 5 ? std::string("./") : line == 14 ? "import.txt" : "value") + "\r\n";
  h.write("init.srv", init);
  h.write_dirmes({Bulletin(5, 10, "Five")});
  const RunResult r = h.ask(request("Q1ABC", "1"));
  ExpectAnswered(r);
  EXPECT_EQ(h.read("import.txt"), kHead + "     5 B    10 ALL           Q5DEF  231114  L Five\n/EX\n");
  EXPECT_FALSE(h.exists("import.txt\r"));
}

// A folder that is not a host's gets no work folder.
TEST(InitSrv, MissingIsFatalAndMakesNoWorkFolder) {
  Host h;
  h.remove("init.srv");
  h.write_dirmes({Bulletin(5, 10, "Five")});
  h.write_request(request("Q1ABC", "1"));
  const RunResult r = h.run();
  ExpectFatal(r, "Error opening init.srv: #2\n");
  EXPECT_FALSE(h.exists("TORVIN"));
  EXPECT_EQ(h.read("request.txt"), request("Q1ABC", "1"));
  EXPECT_FALSE(h.exists("import.txt"));
}

struct ShortInitCase : NamedRow {
  std::string init;
};

class ShortInitSrv : public ::testing::TestWithParam<ShortInitCase> {};

TEST_P(ShortInitSrv, NamesTheMissingImportFileAndMakesNothing) {
  Host h;
  h.write("init.srv", GetParam().init);
  h.write_dirmes({Bulletin(5, 10, "Five")});
  h.write_request(request("Q1ABC", "1"));
  const RunResult r = h.run();
  ExpectFatal(r, "Error reading init.srv: no import file on data line 14\n");
  EXPECT_EQ(h.read("request.txt"), request("Q1ABC", "1"));
  EXPECT_FALSE(h.exists("import.txt"));
  EXPECT_FALSE(h.exists("TORVIN"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ShortInitSrv,
    ::testing::Values(ShortInitCase{"empty_file", ""}, ShortInitCase{"only_comments", "# a\n# b\n#\n"},
                      ShortInitCase{"four_data_lines", "v1\nv2\nv3\nv4\n"},
                      ShortInitCase{"thirteen_data_lines", "v1\nv2\nv3\nv4\n./\nv6\nv7\nv8\nv9\nv10\nv11\nv12\nv13\n"},
                      ShortInitCase{"thirteen_data_lines_and_comments",
                                    "v1\nv2\nv3\nv4\n./\nv6\nv7\nv8\nv9\nv10\nv11\nv12\nv13\n#import.txt\n"
                                    "# import.txt\n"},
                      ShortInitCase{"fourteenth_value_empty",
                                    "v1\nv2\nv3\nv4\n./\nv6\nv7\nv8\nv9\nv10\nv11\nv12\nv13\n import.txt\n"}),
    ByName());

// ---------------------------------------------------------------------------
// The message directory cannot be opened: nothing is appended to the import
// file (not even the head of the listing reply), the request file stays.

struct MissingDirmesCase : NamedRow {
  std::string fifth_line;
  std::string title;
  std::string error;
};

class MissingDirmes : public ::testing::TestWithParam<MissingDirmesCase> {};

TEST_P(MissingDirmes, IsFatalAndChangesNothing) {
  const MissingDirmesCase& c = GetParam();
  Host h;
  h.write_init(c.fifth_line, "import.txt");
  const std::string before = "SP Q7OLD\nAn earlier message\nbody\n/EX\n";
  h.write("import.txt", before);
  h.write("TORVIN/torvin.dat", bookmark("Q1ABC", 3));
  const std::string req = request("Q1ABC", c.title, "R:231114/1200Z @:Q9ZZZ.EU\n");
  h.write_request(req);
  const RunResult r = h.run();
  ExpectFatal(r, c.error);
  EXPECT_EQ(r.appended, "");
  EXPECT_EQ(h.read("import.txt"), before);
  EXPECT_EQ(h.read("request.txt"), req);
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 3));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingDirmes,
    ::testing::Values(MissingDirmesCase{"number", "./", "350", "Error opening ./dirmes.sys: #2\n"},
                      MissingDirmesCase{"bookmark", "./", "0", "Error opening ./dirmes.sys: #2\n"},
                      MissingDirmesCase{"reply_to", "./", "350 q2xyz@q3bbs", "Error opening ./dirmes.sys: #2\n"},
                      MissingDirmesCase{"missing_folder", "data/", "350", "Error opening data/dirmes.sys: #2\n"},
                      MissingDirmesCase{"empty_folder_value", "", "350", "Error opening dirmes.sys: #2\n"}),
    ByName());

TEST(MissingDirmes, ImportFileNotThereBeforeStaysEmpty) {
  Host h;
  h.write_request(request("Q1ABC", "350"));
  const RunResult r = h.run();
  ExpectFatal(r, "Error opening ./dirmes.sys: #2\n");
  // The open for appending may have created it, but empty.
  EXPECT_EQ(h.read("import.txt").value_or(""), "");
  EXPECT_TRUE(h.exists("request.txt"));
}

TEST(MissingDirmes, HelpAndErrorRepliesDoNotNeedIt) {
  Host h;
  h.write_request(request("Q1ABC", "what"));
  RunResult r = h.run();
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, "SP Q1ABC\nTorVin error\n" + kHint + "/EX\n");
  h.write_request(request("Q1ABC", "HELP"));
  r = h.run();
  ExpectAnswered(r);
  EXPECT_EQ(r.appended, "SP Q1ABC\nTorVin help\nCan't open TORVIN/torvin.hlp!\n/EX\n");
}

// ---------------------------------------------------------------------------
// The import file cannot be opened or written.

struct ImportOpenCase : NamedRow {
  std::string import_path;
  std::string error;
};

class UnopenableImport : public ::testing::TestWithParam<ImportOpenCase> {};

TEST_P(UnopenableImport, IsFatalAndLeavesTheRequest) {
  const ImportOpenCase& c = GetParam();
  Host h;
  h.write_init("./", c.import_path);
  h.write_dirmes({Bulletin(5, 10, "Five")});
  h.write_request(request("Q1ABC", "1"));
  const RunResult r = h.run();
  ExpectFatal(r, c.error);
  EXPECT_EQ(h.read("request.txt"), request("Q1ABC", "1"));
  EXPECT_EQ(h.read("TORVIN/torvin.dat").value_or(""), "");
}

INSTANTIATE_TEST_SUITE_P(Paths, UnopenableImport,
                         ::testing::Values(ImportOpenCase{"missing_folder", "nodir/import.txt",
                                                          "Error opening nodir/import.txt: #2\n"},
                                           ImportOpenCase{"a_folder", "TORVIN", "Error opening TORVIN: #21\n"},
                                           ImportOpenCase{"below_a_plain_file", "init.srv/import.txt",
                                                          "Error opening init.srv/import.txt: #20\n"}),
                         ByName());

struct FullImportCase : NamedRow {
  std::string title;
};

class FullImport : public ::testing::TestWithParam<FullImportCase> {};

TEST_P(FullImport, WriteErrorIsFatal) {
  Host h;
  h.write_init("./", "/dev/full");
  h.write_dirmes({Bulletin(5, 10, "Five"), Bulletin(6, 10, "Six")});
  h.write("TORVIN/torvin.hlp", "Manual\n");
  const std::string req = request("Q1ABC", GetParam().title);
  h.write_request(req);
  const RunResult r = h.run();
  ExpectFatal(r, "Error writing /dev/full: #28\n");
  EXPECT_EQ(h.read("request.txt"), req);
  EXPECT_EQ(h.read("TORVIN/torvin.dat").value_or(""), "");
}

INSTANTIATE_TEST_SUITE_P(Replies, FullImport,
                         ::testing::Values(FullImportCase{"listing", "1"}, FullImportCase{"empty_listing", "100"},
                                           FullImportCase{"bookmark_listing", "0"}, FullImportCase{"help", "HELP"},
                                           FullImportCase{"request_error", "nonsense"},
                                           FullImportCase{"help_by_number", "-2"},
                                           FullImportCase{"request_error_by_number", "-1"}),
                         ByName());

// ---------------------------------------------------------------------------
// The request file cannot be opened.

TEST(RequestFile, MissingIsFatalAfterTheImportFileWasOpened) {
  Host h;
  h.write_dirmes({Bulletin(5, 10, "Five")});
  const RunResult r = h.run({"nosuch.txt"});
  ExpectFatal(r, "Error opening nosuch.txt: #2\n");
  EXPECT_EQ(h.read("import.txt").value_or(""), "");
  EXPECT_EQ(h.read("TORVIN/torvin.dat").value_or(""), "");
}

TEST(RequestFile, MissingKeepsEarlierImportBytes) {
  Host h;
  h.write_dirmes({Bulletin(5, 10, "Five")});
  h.write("import.txt", "SP Q7OLD\nOld\n/EX\n");
  const RunResult r = h.run({"spool/none.txt"});
  ExpectFatal(r, "Error opening spool/none.txt: #2\n");
  EXPECT_EQ(h.read("import.txt"), "SP Q7OLD\nOld\n/EX\n");
}

// ---------------------------------------------------------------------------
// A plain file named TORVIN where the work folder should be.

// A bookmark that cannot be written is reported like one that cannot be
// opened; the replies are in place by then and stay.
// A write that fails in the middle of a long listing, once the output
// buffer (256 KiB) filled and some bytes went out, leaves the import file
// as it was before the run.
TEST(ImportFile, AWriteThatFailsHalfWayIsUndone) {
  Host h;
  const std::string before = "SP Q7OLD\nOld\n/EX\n";
  h.write("import.txt", before);
  std::vector<Msg> many;
  for (int i = 1; i <= 6000; ++i) many.push_back(Bulletin(i, 10, "Bulletin number " + std::to_string(i)));
  h.write_dirmes(many);
  h.write_request(request("Q1ABC", "1"));
  Command limited = h.torvin();
  limited.max_file_size = 10000;
  const RunResult r = h.run_command(limited);
  ExpectFatal(r, "Error writing import.txt: #27\n");
  EXPECT_EQ(h.read("import.txt"), before);
  EXPECT_TRUE(h.exists("request.txt"));
  EXPECT_EQ(h.read("TORVIN/torvin.dat").value_or(""), "");
}

// The store holds 8 records of 96 bytes and may grow to 100 (the limit
// leaves room for the error line too), so the new record is cut short.
TEST(BookmarkStore, AFailedWriteIsReported) {
  Host h;
  h.write_init("./", "/dev/null");
  std::string store;
  for (int i = 0; i < 8; ++i) store += bookmark("Q9OT" + std::to_string(i), i);
  h.write("TORVIN/torvin.dat", store);
  h.write_dirmes({Bulletin(5, 10, "Five")});
  h.write_request(request("Q1ABC", "1"));
  Command limited = h.torvin();
  limited.max_file_size = 100;
  const RunResult r = h.run_command(limited);
  ExpectFatal(r, "Error writing TORVIN/torvin.dat: #27\n");
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), store + "Q1AB");
  EXPECT_FALSE(h.exists("request.txt"));
}

// Without its work folder a run cannot take the lock, so every title stops
// there, before a byte is appended, and leaves the request for a retry.
class WorkFolderIsAPlainFile : public ::testing::TestWithParam<std::string> {};

TEST_P(WorkFolderIsAPlainFile, StopsAtTheLock) {
  Host h;
  h.write("TORVIN", "not a folder\n");
  h.write_dirmes({Bulletin(5, 10, "Five"), Bulletin(6, 10, "Six")});
  const std::string req = request("Q1ABC", GetParam());
  const RunResult r = h.ask(req);
  ExpectFatal(r, "Error opening TORVIN/torvin.lck: #20\n");
  EXPECT_EQ(h.read("import.txt").value_or(""), "");
  EXPECT_EQ(h.read("request.txt"), req);
  EXPECT_EQ(h.read("TORVIN"), "not a folder\n");
}

INSTANTIATE_TEST_SUITE_P(Titles, WorkFolderIsAPlainFile, ::testing::Values("1", "0", "7", "help"), ByName());

// ---------------------------------------------------------------------------
// Runs at the same time: a run holds an exclusive flock on TORVIN/torvin.lck,
// a file created empty and never removed.

TEST(RunLock, LockFileIsCreatedEmptyAndKept) {
  Host h;
  h.write_dirmes({Bulletin(5, 10, "Five")});
  RunResult r = h.ask(request("Q1ABC", "1"));
  ExpectAnswered(r);
  EXPECT_EQ(h.read("TORVIN/torvin.lck"), "");
  r = h.ask(request("Q1ABC", "help"));
  ExpectAnswered(r);
  EXPECT_EQ(h.read("TORVIN/torvin.lck"), "");
}

TEST(RunLock, RunWaitsWhileAnotherHoldsTheLock) {
  Host h;
  h.write_dirmes({Bulletin(5, 10, "Five")});
  h.write("TORVIN/torvin.lck", "");
  const int fd = ::open(h.path("TORVIN/torvin.lck").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::string import_while_locked = "<unread>";
  bool request_while_locked = false;
  h.write_request(request("Q1ABC", "1"));
  const auto started = std::chrono::steady_clock::now();
  Command run = h.torvin();
  run.while_running = [&](int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    import_while_locked = h.read("import.txt").value_or("");
    request_while_locked = h.exists("request.txt");
    ::flock(fd, LOCK_UN);
  };
  const RunResult r = h.run_command(run);
  const auto took = std::chrono::steady_clock::now() - started;
  ::close(fd);
  ExpectAnswered(r);
  EXPECT_GE(took, std::chrono::milliseconds(700));
  EXPECT_EQ(import_while_locked, "");
  EXPECT_TRUE(request_while_locked);
  EXPECT_EQ(r.appended, kHead + "     5 B    10 ALL           Q5DEF  231114  L Five\n/EX\n");
  EXPECT_FALSE(h.exists("request.txt"));
  EXPECT_EQ(h.read("TORVIN/torvin.dat"), bookmark("Q1ABC", 6));
}

}  // namespace
}  // namespace torvin::test
