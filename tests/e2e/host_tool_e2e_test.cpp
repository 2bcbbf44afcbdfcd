// torvin-host end to end: the built tool in temporary folders, its output,
// exit status and the files it leaves, and the built torvin behind "send".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/append_mark.h"
#include "e2e_expect.h"
#include "host.h"
#include "messages.h"
#include "support/case_name.h"
#include "support/lines.h"
#include "tool.h"

// Records are written with designated initializers: the fields left out
// keep their defaults, which is the point.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace torvin::test {
namespace {

using Words = std::vector<std::string>;

// An empty message directory is exactly these 194 zero bytes, so a test compares dirmes.sys with
// kHeader alone to show that nothing was posted, and with kHeader plus the expected records after
// a post. The parentheses matter: braces would be read as a list of characters, not as a count and
// a fill character.
const std::string kHeader(194, '\0');  // the header record that init writes

// The data lines of an init.srv: every line that is not a comment.
std::vector<std::string> data_lines(const std::string& text) {
  std::vector<std::string> lines;
  // An empty line counts as a data line, since only a leading '#' makes a comment. The test on
  // empty() must come first: it keeps line[0] from being looked at when there is no character. A
  // blank line written into init.srv would therefore shift the indexes that the tests use.
  for (const std::string& line : split_lines(text))
    if (line.empty() || line[0] != '#') lines.push_back(line);
  return lines;
}

std::string first_word(const std::string& line) { return line.substr(0, line.find(' ')); }

// The lines of a command's output.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    // For a last line without a line feed, end is npos and the length becomes huge; substr cuts it
    // down to what is left of the text. "a\nb" gives "a" and "b", and "a\n" gives only "a", with
    // no empty line after it.
    lines.push_back(text.substr(at, end - at));
    // The npos case needs its own branch: npos + 1 wraps round to 0, which would start again at
    // the first line and never end.
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// A host folder made by "torvin-host init" for the BBS Q9BBS, in a
// temporary folder: `top` is that folder, `dir` the host folder "bbs".
struct InitHost {
  // The order of these two members is a rule: dir is computed from top, and members are
  // initialized in the order they are declared, so top must stand first.
  TempFolder top;
  std::string dir = top.path("bbs");
  InitHost() {
    // The tool runs from the folder above and is given the relative name "bbs". That is why the
    // messages expected further down say "bbs/..." and not the full path of the temporary folder.
    // The address differs from the callsign so that a test can tell which of the two a command
    // used.
    const ProcessResult r = run_host_tool({"init", "bbs", "--bbs", "Q9BBS", "--address", "Q9BBS.#XX.EU.WW"}, top.dir());
    // The fatal ASSERT macros return from the function, which a constructor does not allow, so a
    // failed init is recorded with ADD_FAILURE. The test body still runs afterwards; its later
    // failures then follow from this first one, which shows the tool's error text.
    if (r.status != 0) ADD_FAILURE() << r.err;
  }
  std::string file(const std::string& rel) const { return read_file(dir + "/" + rel); }
  // Runs the tool from above the host folder, as the constructor did, so file names in args, such
  // as "list.tsv" or "./fake", are looked up in top and not in bbs. The input becomes the tool's
  // standard input and is empty unless a test gives one.
  ProcessResult host(const Words& args, const std::string& input = "") const {
    return run_host_tool(args, top.dir(), input);
  }
};

// The strict check for a command that succeeds: status 0, exactly this output and not a byte on
// standard error. A command that succeeds but also warns, such as dump on a directory with a torn
// end, can't be checked with it.
void ExpectDone(const ProcessResult& r, const std::string& out) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, out);
}

TEST(HostInit, MakesAHostFolderThatTheServerAnswersFrom) {
  const InitHost h;
  // The listing holds folders too, with a slash at the end, and hidden files as well. Comparing
  // the whole list shows both that nothing is missing and that init left nothing else behind;
  // import.txt is not there yet.
  EXPECT_EQ(tree(h.dir), (Words{"TORVIN/", "TORVIN/torvin.hlp", "dirmes.sys", "init.srv"}));
  EXPECT_EQ(h.file("dirmes.sys"), kHeader);
  EXPECT_EQ(h.file("TORVIN/torvin.hlp"), project_file("doc/torvin.hlp"));
  const std::vector<std::string> lines = data_lines(h.file("init.srv"));
  // This has to be an ASSERT: the lines below index up to lines[13], which would reach past the
  // end if init had written fewer settings.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(first_word(lines[0]), "Q9BBS");
  EXPECT_EQ(first_word(lines[1]), "Q9BBS.#XX.EU.WW");
  // The indexes count from 0, so lines[4] is the fifth setting, the folder of dirmes.sys, and
  // lines[13] the fourteenth, the import file. The server finds a setting by its place among the
  // data lines, so a setting added or dropped before them would change their meaning.
  EXPECT_EQ(first_word(lines[4]), "./");
  EXPECT_EQ(first_word(lines[13]), "import.txt");

  // The server reads it: HELP is answered with the installed manual.
  const ProcessResult help = h.host({"send", "bbs", "--from", "Q1ABC", "--title", "HELP"});
  // The HELP answer has neither the "#" line nor the "@ BBS" part that the listings have. A line
  // feed is added after the manual's own text, which keeps "/EX" at the start of a line even for a
  // text that doesn't end with one.
  const std::string reply = "SP Q1ABC\nTorVin help\n" + project_file("doc/torvin.hlp") + "\n/EX\n";
  ExpectDone(help, reply);
  // The import file did not exist before this request, so its whole content must be the one
  // answer, the same bytes that send printed.
  EXPECT_EQ(h.file("import.txt"), reply);
}

TEST(HostInit, PrintsWhatItMadeAndTakesTheHelpTextGiven) {
  const TempFolder top;
  // The help text lies in the folder the command is run from, not in b, which shows where a
  // relative --help-text is looked up. Without --bbs the callsign in the message and in init.srv
  // is MYBBS.
  write_file(top.path("mine.hlp"), "Our own manual.\n");
  ExpectDone(run_host_tool({"init", "b", "--help-text", "mine.hlp"}, top.dir()),
             "made the host folder b for MYBBS: init.srv, dirmes.sys (no messages yet), "
             "TORVIN/torvin.hlp\n");
  EXPECT_EQ(read_file(top.path("b/TORVIN/torvin.hlp")), "Our own manual.\n");
  EXPECT_EQ(first_word(data_lines(read_file(top.path("b/init.srv")))[0]), "MYBBS");
}

TEST(HostInit, RefusesAFolderThatIsAlreadyAHost) {
  const InitHost h;
  // A message is posted first so that dirmes.sys holds more than the header. In a fresh folder an
  // init that overwrote the file would leave the same 194 zero bytes and the comparison below
  // would not notice. The ASSERT makes sure that this difference exists.
  ASSERT_EQ(h.host({"post", "bbs", "--title", "kept"}).status, 0);
  const std::string dirmes = h.file("dirmes.sys");
  const std::string init = h.file("init.srv");
  const ProcessResult r = h.host({"init", "bbs"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "torvin-host init: bbs already holds init.srv; init makes a new host folder\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(h.file("dirmes.sys"), dirmes);
  EXPECT_EQ(h.file("init.srv"), init);
}

// The run log on request: with a new host folder, or alone in a host folder
// that is there already (the BBS's own), owned like its work folder.
TEST(HostInit, MakesTheRunLogOnRequest) {
  const TempFolder top;
  ExpectDone(run_host_tool({"init", "b", "--log"}, top.dir()),
             "made the host folder b for MYBBS: init.srv, dirmes.sys (no messages yet), TORVIN/torvin.hlp, "
             "TORVIN/torvin.log (the run log), .import.txt.torvin (the import file's mark)\n");
  EXPECT_EQ(tree(top.path("b")), (Words{".import.txt.torvin", "TORVIN/", "TORVIN/torvin.hlp", "TORVIN/torvin.log",
                                        "dirmes.sys", "init.srv"}));
  EXPECT_EQ(read_file(top.path("b/TORVIN/torvin.log")), "");
  EXPECT_EQ(read_file(top.path("b/.import.txt.torvin")), "");

  // A run adds its line to it.
  const ProcessResult sent = run_host_tool({"send", "b", "--from", "Q1ABC", "--title", "1"}, top.dir());
  EXPECT_EQ(sent.status, 0);
  const std::string log = read_file(top.path("b/TORVIN/torvin.log"));
  // The time, the number of the request file and the milliseconds change from run to run and are
  // matched by pattern; the other fields must be exact. The pattern has to cover the whole file,
  // so a second log line would fail here too.
  EXPECT_TRUE(MatchedWhole(log,
                           "time=[-0-9T:]+Z request=request-[0-9]+\\.txt sender=Q1ABC title=1 answer=listing lines=0 "
                           "status=0 ms=[0-9]+\n"));
}

TEST(HostInit, AddsTheRunLogToAHostFolderAndItsWorkFolderWhenMissing) {
  // The folder gets mode 0750 so that a copied mode can be told from a usual default such as 0755.
  // Then TORVIN is removed with the help text in it, which makes init --log create the work folder
  // as well.
  const InitHost h;
  ::chmod(h.dir.c_str(), 0750);
  std::filesystem::remove_all(h.dir + "/TORVIN");
  // The option stands before the folder here, while the test above has it after, so both orders
  // are covered.
  const ProcessResult r = h.host({"init", "--log", "bbs"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The names of the owner and group stand where the numbers are in the
  // user database.
  EXPECT_TRUE(MatchedWhole(r.out,
                           "made the work folder bbs/TORVIN, owned like bbs, and the run log "
                           "bbs/TORVIN/torvin.log, owned like bbs/TORVIN \\(([^:]+:[^:]+), "
                           "mode 0640\\), and the mark of the import file, bbs/.import.txt.torvin \\(\\1, mode "
                           "0660\\)\n"));
  // The help text doesn't come back: in a folder that is already a host, --log makes only the work
  // folder, the log and the mark.
  EXPECT_EQ(tree(h.dir), (Words{".import.txt.torvin", "TORVIN/", "TORVIN/torvin.log", "dirmes.sys", "init.srv"}));
  struct stat st {};
  ASSERT_EQ(::stat((h.dir + "/TORVIN").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions. The work folder takes its 0750
  // from bbs; the log gets 0640, which is 0750 without the execute bits; the mark has 0660, so the
  // group may write it.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  // The owner and group are set aside because the same st is filled again by the next two calls.
  // They are compared at the end with those of the mark, which must belong to the same owner and
  // group as TORVIN.
  const uid_t owner = st.st_uid;
  const gid_t group = st.st_gid;
  ASSERT_EQ(::stat((h.dir + "/TORVIN/torvin.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::stat((h.dir + "/.import.txt.torvin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(st.st_size, 0);
}

// The mark goes beside the import file that init.srv names, wherever that
// is; one that is there already (it may hold a killed run's mark) stays
// byte for byte. Where it cannot be made, nothing is made.
TEST(HostInit, MakesTheMarkBesideTheImportFile) {
  const InitHost h;
  std::string init = h.file("init.srv");
  const std::string line14 = "import.txt          14";
  ASSERT_NE(init.find(line14), std::string::npos);
  // Both texts are 22 characters long, 10 + 10 + 2 and 12 + 8 + 2, so the remark "14" stays in its
  // column and the value still ends at a blank.
  init.replace(init.find(line14), line14.size(), "spool/in.txt        14");
  write_file(h.dir + "/init.srv", init);

  // The folder spool is missing, so the mark can't be created. The mark's name comes from the last
  // part of the path: spool/in.txt gives spool/.in.txt.torvin. No log may be left behind, because
  // a log that is there already would make the second try below fail.
  ProcessResult r = h.host({"init", "--log", "bbs"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "torvin-host init: cannot create bbs/spool/.in.txt.torvin: No such file or directory (errno 2)\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(h.dir + "/TORVIN/torvin.log"));

  std::filesystem::create_directory(h.dir + "/spool");
  // The content here only has to be recognizable; init must not read it, empty it or replace it.
  // The same command now succeeds because the folder exists and the failed first run left no log.
  write_file(h.dir + "/spool/.in.txt.torvin", "a killed run's mark");
  r = h.host({"init", "--log", "bbs"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The two outcomes are reported differently: the log was made, with its owner shown, while the
  // mark is only said to be there already. The byte comparison below proves that it was left
  // alone.
  EXPECT_TRUE(MatchedWhole(r.out,
                           "made the run log bbs/TORVIN/torvin.log, owned like bbs/TORVIN \\([^)]+\\); the mark of "
                           "the import file, bbs/spool/.in.txt.torvin, is there already and stays as it is\n"));
  EXPECT_EQ(h.file("spool/.in.txt.torvin"), "a killed run's mark");
}

TEST(HostInit, RefusesARunLogThatIsThereAndOtherSettingsForAHostFolder) {
  const InitHost h;
  // The log has content, so a refusal that had already opened the file for writing and cut it to
  // nothing would be seen in the comparison below.
  write_file(h.dir + "/TORVIN/torvin.log", "earlier line\n");
  ProcessResult r = h.host({"init", "--log", "bbs"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "torvin-host init: bbs already has a run log, TORVIN/torvin.log\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(h.file("TORVIN/torvin.log"), "earlier line\n");
  const std::string init = h.file("init.srv");
  // The log is still there, so this command has two reasons to fail. The wrong combination of
  // options is reported first, with status 2 for a wrong command line, and not the existing log,
  // which would give status 1.
  r = h.host({"init", "--log", "bbs", "--bbs", "Q8BBS"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "torvin-host init: bbs already holds init.srv: --log alone adds the run log to it (see torvin-host init "
            "--help)\n");
  EXPECT_EQ(h.file("init.srv"), init);
}

TEST(HostInit, NamesAMissingHelpText) {
  const TempFolder top;
  const ProcessResult r = run_host_tool({"init", "b", "--help-text", "none.hlp"}, top.dir());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "torvin-host init: cannot open the help text none.hlp: No such file or directory "
            "(errno 2)\n");
  // The host folder b was not created either: the help text must be opened before anything is
  // made, so a mistyped name leaves nothing to clear away.
  EXPECT_EQ(tree(top.dir()), Words{});
}

// The files of the sample host in the sources, which the build and the
// installation put where "init --example" finds them.
const Words kSampleFiles = {"TORVIN/torvin.hlp", "dirmes.sys", "init.srv", "request-help.txt", "request.txt"};

TEST(HostInitExample, CopiesTheSampleHostThatTheServerAnswersFrom) {
  const TempFolder top;
  ExpectDone(run_host_tool({"init", "--example", "try"}, top.dir()),
             "made the host folder try from the sample host: TORVIN/torvin.hlp, dirmes.sys, init.srv, "
             "request-help.txt, request.txt\n");
  Words tree_of_try = kSampleFiles;
  // The sample list names only files, but tree() also lists folders. "TORVIN/" goes to the front
  // because it sorts before its own content and before the names in lower case.
  tree_of_try.insert(tree_of_try.begin(), "TORVIN/");
  EXPECT_EQ(tree(top.path("try")), tree_of_try);
  for (const std::string& f : kSampleFiles)
    EXPECT_EQ(read_file(top.path("try/" + f)), project_file("examples/host/" + f)) << f;

  // A copy of one's own: it can be written to, and the server answers.
  const std::string help = "SP Q1ABC\nTorVin help\n" + project_file("examples/host/TORVIN/torvin.hlp") + "\n/EX\n";
  ExpectDone(run_host_tool({"send", "try", "--from", "Q1ABC", "--title", "HELP"}, top.dir()), help);
  EXPECT_EQ(read_file(top.path("try/import.txt")), help);
  const ProcessResult posted = run_host_tool({"post", "try", "--title", "mine"}, top.dir());
  EXPECT_EQ(posted.status, 0) << posted.err;
  // A new message takes the number after the newest one, so 4141 shows that the copied directory
  // was read and that its newest message is 4140. The number would be 1 if the copy had been taken
  // for an empty directory. No date was given, so the record itself holds the current time and is
  // not compared.
  EXPECT_EQ(posted.out, "posted 4141\n");
}

TEST(HostInitExample, RefusesAFolderThatIsAlreadyAHost) {
  const InitHost h;
  // The listing covers the folder above bbs as well, so a copy that was begun under another name
  // beside it would also be noticed.
  const std::vector<std::string> before = tree(h.top.dir());
  const ProcessResult r = h.host({"init", "--example", "bbs"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "torvin-host init: bbs already holds init.srv; init makes a new host folder\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(tree(h.top.dir()), before);
  EXPECT_EQ(h.file("dirmes.sys"), kHeader);
}

// A torvin-host with nothing installed beside it: no sample host to copy.
TEST(HostInitExample, SaysWhenTheSampleHostIsNotInstalled) {
  const TempFolder top;
  std::filesystem::create_directory(top.path("bin"));
  // Only the program is copied, into a folder with nothing around it. The tool looks for the
  // sample host relative to its own place, so running the built binary where it lies would find
  // the files and could not show this error.
  std::filesystem::copy_file(TORVIN_HOST_BINARY, top.path("bin/torvin-host"));
  const ProcessResult r = run_program(top.path("bin/torvin-host"), {"init", "--example", "try"}, top.dir());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "torvin-host init: the sample host is not installed (share/doc/torvin/examples/host); is "
            "/usr/share/doc left out?\n");
  EXPECT_EQ(r.out, "");
  // The folder "try" must not be there: the tool finds out that it has nothing to copy before it
  // creates the target.
  EXPECT_EQ(tree(top.dir()), (Words{"bin/", "bin/torvin-host"}));
}

// ---------------------------------------------------------------- post

struct PostCase : NamedRow {
  Words options;
  Msg record;  // number 1 in an empty directory
};

class HostPost : public ::testing::TestWithParam<PostCase> {};

// Each row posts one message into a fresh host folder and compares the whole file byte for byte. A
// field that the row's Msg leaves out is thereby checked too: it must have its default value in
// the file and not some leftover.
TEST_P(HostPost, WritesTheRecordTheServerReads) {
  const InitHost h;
  Words args{"post", "bbs"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  ExpectDone(h.host(args), "posted 1\n");
  EXPECT_EQ(h.file("dirmes.sys"), kHeader + GetParam().record.bytes());
}

// Exactly as long as the longest title that post takes. With 61 characters the text fills its
// field to the last byte, so neither the writer nor a reader may count on a NUL at its end.
const std::string k61 = "A title that fills all of its sixty-one characters, no NUL...";

// "2026-12-13 06:40" is midnight 1797120000 plus 24000 seconds, 1797144000, taken as UTC.
// --attributes=6 with --7plus gives 7, since the flag adds bit 0 to the byte. "--origin=local"
// stores an empty origin. The last row fills its fields to their limits, 6, 12 and 40 characters,
// and gives "-5" and "@-1", which must be read as negative values and not as options.
INSTANTIATE_TEST_SUITE_P(
    Fields, HostPost,
    ::testing::Values(
        PostCase{"Defaults",
                 {"--title", "Hello", "--date", "2026-12-13 06:40"},
                 Msg{.number = 1, .from = "Q9BBS", .to = "ALL", .title = "Hello", .date = 1797144000}},
        PostCase{
            "EveryField",
            {"--type", "P",     "--status", "Y",           "--to",   "Q1ABC",      "--via",   "Q9BBS.#XX.EU",
             "--from", "Q2XYZ", "--origin", "Q8BBS",       "--bid",  "4105_Q8BBS", "--title", "Sked on 2 m tomorrow?",
             "--size", "945",   "--date",   "@1796750400", "--7plus"},
            // clang-format off
            Msg{.type = 'P', .status = 'Y', .number = 1, .size = 945, .origin = "Q8BBS", .via = "Q9BBS.#XX.EU",
                .from = "Q2XYZ", .to = "Q1ABC", .bid = "4105_Q8BBS", .title = "Sked on 2 m tomorrow?",
                .attributes = 1, .date = 1796750400}},
        // clang-format on
        PostCase{"LocalOriginInlineValuesAndAttributeByte",
                 {"--origin=local", "--date=2026-12-08T00:00", "--attributes=6", "--7plus", "--title=" + k61},
                 Msg{.number = 1, .from = "Q9BBS", .to = "ALL", .title = k61, .attributes = 7, .date = 1796688000}},
        PostCase{"WidestFields",
                 {"--to", "SIXSIX", "--from", "Q12345", "--origin", "Q8BBS1", "--bid", "TWELVE_CHARS", "--via",
                  std::string(40, 'V'), "--date", "@-1", "--size", "-5"},
                 // clang-format off
                 Msg{.number = 1, .size = -5, .origin = "Q8BBS1", .via = std::string(40, 'V'), .from = "Q12345",
                     .to = "SIXSIX", .bid = "TWELVE_CHARS", .date = -1}}),
    // clang-format on
    ByName());

TEST(HostPostNumbers, FollowTheNewestMessage) {
  const InitHost h;
  ExpectDone(h.host({"post", "bbs", "--date", "@0"}), "posted 1\n");
  // A number may leave a gap. The next post without --number goes on from the newest message, so
  // it gets 4101 and not 2.
  ExpectDone(h.host({"post", "bbs", "--date", "@0", "--number", "4100"}), "posted 4100\n");
  ExpectDone(h.host({"post", "bbs", "--date", "@0"}), "posted 4101\n");
  // A number equal to the newest is refused as well, not only a lower one; otherwise two messages
  // would share it. The file comparison at the end has three records and so also proves that this
  // fourth post wrote nothing.
  const ProcessResult again = h.host({"post", "bbs", "--number", "4101"});
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.err,
            "torvin-host post: --number must be above the newest message, 4101 (see "
            "torvin-host post --help)\n");
  const Msg m{.number = 0, .from = "Q9BBS", .to = "ALL"};
  // Makes the expected record for a number from the common pattern m, working on a copy so that m
  // stays as it is. The posts use --date @0 because the records must be predictable down to the
  // date.
  auto numbered = [&](int32_t n) {
    Msg c = m;
    c.number = n;
    return c.bytes();
  };
  EXPECT_EQ(h.file("dirmes.sys"), kHeader + numbered(1) + numbered(4100) + numbered(4101));
}

TEST(HostPostFromFile, PostsOneMessageALineWithTheOptionsAsDefaults) {
  const InitHost h;
  write_file(h.top.path("list.tsv"),
             "# type status to via from origin bid title size date attributes\n"
             "B\tN\tKEPS\tAMSAT.WW\tQ5RST\tQ6BBS\tK352_Q6BBS\t2Line Orbital Elements\t2604\t"
             "2026-12-12 09:00\t0\n"
             "\n"
             "P\t\tQ1ABC\t\t\tlocal\t\t73\r\n"
             "\t\t\t\t\t\t\t7PLUS: part 1 of 1\t24510\t\t1\n");
  // With more than one message the output names the first and the last number; a file that holds a
  // single message is answered like a plain post, as the "posted 4" further down shows.
  ExpectDone(h.host({"post", "bbs", "--from-file", "list.tsv", "--from", "Q2XYZ", "--date", "@100", "--status", "Y",
                     "--origin", "Q8BBS"}),
             "posted 3 messages, 1 to 3\n");
  const std::string expected =
      kHeader +
      Msg{.number = 1,
          .size = 2604,
          .origin = "Q6BBS",
          .via = "AMSAT.WW",
          .from = "Q5RST",
          .to = "KEPS",
          .bid = "K352_Q6BBS",
          .title = "2Line Orbital Elements",
          .date = 1797066000}
          .bytes() +
      Msg{.type = 'P', .status = 'Y', .number = 2, .from = "Q2XYZ", .to = "Q1ABC", .title = "73", .date = 100}.bytes() +
      Msg{.status = 'Y',
          .number = 3,
          .size = 24510,
          .origin = "Q8BBS",
          .from = "Q2XYZ",
          .to = "ALL",
          .title = "7PLUS: part 1 of 1",
          .attributes = 1,
          .date = 100}
          .bytes();
  EXPECT_EQ(h.file("dirmes.sys"), expected);

  // From standard input too.
  ExpectDone(h.host({"post", "bbs", "--from-file", "-", "--date", "@0"}, "B\tN\tWX\n"), "posted 4\n");
}

TEST(HostPostFromFile, PostsNothingWhenALineIsWrong) {
  const InitHost h;
  // The first line is good and the second is wrong in its ninth column, the size. The good line
  // must not be posted either, so the whole list has to be checked before the first record is
  // written. The same mistake in --size would be status 2; in a file it is status 1, with the file
  // and line named.
  write_file(h.top.path("list.tsv"), "B\tN\tALL\n\tN\tALL\t\t\t\t\tbig\tlots\n");
  const ProcessResult r = h.host({"post", "bbs", "--from-file", "list.tsv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "torvin-host post: list.tsv:2: size must be a whole number of 32 bits, not "
            "\"lots\"\n");
  EXPECT_EQ(h.file("dirmes.sys"), kHeader);
}

// ---------------------------------------------------------------- init.srv

// A hand-written init.srv whose values end as the server ends them: at a
// blank, a tab, a carriage return or the line's end. post takes the BBS's
// callsign from it as the sender, send its address for the R: line, and
// the server's answer goes to the home BBS that the R: line names.
struct InitSrvCase : NamedRow {
  std::string end;  // what follows each value on its line
};

class HostInitSrv : public ::testing::TestWithParam<InitSrvCase> {};

TEST_P(HostInitSrv, ValuesEndWhereTheServerEndsThem) {
  const TempFolder top;
  std::filesystem::create_directory(top.path("bbs"));
  // The ending under test is put after the comment line too, so with " remark\n" that line grows
  // and the first data line still starts on a line of its own. This holds because the endings all
  // finish with a line feed.
  std::string init = "# init.srv of Q9BBS" + GetParam().end;
  // The fourteen values in the order in which the server counts them. "./" in fifth place makes it
  // look for dirmes.sys in the host folder, and "import.txt" in fourteenth place takes the answer.
  // A remark or carriage return taken into either value would give a file name that doesn't exist.
  for (const char* value : {"Q9BBS", "Q9BBS", "WW", "./users/", "./", "./msg/", "./fwd/", "30", "60", "250000", "500",
                            "20", "TORVIN", "import.txt"})
    init += value + GetParam().end;
  write_file(top.path("bbs/init.srv"), init);
  write_file(top.path("bbs/dirmes.sys"), kHeader);
  ExpectDone(run_host_tool({"post", "bbs", "--title", "Hello", "--date", "2026-12-16"}, top.dir()), "posted 1\n");
  // The sender Q9BBS was not given on the command line; it is read from the first value. If the
  // ending were taken along, the callsign would be longer or hold a control character and the
  // record would differ.
  const Msg posted{.number = 1, .from = "Q9BBS", .to = "ALL", .title = "Hello", .date = 1797379200};
  EXPECT_EQ(read_file(top.path("bbs/dirmes.sys")), kHeader + posted.bytes());
  // Here the second value is checked: send puts it into the R: line and the server answers to "@
  // Q9BBS" from there, so an ending that slipped in would show in the SP line. The date 2026-12-16
  // is listed as 261216, and L marks a message without an origin.
  ExpectDone(run_host_tool({"send", "bbs", "--from", "Q1ABC", "--title", "0"}, top.dir()),
             "#\nSP Q1ABC @ Q9BBS < TORVIN\nTorVin reply\n"
             "     1 B     0 ALL           Q9BBS  261216  L Hello\n"
             "/EX\n");
}

INSTANTIATE_TEST_SUITE_P(Endings, HostInitSrv,
                         ::testing::Values(InitSrvCase{"LineFeed", "\n"}, InitSrvCase{"CarriageReturnLineFeed", "\r\n"},
                                           InitSrvCase{"RemarkAfterABlank", " remark\n"},
                                           InitSrvCase{"RemarkAfterATab", "\tremark\r\n"}),
                         ByName());

// ---------------------------------------------------------------- dump

// A directory with a field of every kind and a record the host is still
// writing at its end.
std::string sample_directory() {
  // clang-format off
  return dirmes({
             Msg{.type = 'B', .status = 'N', .number = 4109, .size = 41288, .origin = "Q6BBS", .via = "AMSAT.WW",
                 .from = "Q5RST", .to = "KEPS", .bid = "K7P349_Q6BBS", .title = "7PLUS: keps349.zip",
                 .attributes = 1, .date = 1796817600, .filler = 0x55},
             Msg{.type = 'P', .status = 'K', .number = 4120, .size = 402, .from = "Q4DEF", .to = "Q1ABC",
                 .title = "tab\there \"quoted\" \\ \xE9", .date = 0},
         }) +
         std::string(10, 'x');
  // clang-format on
}

TEST(HostDump, ShowsEveryFieldTheServerReadsOneLineEach) {
  const Host h;
  h.write("dirmes.sys", sample_directory());
  const std::string text =
      "number T S   size to     via          from   origin bid          D date (UTC)       "
      "title\n"
      "  4109 B N  41288 KEPS   AMSAT.WW     Q5RST  Q6BBS  K7P349_Q6BBS D 2026-12-09 12:00 "
      "7PLUS: keps349.zip\n"
      "  4120 P K    402 Q1ABC  -            Q4DEF  local  -            - 1970-01-01 00:00 "
      "tab.here \"quoted\" \\ \xE9\n";
  const std::string partial = "torvin-host dump: 10 bytes after the last whole record of ";
  // The same directory is named once by its folder and once by its file. Both ways must give the
  // same table and the same path in the note about the stray bytes.
  for (const std::string& target : {h.dir(), h.path("dirmes.sys")}) {
    const ProcessResult r = run_host_tool({"dump", target}, h.dir());
    // Stray bytes at the end are not an error: a host may be in the middle of writing a record.
    // The status stays 0 and the note goes to standard error, so the table itself stays complete
    // and easy to process.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, text);
    EXPECT_EQ(r.err, partial + h.dir() + "/dirmes.sys\n");
  }
}

TEST(HostDump, WritesJsonLinesWithEveryTextExact) {
  const Host h;
  h.write("dirmes.sys", sample_directory());
  const ProcessResult r = run_host_tool({"dump", "--json", "dirmes.sys"}, h.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\"number\":4109,\"type\":\"B\",\"status\":\"N\",\"size\":41288,\"to\":\"KEPS\","
            "\"via\":\"AMSAT.WW\",\"from\":\"Q5RST\",\"origin\":\"Q6BBS\",\"local\":false,"
            "\"bid\":\"K7P349_Q6BBS\",\"title\":\"7PLUS: keps349.zip\",\"attributes\":1,"
            "\"7plus\":true,\"date\":1796817600,\"date_utc\":\"2026-12-09 12:00\"}\n"
            "{\"number\":4120,\"type\":\"P\",\"status\":\"K\",\"size\":402,\"to\":\"Q1ABC\","
            "\"via\":\"\",\"from\":\"Q4DEF\",\"origin\":\"\",\"local\":true,\"bid\":\"\","
            "\"title\":\"tab\\u0009here \\\"quoted\\\" \\\\ \\u00e9\",\"attributes\":0,"
            "\"7plus\":false,\"date\":0,\"date_utc\":\"1970-01-01 00:00\"}\n");
}

TEST(HostDump, ShowsTheBookmarks) {
  const Host h;
  // The second bookmark is negative to show that the number is printed with its sign and is not
  // taken for unsigned. The three bytes after it are less than a whole bookmark and end up in the
  // note on standard error.
  h.write("TORVIN/torvin.dat", bookmark("Q1ABC", 4141) + bookmark("Q12345", -7) + "xyz");
  const std::string partial =
      "torvin-host dump: 3 bytes after the last whole record of " + h.dir() + "/TORVIN/torvin.dat\n";
  const ProcessResult text = run_host_tool({"dump", "--bookmarks", h.dir()}, h.dir());
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, "callsign next\nQ1ABC    4141\nQ12345   -7\n");
  EXPECT_EQ(text.err, partial);
  const ProcessResult json = run_host_tool({"dump", "--bookmarks", "--json", h.dir()}, h.dir());
  EXPECT_EQ(json.out,
            "{\"callsign\":\"Q1ABC\",\"next_number\":4141}\n"
            "{\"callsign\":\"Q12345\",\"next_number\":-7}\n");
  // Without the file no user has a bookmark yet. That is a normal state with status 0, and not
  // even the heading line is printed.
  h.remove("TORVIN/torvin.dat");
  ExpectDone(run_host_tool({"dump", "--bookmarks", h.dir()}, h.dir()), "");
}

TEST(HostDump, SaysWhenItsOutputCannotBeWritten) {
  const Host h;
  h.write("dirmes.sys", sample_directory());
  // Each write to /dev/full fails as if the disk had no room. The shell is needed only for the
  // redirection: the first argument after the script becomes "$0", so the path of the tool needs
  // no quoting, and exec puts the tool in the shell's place so that its status comes back
  // directly.
  const ProcessResult r = run_program(
      "/bin/sh", {"-c", std::string("exec \"$0\" dump dirmes.sys >/dev/full"), TORVIN_HOST_BINARY}, h.dir());
  EXPECT_EQ(r.status, 1);
  // Only the end is compared, because the sample directory's ten stray bytes also cause a note on
  // standard error.
  EXPECT_TRUE(r.err.ends_with("torvin-host dump: cannot write standard output\n")) << r.err;
}

// ---------------------------------------------------------------- send

// The pattern of send's last line when torvin ended with `status`: the
// request file, named by its number, stays in the host folder bbs.
std::string request_stays(int status) {
  return "torvin-host send: torvin ended with status " + std::to_string(status) +
         "; the request stays in bbs/request-[0-9]+\\.txt\n";
}

TEST(HostSend, PrintsWhatTheServerAppendedAndPutsTheRequestAway) {
  const InitHost h;
  // The ASSERT on both posts keeps the listing below meaningful: it relies on this one being
  // message 1 and the next being message 2.
  ASSERT_EQ(h.host({"post", "bbs", "--to", "WX", "--via", "EU", "--from", "Q4DEF", "--origin", "Q8BBS", "--size",
                    "1522", "--date", "2026-12-16 07:20", "--title", "Storm warning"})
                .status,
            0);
  ASSERT_EQ(
      h.host({"post", "bbs", "--to", "SALE", "--from", "Q7UVW", "--date", "2026-12-16", "--title", "For sale: rotator"})
          .status,
      0);
  // The newest message comes first. Message 1 came from Q8BBS and has no mark; message 2 was
  // posted without an origin, which makes it local, so it carries the L.
  const std::string listing =
      "#\nSP Q1ABC @ Q9BBS < TORVIN\nTorVin reply\n"
      "     2 B     0 SALE          Q7UVW  261216  L For sale: rotator\n"
      "     1 B  1522 WX    @EU     Q4DEF  261216    Storm warning\n"
      "/EX\n";
  ExpectDone(h.host({"send", "bbs", "--from", "Q1ABC", "--title", "0"}), listing);

  // A filter from standard input, saved and shown.
  const std::string body = "Hello\n-----\n- > SALE\nsave\nshow\n-----\n73\n";
  ExpectDone(h.host({"send", "bbs", "--from", "Q1ABC", "--title", "1", "--body", "-"}, body),
             "#\nSP Q1ABC @ Q9BBS < TORVIN\nTorVin reply\n"
             "     1 B  1522 WX    @EU     Q4DEF  261216    Storm warning\n"
             "/EX\n"
             "#\nSP Q1ABC @ Q9BBS\nTorVin: command confirmation\nYour filter has been saved.\n"
             "/EX\n"
             "#\nSP Q1ABC @ Q9BBS\nTorVin: your current filter\n-----\n- > SALE\n/EX\n");
  // The second answer was appended after the first and did not replace it; the importer would
  // still find both.
  EXPECT_EQ(h.file("import.txt").substr(0, listing.size()), listing);
  // No request file is left, since both requests were answered. The saved filter, the bookmarks, a
  // lock file and the import file's mark remain after the runs.
  EXPECT_EQ(tree(h.dir), (Words{".import.txt.torvin", "TORVIN/", "TORVIN/Q1ABC.flt", "TORVIN/torvin.dat",
                                "TORVIN/torvin.hlp", "TORVIN/torvin.lck", "dirmes.sys", "import.txt", "init.srv"}));
}

// A run that was killed half way left its bytes and its mark: the server
// first takes them back, and send still prints the whole answer.
// The killed run's mark beside the import file, or where an older version
// kept it, which the server takes over.
TEST(HostSend, PrintsTheWholeAnswerAfterTheServerTookBackAKilledRunsBytes) {
  for (const char* mark_at : {".import.txt.torvin", "TORVIN/torvin.jnl"}) {
    SCOPED_TRACE(mark_at);
    const InitHost h;
    ASSERT_EQ(
        h.host({"post", "bbs", "--to", "WX", "--from", "Q4DEF", "--date", "2026-12-16", "--title", "Storm"}).status, 0);
    const std::string earlier = "SP Q5OLD\nOld\n/EX\n";
    // An answer cut off in the middle of a listing line, as a killed run leaves it. It starts like
    // the new answer but is not a complete message; if it stayed, the next answer would be glued
    // to it.
    const std::string half = "#\nSP Q1ABC @ Q9BBS < TORVIN\nTorVin reply\n     1 B     0 W";
    write_file(h.dir + "/import.txt", earlier + half);
    struct stat st {};
    // The inode is read after the file was written and goes into the mark, so that the mark speaks
    // of this very file. Taking it before the write would give nothing to look up, as the import
    // file doesn't exist in a fresh host folder.
    ASSERT_EQ(::stat((h.dir + "/import.txt").c_str(), &st), 0);
    AppendMark mark;
    mark.inode = st.st_ino;
    // The mark tells where the dead run began and which bytes it wrote. With 17 bytes of earlier
    // mail, start is 17 and bound 4113. The server may take back only what follows byte 17, so the
    // message to Q5OLD must survive.
    mark.start = static_cast<int64_t>(earlier.size());
    mark.head = half;
    mark.bound = mark.start + 4096;
    write_file(h.dir + "/" + mark_at, mark.text());

    const std::string listing =
        "#\nSP Q1ABC @ Q9BBS < TORVIN\nTorVin reply\n"
        "     1 B     0 WX            Q4DEF  261216  L Storm\n"
        "/EX\n";
    // The file is 74 bytes long when send starts, 17 of mail and 57 of the half answer. The server
    // cuts it back to 17 and writes from there. Printing from the old length on would lose the
    // first 57 bytes of the answer, so send has to follow the cut.
    ExpectDone(h.host({"send", "bbs", "--from", "Q1ABC", "--title", "1"}), listing);
    EXPECT_EQ(h.file("import.txt"), earlier + listing);
    EXPECT_FALSE(std::filesystem::exists(h.dir + "/TORVIN/torvin.jnl"));
    // Wherever the old mark lay, the mark beside the import file exists afterwards and is empty,
    // which says that no append is open. The one in TORVIN is gone, so it can't be applied a
    // second time.
    EXPECT_EQ(h.file(".import.txt.torvin"), "");
  }
}

TEST(HostSend, WritesTheRequestAsTheBbsDoesAndEndsWithTheServersStatus) {
  const InitHost h;
  // A stand-in server that keeps the request file, and where it ran.
  write_file(h.top.path("fake"), "#!/bin/sh\ncp \"$1\" ../seen.txt\npwd > ../cwd.txt\nexit 3\n");
  ::chmod(h.top.path("fake").c_str(), 0755);
  // The body has no line feed at its end. The request must still have "/EX" on a line of its own,
  // as the pattern for the copied file demands.
  write_file(h.top.path("body.txt"), "-----\n+ > ALL\n-----\n73 de Q1ABC");
  // The path ./fake is meant from the caller's folder, although the program is started inside bbs.
  // Looked up after the change of folder it would not be found.
  const ProcessResult r = h.host(
      {"send", "bbs", "--from", "Q1ABC", "--title", "4100 Q2XYZ @ Q8BBS", "--body", "body.txt", "--torvin", "./fake"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(MatchedWhole(r.err, request_stays(3)));
  const std::string seen = read_file(h.top.path("seen.txt"));
  EXPECT_TRUE(MatchedWhole(seen,
                           "SP TORVIN < Q1ABC\n4100 Q2XYZ @ Q8BBS\n"
                           "R:[0-9]{6}/[0-9]{4}z @:Q9BBS.#XX.EU.WW\n"
                           "-----\n\\+ > ALL\n-----\n73 de Q1ABC\n/EX\n"));
  // The shell prints the real path, and the temporary folder may be reached through a symbolic
  // link, so the expected path is resolved with canonical before the two are compared.
  EXPECT_EQ(read_file(h.top.path("cwd.txt")), std::filesystem::canonical(h.dir).string() + "\n");
  // Takes the name of the kept request out of the error line: from "bbs/request-" to the end, less
  // the final line feed. The kept file must be the same as what the server was given, so a failed
  // request can be looked at or sent again.
  const std::string kept = r.err.substr(r.err.find("bbs/request-"));
  EXPECT_EQ(read_file(h.top.path(kept.substr(0, kept.size() - 1))), seen);

  // --bbs names another BBS in the R: line.
  ASSERT_EQ(
      h.host({"send", "bbs", "--from", "Q1ABC", "--title", "HELP", "--bbs", "Q7BBS.#YY", "--torvin", "./fake"}).status,
      3);
  EXPECT_TRUE(
      std::regex_search(read_file(h.top.path("seen.txt")), std::regex("\nR:[0-9]{6}/[0-9]{4}z @:Q7BBS.#YY\n/EX\n$")));
}

TEST(HostSend, PassesOnTheServersErrorLine) {
  const InitHost h;
  // The import file in a folder that does not exist.
  std::string init = h.file("init.srv");
  // Eleven characters go, the name and one of the blanks after it. The padding has more blanks, so
  // the new name is still ended by one.
  init.replace(init.find("import.txt "), 11, "gone/imp.txt");
  write_file(h.dir + "/init.srv", init);
  const ProcessResult r = h.host({"send", "bbs", "--from", "Q1ABC", "--title", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Two lines in this order: the server's own, passed on unchanged, and then the one from send
  // that tells where the request is kept. The #2 is the system's error number for a missing file
  // or folder.
  EXPECT_TRUE(MatchedWhole(r.err, "Error opening gone/imp.txt: #2\n" + request_stays(1)));
}

// A host file that cannot be read ends each command that reads it with the
// server's own error line, never with a crash.
TEST(HostFiles, AnUnreadableSettingsFileEndsEveryCommandThatReadsIt) {
  const InitHost h;
  // A folder takes the place of the file. Opening it for reading succeeds and only the read fails,
  // so a program that checks just the opening would go on with an empty configuration.
  ASSERT_EQ(std::remove((h.dir + "/init.srv").c_str()), 0);
  ASSERT_EQ(::mkdir((h.dir + "/init.srv").c_str(), 0755), 0);  // reads fail with EISDIR
  for (const Words& args : {Words{"dump", "bbs"}, Words{"post", "bbs", "--title", "x"},
                            Words{"send", "bbs", "--from", "Q1ABC", "--title", "HELP"}}) {
    const ProcessResult r = h.host(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    // The line is the same for the three commands apart from the name in front. 21 is the number
    // of EISDIR. For send this is reported under the tool's own name, so it stops before a server
    // is started or a request file is written.
    EXPECT_EQ(r.err, "torvin-host " + args[0] + ": Error reading bbs/init.srv: #21\n");
  }
}

// A folder where a command reads a file is a read that fails, never an
// empty file: the command ends before it changes anything.
TEST(HostFiles, AFolderGivenForAFileEndsTheCommandThatReadsIt) {
  const InitHost h;
  ASSERT_EQ(::mkdir(h.top.path("folder").c_str(), 0755), 0);
  // The bookmark file is made a folder before the listing is taken, so that "before" already
  // includes both folders and the comparison at the end shows only what the commands did.
  ASSERT_EQ(::mkdir((h.dir + "/TORVIN/torvin.dat").c_str(), 0755), 0);
  const std::vector<std::string> before = tree(h.top.dir());
  const std::string is_a_folder = ": Is a directory (errno 21)\n";
  // In each row, a folder read as an empty file would look like success: an empty help text, a
  // list with no messages, a request without a body, or no bookmarks. The expected error repeats
  // the path as it was given or as it is built from bbs.
  const struct {
    Words args;
    std::string err;
  } rows[] = {
      {{"init", "new", "--help-text", "folder"}, "torvin-host init: cannot read the help text folder" + is_a_folder},
      {{"post", "bbs", "--from-file", "folder"}, "torvin-host post: cannot read folder" + is_a_folder},
      {{"send", "bbs", "--from", "Q1ABC", "--title", "0", "--body", "folder"},
       "torvin-host send: cannot read folder" + is_a_folder},
      {{"dump", "--bookmarks", "bbs"}, "torvin-host dump: cannot read bbs/TORVIN/torvin.dat" + is_a_folder},
  };
  for (const auto& row : rows) {
    const ProcessResult r = h.host(row.args);
    EXPECT_EQ(r.status, 1) << row.args[0];
    EXPECT_EQ(r.out, "") << row.args[0];
    EXPECT_EQ(r.err, row.err);
  }
  // This also covers the first row: the host folder "new" must not exist after an init that could
  // not read its help text. Nor may the send have left a request file behind.
  EXPECT_EQ(tree(h.top.dir()), before);
  EXPECT_EQ(h.file("dirmes.sys"), kHeader);
}

TEST(HostSend, SaysWhenTheServerCannotBeRun) {
  const InitHost h;
  const ProcessResult r = h.host({"send", "bbs", "--from", "Q1ABC", "--title", "0", "--torvin", "./missing"});
  // 127 is the shell's usual status for a command that can't be run. It appears twice, as the
  // tool's own exit status and in the line about the kept request.
  EXPECT_EQ(r.status, 127);
  EXPECT_EQ(r.out, "");
  // The pattern allows any folder in front of "missing", because the tool turns the relative name
  // into a longer path before it starts the program from another folder.
  EXPECT_TRUE(MatchedWhole(r.err,
                           "torvin-host send: cannot run .*/missing: No such file or directory "
                           "\\(errno 2\\)\n" +
                               request_stays(127)));
  EXPECT_FALSE(std::filesystem::exists(h.dir + "/import.txt"));
}

// ---------------------------------------------------------------- explain

struct ExplainCase : NamedRow {
  std::string saved;   // the user's saved filter; none when empty
  std::string filter;  // the --filter file; not given when empty
  int32_t number;
  int status;
  std::string out;
};

class HostExplain : public ::testing::TestWithParam<ExplainCase> {};

TEST_P(HostExplain, SaysWhyTheServerListsAMessageOrNot) {
  const ExplainCase& c = GetParam();
  const Host h;
  // Number 10 occurs twice on purpose, first as "gone" and again as the last record. explain has
  // to judge the later one, and the row that asks for 10 shows its title, "Newest of its number".
  h.write_dirmes({message('B', 10, 780, "ALL", "", "Q6MNO", "", "", "gone"),
                  message('B', 15, 820, "ALL", "WW", "Q6MNO", "Q6BBS", "", "TEST please ignore", 0, 1797152700),
                  message('B', 16, 990, "SALE", "EU", "Q7UVW", "", "", "For sale: rotator", 0, 1797206400),
                  message('B', 10, 780, "ALL", "WW", "Q6MNO", "Q6BBS", "", "Newest of its number")});
  if (!c.saved.empty()) h.write("TORVIN/Q1ABC.flt", c.saved);
  Words args{"explain", ".", "--from", "Q1ABC", std::to_string(c.number)};
  if (!c.filter.empty()) {
    h.write("f.txt", c.filter);
    // The option goes in after the command and the folder, which gives: explain . --filter f.txt
    // --from Q1ABC 15. Without a filter the two words are left out, and the server's rule for the
    // saved filter applies alone.
    args.insert(args.begin() + 2, {"--filter", "f.txt"});
  }
  const ProcessResult r = run_host_tool(args, h.dir());
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, c.out);
}

const std::string kHead15 = "message 15: type B, status N, from Q6MNO to ALL @WW, title \"TEST please ignore\"\n";
// The listing line for message 15 at full width. The date 1797152700 falls on 2026-12-13 and shows
// as 261213. There is no L, since the message came from Q6BBS. Rows with a linelen can't use this
// line because their title is cut.
const std::string kLine15 = "    15 B   820 ALL   @WW     Q6MNO  261213    TEST please ignore\n";

// The rows settle which filter counts: a section with filter lines, save or delete is the filter
// itself; one without them leaves the saved filter in force, though its linelen still applies. The
// title starts after 46 characters, so linelen 60 leaves 14 of it: "TEST please ignore" becomes
// "TEST please ig". That is also why 46 is the least value allowed.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, HostExplain,
    ::testing::Values(ExplainCase{"NoFilterLines", "", "", 15, 0,
                                  kHead15 +
                                      "filter: none\nfor Q1ABC: listed\n"
                                      "because: it is a bulletin and there are no filter lines; every "
                                      "bulletin is listed\nit is listed as:\n" +
                                      kLine15},
                      ExplainCase{"SavedFilterLineDecides", "-----\n- > SALE\n", "", 16, 0,
                                  "message 16: type B, status N, from Q7UVW to SALE @EU, title \"For sale: "
                                  "rotator\"\n"
                                  "filter: the saved filter TORVIN/Q1ABC.flt\nfor Q1ABC: not listed\n"
                                  "because: filter line 1 decides: - > SALE\n"
                                  "  its condition \"> SALE\" matches the addressee SALE\n"},
                      ExplainCase{"SectionWithoutFilterLinesTakesTheSavedFilter", "-----\n+ > ALL ! loc\n",
                                  "-----\nlinelen 60\n-----\n", 10, 0,
                                  "message 10: type B, status N, from Q6MNO to ALL @WW, title \"Newest of its "
                                  "number\"\n"
                                  "filter: f.txt has no filter lines; the saved filter TORVIN/Q1ABC.flt\n"
                                  "for Q1ABC: listed\n"
                                  "because: filter line 1 decides: + > ALL ! loc\n"
                                  "  its condition \"> ALL\" matches the addressee ALL\n"
                                  "it is listed as:\n"
                                  "    10 B   780 ALL   @WW     Q6MNO  700101    Newest of its \n"},
                      ExplainCase{"FileWithoutASection", "-----\n- > ALL\n", "- > ALL\n", 15, 0,
                                  kHead15 + "filter: f.txt holds no filter section; the saved filter "
                                            "TORVIN/Q1ABC.flt\nfor Q1ABC: not listed\n"
                                            "because: filter line 1 decides: - > ALL\n"
                                            "  its condition \"> ALL\" matches the addressee ALL\n"},
                      // The server stops reading at "/EX": dashes after it open no section.
                      ExplainCase{"SectionAfterTheEndIsNone", "-----\n- > ALL\n", "Hello\n/EX\n-----\n+ > ALL\n", 15, 0,
                                  kHead15 + "filter: f.txt holds no filter section; the saved filter "
                                            "TORVIN/Q1ABC.flt\nfor Q1ABC: not listed\n"
                                            "because: filter line 1 decides: - > ALL\n"
                                            "  its condition \"> ALL\" matches the addressee ALL\n"},
                      // A save makes the section, without filter lines, the saved filter.
                      ExplainCase{"SectionThatSavesIsTheFilter", "-----\n- > ALL\n", "-----\nsave\nlinelen 60\n-----\n",
                                  15, 0,
                                  kHead15 + "filter: f.txt\nfor Q1ABC: listed\n"
                                            "because: it is a bulletin and there are no filter lines; every "
                                            "bulletin is listed\nit is listed as:\n"
                                            "    15 B   820 ALL   @WW     Q6MNO  261213    TEST please ig\n"},
                      ExplainCase{"SectionThatDeletesLeavesNoFilter", "-----\n- > ALL\n", "-----\ndelete\n-----\n", 15,
                                  0,
                                  kHead15 +
                                      "filter: f.txt\nfor Q1ABC: listed\n"
                                      "because: it is a bulletin and there are no filter lines; every "
                                      "bulletin is listed\nit is listed as:\n" +
                                      kLine15},
                      ExplainCase{"FilterErrorAsTheUserGetsIt", "", "-----\n+ > ALL\nlinelen 12\n-----\n", 15, 1,
                                  "TorVin: Filter error (f.txt)\nMinimum value for argument of `linelen' is 46.\n"}),
    ByName());

// A faulty filter is answered with the very text that the server sends the
// user for the same message text.
TEST(HostExplainErrors, GiveTheFilterErrorTheUserGets) {
  for (const std::string section : {"-----\nmaxlines\n-----\n", "-----\n+ > ALL\nfrobnicate\n-----\n", "-----\n----\n",
                                    "-----\n+ x ALL\n-----\n", "-----\n+ ! > ALL\n-----\n"}) {
    const Host h;
    h.write_dirmes({Msg{.number = 1, .to = "ALL"}});
    h.write("f.txt", section);
    // The real server is asked with the same section as the body, so its answer gives the expected
    // text. Nothing is written out here that would have to be changed when an error text changes.
    const RunResult server = h.ask(request("Q1ABC", "0", section));
    const std::string head = "SP Q1ABC\nTorVin: Filter error\n";
    const std::string tail = "\n" + kHint + "/EX\n";
    // Head and tail must be there before they are cut off: the length in the next line is an
    // unsigned subtraction, and with some other answer it could wrap or cut out the wrong part.
    ASSERT_TRUE(server.appended.starts_with(head) && server.appended.ends_with(tail)) << section << server.appended;
    const std::string error = server.appended.substr(head.size(), server.appended.size() - head.size() - tail.size());
    const ProcessResult r = run_host_tool({"explain", ".", "--from", "Q1ABC", "--filter", "f.txt", "1"}, h.dir());
    EXPECT_EQ(r.status, 1);
    // The heading differs, as explain names the file where the server names none. Below it the
    // error must be the same byte for byte, without the hint that the server adds for the user.
    EXPECT_EQ(r.out, "TorVin: Filter error (f.txt)\n" + error) << section;
  }
}

// Where the work folder is a plain file there is no saved filter to load
// (the server reads it so too); explain judges without one. That no run
// can answer there is check's to say.
TEST(HostExplainFolders, WithAWorkFolderThatIsAPlainFileUseNoSavedFilter) {
  const Host h;
  h.write_dirmes({Msg{.number = 1, .from = "Q6MNO", .to = "ALL", .title = "DX news", .date = 0}});
  // The file holds a filter that would hide the message. If explain read TORVIN itself as a filter
  // the verdict would be "not listed", so "filter: none" and the listing line prove that it
  // didn't.
  h.write("TORVIN", "-----\n- > ALL\n");
  const ProcessResult r = run_host_tool({"explain", ".", "--from", "Q1ABC", "1"}, h.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "message 1: type B, status N, from Q6MNO to ALL, title \"DX news\"\n"
            "filter: none\nfor Q1ABC: listed\n"
            "because: it is a bulletin and there are no filter lines; every bulletin is listed\n"
            "it is listed as:\n"
            "     1 B     0 ALL           Q6MNO  700101  L DX news\n");
  // The plain file is still as it was: explain only reads, and must not put a folder in its place.
  EXPECT_EQ(h.read("TORVIN"), "-----\n- > ALL\n");
}

TEST(HostExplainErrors, NameAMissingMessage) {
  const Host h;
  h.write_dirmes({Msg{.number = 1}});
  const ProcessResult r = run_host_tool({"explain", ".", "--from", "Q1ABC", "2"}, h.dir());
  EXPECT_EQ(r.status, 1);
  // The path in the message has no "./" in front, although the folder was given as "." and
  // init.srv may name it in that way.
  EXPECT_EQ(r.err, "torvin-host explain: no message 2 in dirmes.sys\n");
}

// ---------------------------------------------------------------- paths shown

// The paths that dump, explain, check and init --log show: the host
// folder as given and the file in it, without the "." pieces of init.srv's
// "./" (the server's own error lines, which check quotes, keep theirs).
struct ShownPathCase : NamedRow {
  std::string folder;  // the host folder as the command names it, from above it ("." from inside it)
  std::string shown;   // what stands before a file of the host folder in the lines
};

class PathsShown : public ::testing::TestWithParam<ShownPathCase> {};

TEST_P(PathsShown, HaveNoDotPieces) {
  const ShownPathCase& c = GetParam();
  const InitHost h;
  // The "." row runs inside the host folder, the others from the folder above. The shown paths are
  // thus right as seen from where the command runs.
  const std::string cwd = c.folder == "." ? h.dir : h.top.dir();
  // Both changes exist only to make the commands name a path: the ten bytes bring out dump's note
  // about a torn record, and the leftover file brings out a warning from check that has a path in
  // its advice.
  append_file(h.dir + "/dirmes.sys", std::string(10, 'x'));
  write_file(h.dir + "/TORVIN/Q1ABC.flt.7.new", "-----\n");

  ProcessResult r = run_host_tool({"dump", c.folder}, cwd);
  EXPECT_EQ(r.err, "torvin-host dump: 10 bytes after the last whole record of " + c.shown + "dirmes.sys\n");
  r = run_host_tool({"explain", c.folder, "--from", "Q1ABC", "9"}, cwd);
  EXPECT_EQ(r.err, "torvin-host explain: no message 9 in " + c.shown + "dirmes.sys\n");
  // This run changes the folder: it makes the log and the mark, which the check after it then sees
  // as well. It can be done once per host folder only, since a second --log is refused.
  r = run_host_tool({"init", "--log", c.folder}, cwd);
  // The shown prefix is put into the pattern as it stands. That works because "bbs/" and the empty
  // string hold no character with a special meaning in a regular expression.
  EXPECT_TRUE(MatchedWhole(r.out, "made the run log " + c.shown + "TORVIN/torvin.log, owned like " + c.shown +
                                      "TORVIN \\([^)]*\\), and the mark of the import file, " + c.shown +
                                      "\\.import\\.txt\\.torvin \\([^)]*\\)\n"));
  r = run_host_tool({"check", c.folder}, cwd);
  const std::vector<std::string> lines = lines_of(r.out);
  // The first line names the folder as given, and init.srv's line quotes
  // its value "./".
  for (size_t i = 1; i < lines.size(); ++i)
    if (!lines[i].starts_with("ok      init.srv:")) {
      EXPECT_EQ(lines[i].find("./"), std::string::npos) << lines[i];
    }
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) {
                           // The blank before the file name shows that no folder stands in front
                           // of it. Either wording for an empty directory is accepted, as this
                           // test is about paths.
                           return l.find(" dirmes.sys: 0 messages") != std::string::npos ||
                                  l.find(" dirmes.sys: no messages") != std::string::npos;
                         }),
            lines.end())
      << r.out;
  // The whole line must match. The file is named as seen from the host folder, but the path after
  // rm starts with the shown prefix, so the command works when it is typed in the folder where
  // check was run.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "warning TORVIN/Q1ABC.flt.7.new: the new file of a save that never finished; torvin never reads "
                      "it; fix: rm " +
                          c.shown + "TORVIN/Q1ABC.flt.7.new"),
            lines.end())
      << r.out;
}

// "./bbs" and "bbs/" must both come out as "bbs/": the dot is dropped and the slash is not
// doubled. From inside, nothing at all stands before the file name.
INSTANTIATE_TEST_SUITE_P(Folders, PathsShown,
                         ::testing::Values(ShownPathCase{"inside_it", ".", ""},
                                           ShownPathCase{"from_above", "bbs", "bbs/"},
                                           ShownPathCase{"from_above_with_a_dot", "./bbs", "bbs/"},
                                           ShownPathCase{"from_above_with_a_slash", "bbs/", "bbs/"}),
                         ByName());

// ---------------------------------------------------------------- command line

struct UsageCase : NamedRow {
  Words args;
  std::string err;  // what the one line says is wrong
};

class HostUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(HostUsage, RefusesAWrongCommandLineWithStatus2AndWritesNothing) {
  const InitHost h;
  const std::vector<std::string> before = tree(h.top.dir());
  const ProcessResult r = h.host(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The command is named only when it is a known one. An empty command line gives "torvin-host: no
  // command given (see torvin-host --help)", and {"init"} gives "torvin-host init: init takes one
  // folder (see torvin-host init --help)". Without the test on empty(), args[0] would not exist.
  const std::string command =
      GetParam().args.empty() || GetParam().args[0] == "frob" ? std::string() : " " + GetParam().args[0];
  EXPECT_EQ(r.err, "torvin-host" + command + ": " + GetParam().err + " (see torvin-host" + command + " --help)\n");
  // The folder above bbs is compared too, because several rows name a new folder for init. It must
  // not be created before the options have been checked.
  EXPECT_EQ(tree(h.top.dir()), before);
  EXPECT_EQ(h.file("dirmes.sys"), kHeader);
}

// The rows include near misses: --bookmark is not accepted as a short form of --bookmarks,
// 2026-02-30 has the right shape but is no day, and SEVENCH is one character over the limit. In an
// empty directory the newest number counts as 0, so --number 0 is not above it. A sender of two
// words is refused because the server would answer Q1 and not the user meant.
INSTANTIATE_TEST_SUITE_P(
    Errors, HostUsage,
    ::testing::Values(
        UsageCase{"no_command", {}, "no command given"},
        UsageCase{"unknown_command", {"frob", "bbs"}, "unknown command \"frob\""},
        UsageCase{"init_without_a_folder", {"init"}, "init takes one folder"},
        UsageCase{"init_bbs_of_two_words",
                  {"init", "new", "--bbs", "TWO WORDS"},
                  "--bbs must be one word, not \"TWO WORDS\""},
        UsageCase{
            "init_address_of_a_hash", {"init", "new", "--address", "#X"}, "--address must be one word, not \"#X\""},
        UsageCase{"init_unknown_option", {"init", "new", "--colour"}, "unknown option --colour"},
        UsageCase{"init_example_with_a_bbs",
                  {"init", "new", "--example", "--bbs", "Q8BBS"},
                  "--example takes no --bbs, --address or --help-text: the sample host has its own"},
        UsageCase{"init_example_with_a_help_text",
                  {"init", "new", "--example", "--help-text", "mine.hlp"},
                  "--example takes no --bbs, --address or --help-text: the sample host has its own"},
        UsageCase{"post_without_a_folder", {"post"}, "post takes one host folder"},
        UsageCase{"post_with_two_folders", {"post", "bbs", "more"}, "post takes one host folder"},
        UsageCase{
            "post_type_of_two_characters", {"post", "bbs", "--type", "BB"}, "--type must be one character, not \"BB\""},
        UsageCase{"post_to_of_seven_characters",
                  {"post", "bbs", "--to", "SEVENCH"},
                  "to \"SEVENCH\" is longer than 6 characters"},
        UsageCase{"post_size_not_a_number",
                  {"post", "bbs", "--size", "12k"},
                  "--size must be a whole number of 32 bits, not \"12k\""},
        UsageCase{"post_date_not_a_day",
                  {"post", "bbs", "--date", "2026-02-30"},
                  "--date must be YYYY-MM-DD, \"YYYY-MM-DD HH:MM\" (UTC) or @SECONDS, not "
                  "\"2026-02-30\""},
        UsageCase{"post_number_not_above_the_newest",
                  {"post", "bbs", "--number", "0"},
                  "--number must be above the newest message, 0"},
        UsageCase{"dump_without_a_folder", {"dump"}, "dump takes one host folder or file"},
        UsageCase{"dump_unknown_option", {"dump", "bbs", "--bookmark"}, "unknown option --bookmark"},
        UsageCase{"send_without_from", {"send", "bbs", "--title", "0"}, "send needs --from CALL"},
        UsageCase{"send_without_title", {"send", "bbs", "--from", "Q1ABC"}, "send needs --title TITLE"},
        UsageCase{"send_from_empty", {"send", "bbs", "--from", "", "--title", "0"}, "--from must not be empty"},
        // The sender is a callsign as post takes one, and torvin reads it whole.
        UsageCase{"send_from_of_two_words",
                  {"send", "bbs", "--from", "Q1 ABC", "--title", "0"},
                  "from \"Q1 ABC\" is not one word: torvin reads the sender \"Q1\" from it"},
        UsageCase{"send_title_of_two_lines",
                  {"send", "bbs", "--from", "Q1ABC", "--title", "0\nHELP"},
                  "--from and --title must be one line"},
        UsageCase{"send_without_a_folder", {"send", "--from", "Q1ABC", "--title", "0"}, "send takes one host folder"},
        UsageCase{"explain_without_a_number",
                  {"explain", "bbs", "--from", "Q1ABC"},
                  "explain takes a host folder and a message number"},
        UsageCase{"explain_without_from", {"explain", "bbs", "1"}, "explain needs --from CALL"},
        UsageCase{
            "explain_from_a_blank", {"explain", "bbs", "--from", " ", "1"}, "--from must be a callsign, not \" \""},
        UsageCase{"explain_from_of_two_words",
                  {"explain", "bbs", "--from", "Q1 ABC", "1"},
                  "from \"Q1 ABC\" is not one word: torvin reads the sender \"Q1\" from it"},
        UsageCase{"explain_number_not_a_number",
                  {"explain", "bbs", "--from", "Q1ABC", "one"},
                  "the message number must be a whole number of 32 bits, not \"one\""}),
    ByName());

// The tool's usage and each command's --help, whole: a command left out of
// the list, or a text that lost a line, shows.
struct HelpCase : NamedRow {
  Words args;
  const char* text;
};

// The texts are raw strings: quotes, backslashes and parentheses stand as they are printed. Each
// begins directly after the opening parenthesis, so no empty line comes first, and the closing
// mark on its own line supplies the last line feed. The folder x doesn't exist; --help must be
// answered before the folder is looked at.
const HelpCase kHelpCases[] = {
    {"tool",
     {"--help"},
     R"TXT(Usage: torvin-host COMMAND DIR [OPTION...]
A stand-in for the BBS that runs the list server torvin: it keeps a host
folder, posts messages, sends requests and shows the answers.

Commands:
  init     make a host folder: init.srv, an empty dirmes.sys, the help text
  post     add messages to the host's message directory
  dump     show the message directory or the bookmarks, one line each
  send     send a request to TORVIN and print its answer
  explain  tell whether and why a message is listed for a user
  check    check a host folder before going on the air
  locked   run a command while holding the import file's lock
  report   report what the run log says: runs, senders, failures, times

"torvin-host COMMAND --help" tells more. Exit status: 0 done, 1 a fault of
the host's files, 2 a wrong command line; "send" ends with torvin's own.
"torvin-host --version" prints the version, "torvin-host --bash-completion"
the completion script for bash.
)TXT"},
    {"init",
     {"init", "x", "--help"},
     R"TXT(Usage: torvin-host init DIR [--bbs CALL] [--address ADDRESS] [--help-text FILE]
                            [--log]
       torvin-host init --example DIR [--log]
       torvin-host init --log DIR
Makes the host folder DIR (created when missing, refused when it already
holds init.srv, dirmes.sys or TORVIN/torvin.hlp) with
  init.srv           the host's configuration: 14 settings with comments; the
                     5th names the folder of dirmes.sys ("./"), the 14th the
                     import file ("import.txt")
  dirmes.sys         the message directory, holding only its header record
  TORVIN/torvin.hlp  the help text that TORVIN sends for HELP
Options:
  --bbs CALL         the callsign of the BBS (default MYBBS)
  --address ADDRESS  its hierarchical address, which "send" puts in the
                     R: line of a request (default: the callsign)
  --help-text FILE   the help text to copy (default: the installed one)
  --example          make DIR a copy of the installed sample host instead: the
                     BBS Q9BBS with 40 messages, its help text and two
                     request files (share/doc/torvin/examples/host)
  --log              make the run log TORVIN/torvin.log too, empty, owned like
                     TORVIN and writable by whoever may write TORVIN, and the
                     import file's mark .NAME.torvin beside the import file
                     NAME, empty, with the owner and group of TORVIN, mode
                     0660 (a mark that is there stays as it is). In a folder
                     that already holds init.srv (the BBS's own) it makes only
                     these, and TORVIN when it is missing (owned like DIR); it
                     refuses a log that is there already.
)TXT"},
    {"post",
     {"post", "x", "--help"},
     R"TXT(Usage: torvin-host post DIR [OPTION...]
       torvin-host post DIR --from-file FILE [OPTION...]
Appends a message to the message directory of the host folder DIR, with the
number after the newest one (1 in an empty directory), and prints its number.
Options (each sets one field that the server reads):
  --type C        message type: B bulletin (default), P personal, ...
  --status C      status: N (default); K killed and A archived are never listed
  --to CALL       addressee or bulletin topic, at most 6 characters (default ALL)
  --via ADDRESS   routing address, at most 40 characters (default none)
  --from CALL     sender, at most 6 characters (default: the BBS's callsign)
  --origin CALL   the BBS it came from, at most 6 characters, or "local" for
                  a message entered at this BBS (the default)
  --bid TEXT      bulletin id, at most 12 characters (default none)
  --title TEXT    title, at most 61 characters (default none)
  --size N        size in bytes (default 0)
  --date DATE     YYYY-MM-DD or "YYYY-MM-DD HH:MM" in UTC, or @SECONDS
                  (default: now)
  --7plus         the message carries a 7plus file (attribute bit 0)
  --attributes N  the whole attribute byte, 0 to 255
  --number N      the number of the (first) message, above the newest one
  --from-file FILE  one message a line, the columns separated by tabs:
                  type status to via from origin bid title size date attributes
                  An empty or missing column takes the options' value; empty
                  lines and lines starting with "#" are skipped. "-" reads
                  standard input. Nothing is posted when a line is wrong.
)TXT"},
    {"dump",
     {"dump", "x", "--help"},
     R"TXT(Usage: torvin-host dump DIR|FILE [--json]
       torvin-host dump --bookmarks DIR|FILE [--json]
Prints the message directory of the host folder DIR (or the directory file
FILE), one line per message, oldest first and the newest last, with every
field the server reads; dates in UTC. A control character in a text shows
as ".", an empty text as "-"; D marks the 7plus bit, origin "local" a
message entered at this BBS.
Options:
  --json       one JSON object a line instead, every text exact
  --bookmarks  the bookmarks of TORVIN/torvin.dat (or FILE) instead:
               a callsign and the number its next "0" listing starts at
)TXT"},
    {"send",
     {"send", "x", "--help"},
     R"TXT(Usage: torvin-host send DIR --from CALL --title TITLE [--body FILE|-]
                            [--bbs NAME] [--torvin PROGRAM]
Writes a request file in the host folder DIR as the BBS writes a message to
TORVIN ("SP TORVIN < CALL", the title, an R: line naming the BBS, the body,
"/EX"), runs torvin in DIR on it, and prints the messages that torvin
appended to the import file (all of its answer, also when it first took back
a killed run's bytes). The exit status is torvin's; its error line, if
any, is on standard error. The request file is removed after an answered
request and kept (its name on standard error) after a failed one.
Options:
  --from CALL       the user who sends the request: at most 6 characters, one
                    word (torvin reads the sender up to its first blank)
  --title TITLE     what the user asks for: 4100, 0, "4100 Q2XYZ @ Q8BBS", HELP
  --body FILE       the message text ("-": standard input), for example a
                    filter section; none by default
  --bbs NAME        the BBS named in the R: line (default: the hierarchical
                    address in init.srv, else its callsign)
  --torvin PROGRAM  the server to run (default: the torvin beside torvin-host,
                    else the one on PATH)
)TXT"},
    {"explain",
     {"explain", "x", "--help"},
     R"TXT(Usage: torvin-host explain DIR --from CALL [--filter FILE] NUMBER
Tells whether torvin would list message NUMBER of the host folder DIR for
the user CALL, and why: not visible (killed, archived, a personal message
of others), listed because no filter line matched, or decided by a filter
line (its text, the field that matched, and an exception that turned the
verdict). A listed message is shown with its listing line.
Options:
  --from CALL    the user who asks
  --filter FILE  a message text holding a filter section, as the user would
                 send it; without one (or when its section has no filter
                 lines) the user's saved filter applies, as in the server
A filter with an error is answered with the error text that the user would
get, and exit status 1.
)TXT"},
    {"check",
     {"check", "x", "--help"},
     R"TXT(Usage: torvin-host check DIR [--user ACCOUNT]
Checks the host folder DIR as torvin, run there by the BBS, needs it:
init.srv and the two files it names (data line 5 the folder of dirmes.sys,
data line 14 the import file), the work folder TORVIN and each file in it,
every saved filter, loaded as torvin loads it, and the file systems that
torvin writes on. Prints one line per check, "ok", "warning" or "FAIL",
the file, what was found, and for a failure what to do; then the count of
each.
Each file is judged by its type (where torvin opens a file it needs a plain
file, or a link to one: a FIFO or a folder there makes runs hang or fail)
and by its owner, group and mode, with the search permission of every
folder on the way; for root, each pass that only root's override allows is
a warning. A read-only file system fails; a full one fails where the mark
or the work folder lies, and where the import file lies when the room left
in its last block is short of a listing of every message; one with less
room than that listing and 1 MiB is a warning, and so is one without free
inodes. Each finding has a line of its own, and each folder one line.
Options:
  --user ACCOUNT  judge for the account the BBS runs torvin as (default:
                  the account that runs the check)
Exit status: 0 when nothing failed, 1 otherwise.
)TXT"},
    {"locked",
     {"locked", "x", "--help"},
     R"TXT(Usage: torvin-host locked FILE -- COMMAND [ARGUMENT...]
Runs COMMAND while it holds the lock of the import file FILE, the lock that
every torvin run takes to append its answer: the host's importer, which
reads the file and empties or removes it, or a program that appends
messages of its own. First it takes back, by torvin's own rule, the bytes
of a torvin run that was killed while appending, so that COMMAND never
sees half an answer and never appends after one. COMMAND inherits the
locked file, so the lock holds while it runs even if torvin-host is
killed. A missing FILE, a pipe or a device is not locked: COMMAND then runs
at once, with nothing to take back. Neither FILE nor its mark is created.
The exit status is COMMAND's (128 + the signal that ended it, 127 when it
cannot be run), or 1 with one line on standard error when FILE cannot be
opened or locked, or a dead run's bytes cannot be taken back.
Example: the importer of a BBS whose import file is spool/import.txt:
  torvin-host locked spool/import.txt -- sh -c 'bbs-import spool/import.txt &&
      : >spool/import.txt'
)TXT"},
    {"report",
     {"report", "--help"},
     R"TXT(Usage: torvin-host report [DIR] [--since DAY] [--until DAY] [--sender CALL]
                          [--top N] [--json]
       torvin-host report --log FILE... [OPTION...]
Reports what the run log TORVIN/torvin.log of the host folder DIR (default
the current folder) says: the period and the runs, the answers by kind, the
runs per day, week or month and per hour of the day (UTC), the busiest
senders, every failure grouped by its error line with when it was first and
last seen, the recoveries of killed runs, other programs' bytes between a
run's writes, request files that could not be deleted, and the run times.
The first lines are a summary of the rest; every line fits 80 columns.
Options:
  --log          read the FILEs named instead, in their order (a rotated log;
                 "-" for standard input: zcat torvin.log.*.gz | torvin-host
                 report --log -)
  --since DAY    only runs from DAY on: YYYY-MM-DD (from 00:00:00Z),
                 YYYY-MM-DDTHH:MMZ or YYYY-MM-DDTHH:MM:SSZ, in UTC
  --until DAY    only runs up to DAY: a YYYY-MM-DD takes in that whole day
  --sender CALL  only the runs of CALL (upper and lower case alike)
  --top N        list the N busiest senders (default 10)
  --json         the same figures as one JSON object (see torvin-host(1))
Lines that are no run log lines (a torn last line, another program's) are
counted and the first one named. A FILE that cannot be read is an error,
exit status 1.
)TXT"},
};

class HostHelp : public ::testing::TestWithParam<HelpCase> {};

// The help goes to standard output with status 0, since it was asked for. The empty listing at the
// end matters most for "init x --help", which must not make the folder x.
TEST_P(HostHelp, PrintsItsWholeUsage) {
  const TempFolder top;
  const ProcessResult r = run_host_tool(GetParam().args, top.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, GetParam().text);
  EXPECT_EQ(tree(top.dir()), Words{});
}

// The rows are taken from the array, so a command's text added to kHelpCases is tested without a
// change here.
INSTANTIATE_TEST_SUITE_P(Commands, HostHelp, ::testing::ValuesIn(kHelpCases), ByName());

// The version set once in the build: the server's banner, torvin-host
// --version, both manual pages in the sources (which man -l shows as they
// are) and as built, and the newest CHANGELOG entry.
TEST(Version, EveryPlaceSaysTheProjectsVersion) {
  const std::string version = TORVIN_PROJECT_VERSION;
  const TempFolder top;
  EXPECT_EQ(run_host_tool({"--version"}, top.dir()).out, "torvin-host " + version + "\n");
  // Without arguments the server prints its banner on standard error, so the version is looked for
  // there. Only the start is compared; what follows the banner is not this test's concern.
  const ProcessResult banner = run_program(TORVIN_BINARY, {}, top.dir());
  EXPECT_TRUE(banner.err.starts_with("TORVIN v" + version + " - list server of the BBS.")) << banner.err;
  for (const char* page : {"torvin.1", "torvin-host.1"}) {
    // Two pages with two texts each, as built and as in the sources, make four comparisons. The
    // built copy shows that the build fills in the version, and the source copy that the page is
    // readable without a build.
    for (const std::string& text :
         {read_file(std::string(TORVIN_BUILD_DIR) + "/doc/" + page), project_file(std::string("doc/") + page)}) {
      EXPECT_NE(text.find(" \"torvin " + version + "\" \"User Commands\"\n"), std::string::npos) << page;
      // A placeholder that was left standing would mean that the version was never put in. In the
      // sources it is not allowed either.
      EXPECT_EQ(text.find("@PROJECT_VERSION@"), std::string::npos) << page;
    }
  }
  // In a manual page the hyphen is written as "\-", so the banner is searched for in that form,
  // which differs from what the server prints.
  EXPECT_NE(project_file("doc/torvin.1").find("TORVIN v" + version + " \\- list server of the BBS."),
            std::string::npos);
  // The entry must begin with the name and the version followed by a hyphen, and it must be at the
  // very top, so an older entry with the right number doesn't count.
  EXPECT_TRUE(project_file("CHANGELOG").starts_with("torvin (" + version + "-")) << project_file("CHANGELOG");
}

// Every subcommand on a host folder given by its full path, run from
// another folder: the files of the host change, nothing else does.
TEST(HostFolder, NothingIsWrittenOutsideIt) {
  // Two separate temporary folders: the host folder with all its data, and an empty one in which
  // the commands run. A file written by a relative name by mistake would turn up in the second.
  const InitHost h;
  const TempFolder cwd;
  write_file(h.dir + "/list.tsv", "B\tN\tALL\n");
  const std::string dir = h.dir;
  // The order has a purpose. The posts come first so that message 1 exists for explain, and the
  // bookmarks are dumped before a request has been sent, when the file is still missing, which
  // must also end with status 0.
  for (const Words& args : {Words{"post", dir, "--title", "one"}, Words{"post", dir, "--from-file", dir + "/list.tsv"},
                            Words{"dump", dir}, Words{"dump", "--json", dir}, Words{"dump", "--bookmarks", dir},
                            Words{"send", dir, "--from", "Q1ABC", "--title", "0"},
                            Words{"send", dir, "--from", "Q1ABC", "--title", "1", "--body", "-"},
                            Words{"explain", dir, "--from", "Q1ABC", "1"}}) {
    // Each command gets this text on its standard input, but only the send with "--body -" reads
    // it. Its "save" is what creates TORVIN/Q1ABC.flt in the listing below.
    const ProcessResult r = run_host_tool(args, cwd.dir(), "-----\n- > SALE\nsave\n-----\n");
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
  }
  // Nothing at all may be in the working folder, not even a temporary file that was left over. The
  // second listing then names what the host folder holds; it has no request file, as both requests
  // were answered.
  EXPECT_EQ(tree(cwd.dir()), Words{});
  EXPECT_EQ(tree(h.top.dir()), (Words{"bbs/", "bbs/.import.txt.torvin", "bbs/TORVIN/", "bbs/TORVIN/Q1ABC.flt",
                                      "bbs/TORVIN/torvin.dat", "bbs/TORVIN/torvin.hlp", "bbs/TORVIN/torvin.lck",
                                      "bbs/dirmes.sys", "bbs/import.txt", "bbs/init.srv", "bbs/list.tsv"}));
}

}  // namespace
}  // namespace torvin::test
