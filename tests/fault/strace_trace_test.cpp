// The strace reader on lines that `strace -f -qq -y` wrote for runs of the
// built torvin (and of torvin-host send, which starts it): calls whole, cut
// in two by another process, failed or held back by injection, killed,
// signals. The lines are as strace wrote them, but for the host folder's
// path, which is "/host" here.
#include "strace_trace.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace torvin::fault {
namespace {

using test::ByName;
using test::NamedRow;

// One line of strace's output and what parse_call and acted_on must make of it. The first
// initializer of a row fills NamedRow, the rest follow in the order of the fields here.
struct LineCase : NamedRow {
  std::string line;
  // The arguments are expected raw, with their quotes, escapes and angle brackets, because
  // parse_call only splits them.
  std::optional<Call> call;  // nothing: the line is no call
  // Rows that leave this out expect false, which includes the delayed call and the line that
  // reports the end of a killed process.
  bool acted_on = false;     // strace failed the call, or the process died in it
};

// The lines are raw string literals, so a \n in them stays a backslash and an "n", as in strace's
// output. In the stat structure row the commas inside the braces must not split:
// `6</host/TORVIN/torvin.dat>, "", {st_mode=S_IFREG|0644, st_size=0, ...}, AT_EMPTY_PATH` is four
// arguments, not six. The rows without a call fail at different steps of parse_call: the signal
// has no opening parenthesis, the unfinished flock has no " = ", and the resumed wait4 has both
// but no valid name.
const LineCase kLines[] = {
    {"open_with_the_paths_of_the_folder_and_the_descriptor",
     R"(6992  openat(AT_FDCWD</host>, "init.srv", O_RDONLY|O_NONBLOCK|O_CLOEXEC) = 3</host/init.srv>)",
     Call{"openat", {"AT_FDCWD</host>", R"("init.srv")", "O_RDONLY|O_NONBLOCK|O_CLOEXEC"}, "3</host/init.srv>"}},
    {"open_with_a_mode",
     R"(6992  openat(AT_FDCWD</host>, "import.txt", O_RDWR|O_CREAT|O_EXCL|O_APPEND|O_NONBLOCK|O_CLOEXEC, 0666) = 4</host/import.txt>)",
     Call{"openat",
          {"AT_FDCWD</host>", R"("import.txt")", "O_RDWR|O_CREAT|O_EXCL|O_APPEND|O_NONBLOCK|O_CLOEXEC", "0666"},
          "4</host/import.txt>"}},
    {"result_in_strace_s_column_after_blanks", R"(20140 unlink("request-20136.txt")       = 0)",
     Call{"unlink", {R"("request-20136.txt")"}, "0"}},
    {"error_with_its_text", R"(6992  mkdir("TORVIN", 0777)             = -1 EEXIST (File exists))",
     Call{"mkdir", {R"("TORVIN")", "0777"}, "-1 EEXIST (File exists)"}},
    {"stat_into_an_address_that_fails",
     R"(6992  newfstatat(AT_FDCWD</host>, ".import.txt.torvin", 0x7ffd39d19470, AT_SYMLINK_NOFOLLOW) = -1 ENOENT (No such file or directory))",
     Call{"newfstatat",
          {"AT_FDCWD</host>", R"(".import.txt.torvin")", "0x7ffd39d19470", "AT_SYMLINK_NOFOLLOW"},
          "-1 ENOENT (No such file or directory)"}},
    {"stat_structure_with_its_own_commas",
     R"(6992  newfstatat(6</host/TORVIN/torvin.dat>, "", {st_mode=S_IFREG|0644, st_size=0, ...}, AT_EMPTY_PATH) = 0)",
     Call{"newfstatat",
          {"6</host/TORVIN/torvin.dat>", R"("")", "{st_mode=S_IFREG|0644, st_size=0, ...}", "AT_EMPTY_PATH"},
          "0"}},
    {"string_with_a_less_than_sign_and_escapes",
     R"(6992  read(6</host/request-6987.txt>, "SP TORVIN < Q1ABC\n1\nR:270105/0039z @:MYBBS\n/EX\n", 4096) = 47)",
     Call{"read",
          {"6</host/request-6987.txt>", R"("SP TORVIN < Q1ABC\n1\nR:270105/0039z @:MYBBS\n/EX\n")", "4096"},
          "47"}},
    {"string_with_escaped_quotes_and_a_hex_byte",
     R"(20132 write(4</host/import.txt>, "#\nSP Q2DEF @ MYBBS < TORVIN\nTorVin reply\n     3 B   120 WX            Q8XYZ  231114  L Storm 3 caf\xe9 \"quoted\"\n/EX\n", 113) = 113)",
     Call{
         "write",
         {"4</host/import.txt>",
          R"("#\nSP Q2DEF @ MYBBS < TORVIN\nTorVin reply\n     3 B   120 WX            Q8XYZ  231114  L Storm 3 caf\xe9 \"quoted\"\n/EX\n")",
          "113"},
         "113"}},
    {"string_cut_short_by_strace",
     R"(20140 read(6</host/request-20136.txt>, "SP TORVIN < Q2DEF\n3\nR:270105/004"..., 4096) = 47)",
     Call{"read", {"6</host/request-20136.txt>", R"("SP TORVIN < Q2DEF\n3\nR:270105/004"...)", "4096"}, "47"}},
    {"pwrite_with_its_offset",
     R"(20132 pwrite64(5</host/.import.txt.torvin>, "TORVIN mark 3\nfile 00000000000000065024 00000000000010978749 00000000000000011657\nhead 230a53502051324445462040204d59424253203c20544f5256494e0a546f7256696e207265706c790a2020202020332042202020313230205"..., 364, 0) = 364)",
     Call{
         "pwrite64",
         {"5</host/.import.txt.torvin>",
          R"("TORVIN mark 3\nfile 00000000000000065024 00000000000010978749 00000000000000011657\nhead 230a53502051324445462040204d59424253203c20544f5256494e0a546f7256696e207265706c790a2020202020332042202020313230205"...)",
          "364", "0"},
         "364"}},
    {"rename", R"(19741 rename("TORVIN/Q1ABC.flt.19741.new", "TORVIN/Q1ABC.flt") = 0)",
     Call{"rename", {R"("TORVIN/Q1ABC.flt.19741.new")", R"("TORVIN/Q1ABC.flt")"}, "0"}},
    {"error_injected", R"(7532  unlink("request-7531.txt")        = -1 EACCES (Permission denied) (INJECTED))",
     Call{"unlink", {R"("request-7531.txt")"}, "-1 EACCES (Permission denied) (INJECTED)"}, true},
    {"delay_injected_is_no_call_acted_on", R"(7532  flock(3</host/TORVIN/torvin.lck>, LOCK_EX) = 0 (DELAYED))",
     Call{"flock", {"3</host/TORVIN/torvin.lck>", "LOCK_EX"}, "0 (DELAYED)"}},
    {"call_that_the_process_was_killed_in", R"(7255  fdatasync(5</host/.import.txt.torvin>) = ?)",
     Call{"fdatasync", {"5</host/.import.txt.torvin>"}, "?"}, true},
    {"end_of_a_killed_process", "7255  +++ killed by SIGKILL +++", std::nullopt},
    {"signal",
     "7618  --- SIGCHLD {si_signo=SIGCHLD, si_code=CLD_EXITED, si_pid=7620, si_uid=0, si_status=0, "
     "si_utime=0, si_stime=0} ---",
     std::nullopt},
    {"unfinished_call", "7620  flock(3</host/TORVIN/torvin.lck>, LOCK_EX <unfinished ...>", std::nullopt},
    {"unfinished_call_after_a_comma", "7531  wait4(7532,  <unfinished ...>", std::nullopt},
    {"resumed_call", "7620  <... flock resumed>)              = 0", std::nullopt},
    {"resumed_call_with_a_string", R"(7619  <... read resumed>"# init.srv - configuration of th"..., 4096) = 1675)",
     std::nullopt},
    {"resumed_call_with_parentheses_and_an_equals_sign",
     "7531  <... wait4 resumed>[{WIFEXITED(s) && WEXITSTATUS(s) == 0}], 0, NULL) = 7532", std::nullopt},
};

class StraceLine : public ::testing::TestWithParam<LineCase> {};

// Compares field by field, since Call has no equality operator; a failure then also tells whether
// the name, the arguments or the result was misread.
TEST_P(StraceLine, ReadsAsItsCall) {
  const LineCase& c = GetParam();
  const std::optional<Call> call = parse_call(c.line);
  // Must be an ASSERT: the block below reads c.call whenever a call was parsed, and that is
  // allowed only if the row holds one too.
  ASSERT_EQ(call.has_value(), c.call.has_value());
  if (call) {
    EXPECT_EQ(call->name, c.call->name);
    EXPECT_EQ(call->args, c.call->args);
    EXPECT_EQ(call->result, c.call->result);
  }
  // Stands outside the block because acted_on takes the raw line, so it is checked on lines that
  // are no call as well.
  EXPECT_EQ(acted_on(c.line), c.acted_on);
}

// ByName turns the row names into test names, so each name must be unique in its table and keep to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, StraceLine, ::testing::ValuesIn(kLines), ByName());

// One argument as the readers of strings, descriptors and paths see it.
struct ArgumentCase : NamedRow {
  // The raw text, as split_args would hand it on, or a call's result.
  std::string arg;
  // An empty string and nothing are different answers here: `""` must give an empty string, which
  // is how touched knows that a stat means the descriptor itself.
  std::optional<std::string> text;  // unquote
  // Expected without the angle brackets, and only where the text in them starts with a slash.
  std::optional<std::string> path;  // fd_path
  // AT_FDCWD has a path but no number, so this can be nothing while the path is set.
  std::optional<int> fd;            // fd_number
};

// Each row goes through all three readers, so it also shows which ones must refuse it:
// "3</host/init.srv>" is a path and the number 3 but no string, and a string with a "<" in it is
// no path, as it does not end in ">". The expected texts with zero bytes give their length, since
// a string built from a plain literal would end at the first zero: "Q1ABC" with seven more bytes
// is 12. The hex and octal rows write their bytes in strace's two styles, \x04 and \4.
const ArgumentCase kArguments[] = {
    {"plain_string", R"("init.srv")", "init.srv", std::nullopt, std::nullopt},
    {"empty_string_of_a_stat_of_the_descriptor", R"("")", "", std::nullopt, std::nullopt},
    {"c_escapes_and_escaped_quotes",
     R"("#\nSP Q2DEF @ MYBBS < TORVIN\nTorVin reply\n     3 B   120 WX            Q8XYZ  231114  L Storm 3 caf\xe9 \"quoted\"\n/EX\n")",
     "#\nSP Q2DEF @ MYBBS < TORVIN\nTorVin reply\n     3 B   120 WX            Q8XYZ  231114  L Storm 3 caf\xe9 "
     "\"quoted\"\n/EX\n",
     std::nullopt, std::nullopt},
    {"hex_bytes", R"("Q1ABC\x00\x00\x00\x04\x00\x00\x00")", std::string("Q1ABC\0\0\0\4\0\0\0", 12), std::nullopt,
     std::nullopt},
    {"octal_bytes", R"("Q2DEF\0\0\0\4\0\0\0")", std::string("Q2DEF\0\0\0\4\0\0\0", 12), std::nullopt, std::nullopt},
    {"octal_of_three_digits_cut_short", R"("\177ELF\2\1\1\3\0\0\0\0\0\0\0\0\3\0>\0\1\0\0\0\0\0\0\0\0\0\0\0"...)",
     std::string("\177ELF\2\1\1\3\0\0\0\0\0\0\0\0\3\0>\0\1\0\0\0\0\0\0\0\0\0\0\0", 32), std::nullopt, std::nullopt},
    {"string_cut_short", R"("SP TORVIN < Q2DEF\n3\nR:270105/004"...)", "SP TORVIN < Q2DEF\n3\nR:270105/004",
     std::nullopt, std::nullopt},
    {"descriptor_of_a_file", "3</host/init.srv>", std::nullopt, "/host/init.srv", 3},
    {"descriptor_of_a_folder", "7</host>", std::nullopt, "/host", 7},
    {"descriptor_by_another_name", "8</usr/share/zoneinfo/Etc/UTC>", std::nullopt, "/usr/share/zoneinfo/Etc/UTC", 8},
    {"current_folder", "AT_FDCWD</host>", std::nullopt, "/host", std::nullopt},
    {"result_of_an_open", "4</host/import.txt>", std::nullopt, "/host/import.txt", 4},
    {"failed_result", "-1 ENOENT (No such file or directory)", std::nullopt, std::nullopt, std::nullopt},
    {"flags", "O_RDONLY|O_NONBLOCK|O_CLOEXEC", std::nullopt, std::nullopt, std::nullopt},
    {"stat_structure", "{st_mode=S_IFREG|0644, st_size=0, ...}", std::nullopt, std::nullopt, std::nullopt},
};

class StraceArgument : public ::testing::TestWithParam<ArgumentCase> {};

// The three calls do not depend on each other, so EXPECT lets one failing reader leave the results
// of the others visible.
TEST_P(StraceArgument, ReadsAsItsValue) {
  const ArgumentCase& c = GetParam();
  EXPECT_EQ(unquote(c.arg), c.text);
  EXPECT_EQ(fd_path(c.arg), c.path);
  EXPECT_EQ(fd_number(c.arg), c.fd);
}

INSTANTIATE_TEST_SUITE_P(Arguments, StraceArgument, ::testing::ValuesIn(kArguments), ByName());

// The file that a call touches, with the run in /host.
struct TouchCase : NamedRow {
  // A whole call in every row, because the test must parse it before it can ask for the file.
  std::string line;
  // Written by hand for each row. The open rows leave it empty, as their answer comes from the
  // flags in the call itself.
  std::map<int, bool> read_only_fds;
  // The fields are the file, a rename's target and whether the access is read only; the target is
  // empty for any call but a rename.
  std::optional<Touched> touched;
};

// The file comes from the arguments and never from the result: opening "/etc/localtime" touches
// that path, although the descriptor returned shows "/usr/share/zoneinfo/Etc/UTC". For the same
// reason the failed stat and the failed mkdir still name their files. In the rename row both paths
// are relative and start from the run's folder, so "TORVIN/Q1ABC.flt" becomes
// "/host/TORVIN/Q1ABC.flt". The read and the write both use descriptor 6, and only the map makes
// the first read only and the second not.
const TouchCase kTouches[] = {
    {"open_for_reading",
     R"(6992  openat(AT_FDCWD</host>, "init.srv", O_RDONLY|O_NONBLOCK|O_CLOEXEC) = 3</host/init.srv>)",
     {},
     Touched{"/host/init.srv", "", true}},
    {"open_of_a_path_through_dot",
     R"(6992  openat(AT_FDCWD</host>, "./dirmes.sys", O_RDONLY|O_NONBLOCK|O_CLOEXEC) = 7</host/dirmes.sys>)",
     {},
     Touched{"/host/dirmes.sys", "", true}},
    {"open_for_writing",
     R"(6992  openat(AT_FDCWD</host>, "import.txt", O_RDWR|O_CREAT|O_EXCL|O_APPEND|O_NONBLOCK|O_CLOEXEC, 0666) = 4</host/import.txt>)",
     {},
     Touched{"/host/import.txt", "", false}},
    {"open_of_the_folder",
     R"(6992  openat(AT_FDCWD</host>, ".", O_RDONLY|O_CLOEXEC|O_DIRECTORY) = 7</host>)",
     {},
     Touched{"/host", "", true}},
    {"open_of_an_absolute_path",
     R"(6992  openat(AT_FDCWD</host>, "/etc/localtime", O_RDONLY|O_CLOEXEC) = 8</usr/share/zoneinfo/Etc/UTC>)",
     {},
     Touched{"/etc/localtime", "", true}},
    {"stat_of_the_descriptor_by_its_empty_path",
     R"(6992  newfstatat(6</host/TORVIN/torvin.dat>, "", {st_mode=S_IFREG|0644, st_size=0, ...}, AT_EMPTY_PATH) = 0)",
     {},
     Touched{"/host/TORVIN/torvin.dat", "", false}},
    {"stat_of_a_path_that_is_not_there",
     R"(6992  newfstatat(AT_FDCWD</host>, ".import.txt.torvin", 0x7ffd39d19470, AT_SYMLINK_NOFOLLOW) = -1 ENOENT (No such file or directory))",
     {},
     Touched{"/host/.import.txt.torvin", "", false}},
    {"mkdir",
     R"(6992  mkdir("TORVIN", 0777)             = -1 EEXIST (File exists))",
     {},
     Touched{"/host/TORVIN", "", false}},
    {"rename_and_its_target",
     R"(19741 rename("TORVIN/Q1ABC.flt.19741.new", "TORVIN/Q1ABC.flt") = 0)",
     {},
     Touched{"/host/TORVIN/Q1ABC.flt.19741.new", "/host/TORVIN/Q1ABC.flt", false}},
    {"read_of_a_descriptor_opened_for_reading",
     R"(6992  read(6</host/request-6987.txt>, "SP TORVIN < Q1ABC\n1\nR:270105/0039z @:MYBBS\n/EX\n", 4096) = 47)",
     {{6, true}},
     Touched{"/host/request-6987.txt", "", true}},
    {"write_of_a_descriptor_opened_for_writing",
     R"(20140 write(6</host/TORVIN/torvin.dat>, "Q2DEF\0\0\0\4\0\0\0", 12) = 12)",
     {{6, false}},
     Touched{"/host/TORVIN/torvin.dat", "", false}},
    {"descriptor_opened_before_the_trace_began",
     R"(7532  flock(3</host/TORVIN/torvin.lck>, LOCK_EX) = 0 (DELAYED))",
     {},
     Touched{"/host/TORVIN/torvin.lck", "", false}},
};

class StraceTouch : public ::testing::TestWithParam<TouchCase> {};

// Runs a line through parse_call and then touched, so a fault in split_args or unquote can show up
// here too; the tables above help to tell them apart.
TEST_P(StraceTouch, NamesTheFile) {
  const TouchCase& c = GetParam();
  const auto call = parse_call(c.line);
  // Stops here if the line did not parse, since the next step dereferences the call.
  ASSERT_TRUE(call);
  const auto t = touched(*call, "/host", c.read_only_fds);
  // Guards the reads of c.touched below, which need a value in the row whenever touched returned
  // one.
  ASSERT_EQ(t.has_value(), c.touched.has_value());
  if (t) {
    EXPECT_EQ(t->file, c.touched->file);
    EXPECT_EQ(t->target, c.touched->target);
    // A false here also covers calls for which touched does not work out the access, such as a
    // stat or mkdir.
    EXPECT_EQ(t->read_only, c.touched->read_only);
  }
}

// Each row runs as a test of its own, so one misread call does not hide the rows after it.
INSTANTIATE_TEST_SUITE_P(FileCalls, StraceTouch, ::testing::ValuesIn(kTouches), ByName());

}  // namespace
}  // namespace torvin::fault
