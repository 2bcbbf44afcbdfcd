// Reading the lines that `strace -f -qq -y` writes into calls, and the file
// that each call touches. One line is one system call of one process: its
// process id, the call's name, its arguments (descriptors followed by their
// path in angle brackets, strings quoted with C escapes) and, after " = ",
// what it returned with strace's notes:
//
//   4711  openat(AT_FDCWD</host>, "init.srv", O_RDONLY) = 3</host/init.srv>
//   4711  read(3</host/init.srv>, "# host"..., 4096) = 46
//   4711  rename("TORVIN/Q1ABC.flt.new", "TORVIN/Q1ABC.flt") = 0
//   4711  unlink("request.txt") = -1 EACCES (Permission denied) (INJECTED)
//
// A line that is no whole call is none: a call that another process's line
// cut in two ("<unfinished ...>", then "<... read resumed>"), a signal
// ("--- SIGCHLD {...} ---") or the end of a process ("+++ killed by SIGKILL
// +++"). The runs traced are of one process with one thread, which never
// has its calls cut in two.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvin::fault {

// One call as strace shows it.
struct Call {
  std::string name;
  std::vector<std::string> args;  // raw argument texts
  std::string result;             // after " = "
};

// The call on one line of strace's output, nothing when the line shows no
// whole call.
std::optional<Call> parse_call(const std::string& line);

// Splits the text between the call's parentheses at its top-level commas.
std::vector<std::string> split_args(const std::string& text);

// The text of a quoted strace string argument, without its escapes: the C
// ones strace uses, "\xHH" and octal. Nothing when `arg` is no string. A
// string that strace cut short ("abc"...) gives the bytes it shows.
std::optional<std::string> unquote(const std::string& arg);

// The path strace shows in angle brackets after a descriptor: "3</host/x>".
std::optional<std::string> fd_path(const std::string& arg);

// The descriptor number that an argument or a result starts with.
std::optional<int> fd_number(const std::string& arg);

// The absolute file (and a rename's target) that a call touches.
struct Touched {
  std::string file;
  std::string target;
  bool read_only = false;
};

// The file that a call of a file system call touches, relative paths taken
// from `cwd`; `read_only_fds` tells which descriptors were opened for
// reading only. Nothing for any other call, or a descriptor that is no file.
std::optional<Touched> touched(const Call& call, const std::string& cwd, const std::map<int, bool>& read_only_fds);

// Whether strace acted on the call of this line: failed it by injection,
// or the process was killed in it.
bool acted_on(const std::string& line);

}  // namespace torvin::fault
