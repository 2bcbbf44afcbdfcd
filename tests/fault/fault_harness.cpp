#include "fault_harness.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "common/append_mark.h"
#include "common/import_file.h"
#include "e2e_expect.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace torvin::fault {
namespace {

// ---------------------------------------------------------------------------
// Reading strace's lines.
//
//   4711  openat(AT_FDCWD</host>, "init.srv", O_RDONLY) = 3</host/init.srv>
//   4711  read(3</host/init.srv>, "# host"..., 4096) = 46
//   4711  rename("TORVIN/Q1ABC.flt.new", "TORVIN/Q1ABC.flt") = 0

struct Call {
  std::string name;
  std::vector<std::string> args;  // raw argument texts
  std::string result;             // after " = "
};

// Splits the text between the call's parentheses at its top-level commas.
std::vector<std::string> split_args(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      current += c;
      if (c == '\\' && i + 1 < text.size()) {
        current += text[++i];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '(' || c == '{' || c == '[' || c == '<') {
      ++depth;
    } else if (c == ')' || c == '}' || c == ']' || c == '>') {
      --depth;
    } else if (c == ',' && depth == 0) {
      args.push_back(current);
      current.clear();
      if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    current += c;
  }
  if (!current.empty()) args.push_back(current);
  return args;
}

std::optional<Call> parse_call(const std::string& line) {
  size_t p = 0;
  while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p]))) ++p;
  while (p < line.size() && line[p] == ' ') ++p;
  const size_t open = line.find('(', p);
  if (open == std::string::npos) return std::nullopt;
  Call call;
  call.name = line.substr(p, open - p);
  for (char c : call.name)
    if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
      return std::nullopt;
  const size_t eq = line.rfind(" = ");
  if (eq == std::string::npos || eq < open) return std::nullopt;
  size_t close = eq;
  while (close > open && line[close] == ' ') --close;
  if (line[close] != ')') return std::nullopt;
  call.args = split_args(line.substr(open + 1, close - open - 1));
  call.result = line.substr(eq + 3);
  return call;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of a quoted strace string argument, without its escapes: the C
// ones strace uses, "\xHH" and octal. Nothing when `arg` is no string.
std::optional<std::string> unquote(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '"') return std::nullopt;
  std::string text;
  for (size_t i = 1; i < arg.size(); ++i) {
    const char c = arg[i];
    if (c == '"') return text;
    if (c != '\\' || i + 1 >= arg.size()) {
      text += c;
      continue;
    }
    const char e = arg[++i];
    switch (e) {
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case 'v':
        text += '\v';
        break;
      case 'f':
        text += '\f';
        break;
      case 'x':
        if (i + 2 < arg.size() && hex_value(arg[i + 1]) >= 0 && hex_value(arg[i + 2]) >= 0) {
          text += static_cast<char>(hex_value(arg[i + 1]) * 16 + hex_value(arg[i + 2]));
          i += 2;
        } else {
          text += e;
        }
        break;
      default:
        if (e >= '0' && e <= '7') {
          int value = e - '0';
          for (int digits = 1; digits < 3 && i + 1 < arg.size() && arg[i + 1] >= '0' && arg[i + 1] <= '7'; ++digits)
            value = value * 8 + (arg[++i] - '0');
          text += static_cast<char>(value);
        } else {
          text += e;
        }
    }
  }
  return std::nullopt;
}

// The path strace shows in angle brackets after a descriptor: "3</host/x>".
std::optional<std::string> fd_path(const std::string& arg) {
  const size_t lt = arg.find('<');
  if (lt == std::string::npos || arg.empty() || arg.back() != '>') return std::nullopt;
  // Pipes and sockets show as "pipe:[1234]": no file of the host folder.
  if (lt + 1 >= arg.size() || arg[lt + 1] != '/') return std::nullopt;
  return arg.substr(lt + 1, arg.size() - lt - 2);
}

std::optional<int> fd_number(const std::string& arg) {
  if (arg.empty() || !std::isdigit(static_cast<unsigned char>(arg[0]))) return std::nullopt;
  return static_cast<int>(std::strtol(arg.c_str(), nullptr, 10));
}

std::string resolve(const std::string& base, const std::string& path) {
  fs::path p = path.size() > 0 && path[0] == '/' ? fs::path(path) : fs::path(base) / path;
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

enum class Kind { fd, path, at };

std::optional<Kind> kind_of(const std::string& name) {
  static const std::map<std::string, Kind> kinds = {
      {"read", Kind::fd},       {"pread64", Kind::fd},   {"readv", Kind::fd},    {"write", Kind::fd},
      {"pwrite64", Kind::fd},   {"writev", Kind::fd},    {"fsync", Kind::fd},    {"fdatasync", Kind::fd},
      {"close", Kind::fd},      {"ftruncate", Kind::fd}, {"flock", Kind::fd},    {"lseek", Kind::fd},
      {"fstat", Kind::fd},      {"fcntl", Kind::fd},     {"open", Kind::path},   {"creat", Kind::path},
      {"mkdir", Kind::path},    {"unlink", Kind::path},  {"rename", Kind::path}, {"truncate", Kind::path},
      {"stat", Kind::path},     {"lstat", Kind::path},   {"rmdir", Kind::path},  {"openat", Kind::at},
      {"mkdirat", Kind::at},    {"unlinkat", Kind::at},  {"renameat", Kind::at}, {"renameat2", Kind::at},
      {"newfstatat", Kind::at}, {"statx", Kind::at},
  };
  auto it = kinds.find(name);
  if (it == kinds.end()) return std::nullopt;
  return it->second;
}

// The absolute file (and a rename's target) that a call touches.
struct Touched {
  std::string file;
  std::string target;
  bool read_only = false;
};

std::optional<Touched> touched(const Call& call, const std::string& cwd, const std::map<int, bool>& read_only_fds) {
  const auto kind = kind_of(call.name);
  if (!kind || call.args.empty()) return std::nullopt;
  Touched t;
  if (*kind == Kind::fd) {
    const auto path = fd_path(call.args[0]);
    if (!path) return std::nullopt;
    t.file = resolve(cwd, *path);
    const auto fd = fd_number(call.args[0]);
    if (fd) {
      auto it = read_only_fds.find(*fd);
      t.read_only = it != read_only_fds.end() && it->second;
    }
    return t;
  }
  size_t first = 0;
  std::string base = cwd;
  if (*kind == Kind::at) {
    if (call.args.size() < 2) return std::nullopt;
    if (const auto dir = fd_path(call.args[0])) base = *dir;
    first = 1;
  }
  const auto path = unquote(call.args[first]);
  if (!path) return std::nullopt;
  if (path->empty()) {  // AT_EMPTY_PATH: the descriptor itself
    const auto self = fd_path(call.args[0]);
    if (!self) return std::nullopt;
    t.file = resolve(cwd, *self);
  } else {
    t.file = resolve(base, *path);
  }
  if (call.name == "rename" || call.name == "renameat" || call.name == "renameat2") {
    size_t second = call.name == "rename" ? 1 : 3;
    std::string target_base = cwd;
    if (call.name != "rename" && call.args.size() > 2)
      if (const auto dir = fd_path(call.args[2])) target_base = *dir;
    if (call.args.size() > second)
      if (const auto to = unquote(call.args[second])) t.target = resolve(target_base, *to);
  }
  if (call.name == "open" || call.name == "openat")
    t.read_only = call.args.size() > first + 1 && call.args[first + 1].starts_with("O_RDONLY");
  return t;
}

// A file's name below the host folder. The new file of a save carries the
// run's process id, which is another in every run: it is named by its
// place, "TORVIN/<CALL>.flt.<PID>.new".
std::string relative_to(const std::string& root, const std::string& file) {
  if (file == root) return ".";
  static const std::regex kNewFilter(R"(\.flt\.[0-9]+\.new$)");
  return std::regex_replace(file.substr(root.size() + 1), kNewFilter, ".flt.<PID>.new");
}

bool inside(const std::string& root, const std::string& file) { return file == root || file.starts_with(root + "/"); }

std::string real_dir(const Host& host) {
  std::error_code ec;
  const fs::path p = fs::canonical(host.dir(), ec);
  return ec ? host.dir() : p.string();
}

// The host folder's points in a strace output, and the line that strace
// marked as injected (or killed at), when there is one; `calls`, when
// given, gets each point's call as strace showed it.
std::vector<Point> points_of(const std::string& trace, const std::string& root, std::string* injected_line,
                             std::vector<Call>* calls = nullptr) {
  std::vector<Point> points;
  std::map<std::string, int> count;  // per call name
  std::map<std::pair<std::string, std::string>, int> per_file;
  std::map<int, bool> read_only_fds;
  std::set<int> written_fds;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const auto call = parse_call(line);
    if (!call) continue;
    const int occurrence = ++count[call->name];
    const auto t = touched(*call, root, read_only_fds);
    if (call->name == "open" || call->name == "openat") {
      if (const auto fd = fd_number(call->result)) read_only_fds[*fd] = t && t->read_only;
    }
    const auto fd = fd_number(call->args[0]);
    bool wrote = false;
    if (fd && (call->name == "write" || call->name == "pwrite64" || call->name == "writev")) written_fds.insert(*fd);
    if (fd && call->name == "close") {
      read_only_fds.erase(*fd);
      wrote = written_fds.erase(*fd) > 0;
    }
    if (!t || !inside(root, t->file)) continue;
    Point p;
    p.syscall = call->name;
    p.occurrence = occurrence;
    p.file = t->file == root ? "." : relative_to(root, t->file);
    if (!t->target.empty() && inside(root, t->target)) p.target = relative_to(root, t->target);
    p.read_only = t->read_only;
    p.wrote = wrote;
    p.on_file = ++per_file[{p.syscall, p.file}];
    p.index = points.size();
    p.result = call->result;
    points.push_back(p);
    if (calls) calls->push_back(*call);
    if (injected_line && (line.ends_with("(INJECTED)") || line.ends_with("= ?"))) *injected_line = p.name();
  }
  return points;
}

std::string syscall_list() {
  std::string list;
  for (const std::string& s : walked_syscalls()) list += (list.empty() ? "" : ",") + s;
  return list;
}

// strace's options for a run; `every_byte` has it show the whole of every
// string a call reads or writes, byte for byte.
std::vector<std::string> strace_options(const std::string& trace_file, const std::vector<std::string>& injections,
                                        bool every_byte = false) {
  std::vector<std::string> options = {"-f", "-qq", "-y", "-o", trace_file, "-e", "trace=" + syscall_list()};
  if (every_byte) {
    options.emplace_back("--strings-in-hex=non-ascii-chars");
    options.emplace_back("-s");
    options.push_back(std::to_string(2 * ImportFile::kBufferSize));
  }
  for (const std::string& inject : injections) {
    options.emplace_back("-e");
    options.push_back("inject=" + inject);
  }
  return options;
}

}  // namespace

std::string Point::name() const {
  std::string text = syscall + " #" + std::to_string(on_file) + " on " + file;
  if (!target.empty()) text += " (to " + target + ")";
  return text;
}

const std::vector<std::string>& walked_syscalls() {
  static const std::vector<std::string> calls = {
      "open",     "openat",    "creat", "read",    "pread64",    "readv",     "write",  "pwrite64", "writev",
      "fsync",    "fdatasync", "close", "rename",  "renameat",   "renameat2", "unlink", "unlinkat", "ftruncate",
      "truncate", "flock",     "mkdir", "mkdirat", "newfstatat", "fstat",     "statx",  "lseek",    "rmdir",
  };
  return calls;
}

int fitting_error(const std::string& s) {
  if (s == "write" || s == "pwrite64" || s == "writev") return ENOSPC;
  if (s == "open" || s == "openat" || s == "creat" || s == "rename" || s == "renameat" || s == "renameat2" ||
      s == "unlink" || s == "unlinkat" || s == "mkdir" || s == "mkdirat" || s == "rmdir")
    return EACCES;
  if (s == "flock") return ENOLCK;
  return EIO;
}

std::string error_name(int error) {
  switch (error) {
    case ENOSPC:
      return "ENOSPC";
    case EACCES:
      return "EACCES";
    case ENOLCK:
      return "ENOLCK";
    case EIO:
      return "EIO";
    default:
      return std::to_string(error);
  }
}

Snapshot files_of(const Host& host) { return test::files_below(host.dir()); }

Snapshot snapshot(const Host& host) {
  Snapshot files = files_of(host);
  // An empty mark stands for none: every run that finished leaves one.
  if (auto mark = files.find(test::kMarkPath); mark != files.end() && mark->second.empty()) files.erase(mark);
  return files;
}

Outcome run_in(const Host& host, const std::string& request, const std::vector<std::string>& strace,
               const std::function<void(int pid)>& while_running) {
  test::Command command = host.torvin({request});
  command.strace = strace;
  command.while_running = while_running;
  Outcome o;
  static_cast<test::ProcessResult&>(o) = test::run_process(command);
  o.killed = o.signal == SIGKILL || o.status == 128 + SIGKILL;
  return o;
}

Outcome run_with_injection(const Host& host, const Scenario& scenario, const Point& point, const std::string& inject,
                           std::string* hit, const std::function<void(int pid)>& while_running) {
  return run_with_injections(host, scenario, {{&point, inject}}, hit, while_running);
}

Outcome run_with_injections(const Host& host, const Scenario& scenario, const std::vector<Injection>& injections,
                            std::string* hit, const std::function<void(int pid)>& while_running) {
  const std::string trace_file = host.dir() + ".trace";
  std::vector<std::string> rules;
  rules.reserve(injections.size());
  for (const Injection& i : injections)
    rules.push_back(i.point->syscall + ":" + i.inject + ":when=" + std::to_string(i.point->occurrence));
  Outcome o = run_in(host, scenario.request_file, strace_options(trace_file, rules), while_running);
  std::string line;
  points_of(test::read_file(trace_file), real_dir(host), &line);
  if (hit) *hit = line;
  std::error_code ec;
  fs::remove(trace_file, ec);
  return o;
}

namespace {

// The bytes of a string argument, which strace must have shown whole.
std::string every_byte_of(const Point& point, const std::string& arg) {
  const auto bytes = unquote(arg);
  if (!bytes || arg.back() != '"') throw std::runtime_error(point.name() + ": strace did not show all its bytes");
  return *bytes;
}

// The bytes of writev's vector: each iov_base in turn.
std::string every_byte_of_vector(const Point& point, const std::string& arg) {
  std::string bytes;
  for (const std::string& element : split_args(arg.size() > 2 ? arg.substr(1, arg.size() - 2) : "")) {
    const std::string inner = element.size() > 2 ? element.substr(1, element.size() - 2) : "";
    for (const std::string& field : split_args(inner))
      if (field.starts_with("iov_base=")) bytes += every_byte_of(point, field.substr(9));
  }
  return bytes;
}

int64_t number_of(const Point& point, const std::string& text) {
  try {
    return std::stoll(text);
  } catch (const std::exception&) {
    throw std::runtime_error(point.name() + ": no number in " + text);
  }
}

// The call of a point as the crash model replays it; nothing for a call
// that changes no file, folder or descriptor offset (a stat, a lock, a
// pread).
std::optional<crash::Call> replayed_call(const Point& point, const Call& call) {
  using Op = crash::Call::Op;
  crash::Call c;
  c.label = point.name();
  c.fd = call.args.empty() ? -1 : fd_number(call.args[0]).value_or(-1);
  const std::string& name = point.syscall;
  auto arg = [&](size_t i) -> const std::string& {
    if (i >= call.args.size()) throw std::runtime_error(point.name() + ": too few arguments");
    return call.args[i];
  };
  const int64_t result = name == "close" || name == "fsync" || name == "fdatasync" ? 0 : number_of(point, call.result);
  auto written = [&](std::string bytes) {
    bytes.resize(std::min(bytes.size(), static_cast<size_t>(result)));
    return bytes;
  };
  if (name == "open" || name == "openat" || name == "creat") {
    c.op = Op::kOpen;
    c.fd = static_cast<int>(result);
    c.path = point.file;
    const std::string flags = name == "creat" ? "O_CREAT|O_TRUNC" : arg(name == "openat" ? 2 : 1);
    c.create = flags.find("O_CREAT") != std::string::npos;
    c.truncate = flags.find("O_TRUNC") != std::string::npos;
    c.append = flags.find("O_APPEND") != std::string::npos;
  } else if (name == "write") {
    c.op = Op::kWrite;
    c.data = written(every_byte_of(point, arg(1)));
  } else if (name == "writev") {
    c.op = Op::kWrite;
    c.data = written(every_byte_of_vector(point, arg(1)));
  } else if (name == "pwrite64") {
    c.op = Op::kPwrite;
    c.data = written(every_byte_of(point, arg(1)));
    c.offset = number_of(point, arg(3));
  } else if (name == "read" || name == "readv") {
    c.op = Op::kRead;
    c.offset = result;
  } else if (name == "lseek") {
    c.op = Op::kSeek;
    c.offset = result;
  } else if (name == "ftruncate") {
    c.op = Op::kTruncate;
    c.offset = number_of(point, arg(1));
  } else if (name == "fsync" || name == "fdatasync") {
    c.op = Op::kSync;
  } else if (name == "close") {
    c.op = Op::kClose;
  } else if (name == "mkdir" || name == "mkdirat") {
    c.op = Op::kMkdir;
    c.path = point.file;
  } else if (name == "rename" || name == "renameat" || name == "renameat2") {
    c.op = Op::kRename;
    c.path = point.file;
    c.target = point.target;
  } else if ((name == "unlink" || name == "unlinkat") &&
             (name == "unlink" || arg(2).find("AT_REMOVEDIR") == std::string::npos)) {
    c.op = Op::kUnlink;
    c.path = point.file;
  } else if (name == "truncate" || name == "rmdir" || name == "unlinkat") {
    throw std::runtime_error(point.name() + ": a call the crash model does not replay");
  } else {
    return std::nullopt;
  }
  return c;
}

}  // namespace

Recording record_run(const Scenario& scenario) {
  Recording recording;
  Host host;
  scenario.setup(host);
  recording.before = files_of(host);
  const std::string trace_file = host.dir() + ".trace";
  recording.clean = run_in(host, scenario.request_file, strace_options(trace_file, {}, true));
  std::vector<Call> calls;
  const std::vector<Point> points = points_of(test::read_file(trace_file), real_dir(host), nullptr, &calls);
  std::error_code ec;
  fs::remove(trace_file, ec);
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i].clean_failed()) continue;
    if (auto call = replayed_call(points[i], calls[i])) recording.calls.push_back(std::move(*call));
  }
  recording.after = files_of(host);
  struct stat st {};
  if (::stat(host.path("import.txt").c_str(), &st) != 0) throw std::runtime_error("the run left no import file");
  recording.import_inode = st.st_ino;
  return recording;
}

// ---------------------------------------------------------------------------
// Scenarios.

namespace {

using test::bookmark;
using test::Msg;
using test::request;

constexpr char kHelpText[] =
    "TorVin, the list server of this BBS.\n"
    "Send a message to TORVIN with a number as its title to get the list of\n"
    "messages from that number on. Title 0 goes on from your last list.\n";

// Bookmarks of other stations around where the sender's may stand.
std::string other_bookmarks(const std::string& sender_record) {
  return bookmark("Q7AAA", 120) + bookmark("Q7BBB", 33) + sender_record + bookmark("Q7CCC", 7);
}

// A mixed directory: bulletins to a few groups, personal mail to and from
// the senders of the scenarios, and a killed message.
std::vector<Msg> mixed_messages(int first, int count) {
  static const char* const groups[] = {"ALL", "WX", "DX", "AMSAT"};
  static const char* const titles[] = {"Weekly net", "FOR SALE radio", "Storm warning", "Pass times"};
  std::vector<Msg> messages;
  for (int i = 0; i < count; ++i) {
    Msg m;
    m.number = first + i;
    m.size = 100 + i;
    m.date = 1700000000 + 3600 * i;
    m.bid = "B" + std::to_string(first + i) + "_Q9";
    m.from = (i % 3 == 0) ? "Q8XYZ" : "Q1ABC";
    if (i % 5 == 1) {
      m.type = 'P';
      m.to = (i % 2 == 0) ? "Q1ABC" : "Q2DEF";
      m.title = "Personal note " + std::to_string(i);
    } else {
      m.to = groups[i % 4];
      m.title = titles[i % 4];
    }
    m.via = (i % 2 == 0) ? "EU" : "";
    if (i % 11 == 4) m.status = 'K';
    messages.push_back(m);
  }
  return messages;
}

// The mark of a run that died while it appended `half` to the import file
// from `length` on, as the server writes it: where its bytes start, their
// first bytes, and the bound of an answer of more than one write.
std::string mark_of(const Host& host, size_t length, const std::string& half) {
  struct stat st {};
  if (::stat(host.path("import.txt").c_str(), &st) != 0) throw std::runtime_error("no import file");
  AppendMark mark;
  mark.device = st.st_dev;
  mark.inode = st.st_ino;
  mark.start = static_cast<int64_t>(length);
  mark.head = half.substr(0, AppendMark::kHeadMax);
  mark.bound = mark.start + 2 * static_cast<int64_t>(ImportFile::kBufferSize);
  return mark.text();
}

void common_files(const Host& host, const std::string& import_before) {
  host.write("TORVIN/torvin.hlp", kHelpText);
  host.write("import.txt", import_before);
}

const std::string kEarlierMessage = "SP Q5OLD @ Q5BBS\nOld business\nA message the host wrote earlier.\n/EX\n";

// What a run killed in the middle of its answer leaves.
constexpr char kHalfAnswer[] = "#\nSP Q1ABC @ Q9ZZZ < TORVIN\nTorVin reply\n   119 B   119 AMSAT ";

const std::string kRLine = "R:231114/1200Z @:Q9ZZZ.EU #:1234 $:BID123\n";

}  // namespace

void write_long_directory(const Host& host, int records) { host.write_dirmes(mixed_messages(1, records)); }

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"filtered_listing_with_bookmark",
       [](const Host& host) {
         common_files(host, kEarlierMessage);
         host.write_dirmes(mixed_messages(100, 40));
         host.write("TORVIN/torvin.dat", other_bookmarks(bookmark("Q1ABC", 90)));
         host.write_request(request("Q1ABC", "110", kRLine + "-----\nlinelen 60\n- s *SALE*\n-----\n"));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q9ZZZ"},
      {"title_0_for_a_new_user",
       [](const Host& host) {
         common_files(host, kEarlierMessage);
         host.write_dirmes(mixed_messages(100, 30));
         host.write("TORVIN/torvin.dat", other_bookmarks(""));
         host.write_request(request("Q1ABC", "0", kRLine));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q9ZZZ"},
      {"save_and_show_over_an_existing_filter",
       [](const Host& host) {
         common_files(host, "");
         host.write_dirmes(mixed_messages(100, 30));
         host.write("TORVIN/torvin.dat", other_bookmarks(bookmark("Q1ABC", 90)));
         host.write("TORVIN/Q1ABC.flt", "-----\nlinelen 50\n+ > WX\n");
         host.write_request(request("Q1ABC", "120",
                                    kRLine + "-----\nsave\nshow\nmaxlines 8\n+ > ALL\n"
                                             "+ > DX\n- s *SALE*\n-----\n"));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q9ZZZ"},
      {"delete",
       [](const Host& host) {
         common_files(host, kEarlierMessage);
         host.write_dirmes(mixed_messages(100, 20));
         host.write("TORVIN/torvin.dat", other_bookmarks(bookmark("Q1ABC", 90)));
         host.write("TORVIN/Q1ABC.flt", "-----\nlinelen 50\n+ > WX\n");
         host.write_request(request("Q1ABC", "105", kRLine + "-----\ndelete\n-----\n"));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q9ZZZ"},
      {"help",
       [](const Host& host) {
         common_files(host, kEarlierMessage);
         host.write_dirmes(mixed_messages(100, 5));
         host.write("TORVIN/torvin.dat", other_bookmarks(bookmark("Q1ABC", 90)));
         std::string long_help;
         while (long_help.size() < 10000) long_help += kHelpText;
         host.write("TORVIN/torvin.hlp", long_help);
         host.write_request(request("Q1ABC", "HELP", kRLine));
       },
       "request.txt", "Q1ABC", "Q1ABC"},
      {"long_listing_after_earlier_bytes",
       [](const Host& host) {
         std::string earlier;
         while (earlier.size() < 20000) earlier += kEarlierMessage;
         common_files(host, earlier);
         write_long_directory(host, 6000);  // an answer of more than one buffer of the import file
         host.write("TORVIN/torvin.dat", other_bookmarks(bookmark("Q1ABC", 90)));
         host.write_request(request("Q1ABC", "1", kRLine));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q9ZZZ"},
      {"filter_error_with_reply_to",
       [](const Host& host) {
         common_files(host, kEarlierMessage);
         host.write_dirmes(mixed_messages(100, 10));
         host.write("TORVIN/Q1ABC.flt", "-----\nlinelen 50\n+ > WX\n");
         host.write_request(request("Q1ABC", "100 q2def@q2bbs", "-----\n+ x nothing\n-----\n"));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q2BBS"},
      {"recovery_of_a_killed_runs_half_answer",
       [](const Host& host) {
         common_files(host, kEarlierMessage + kHalfAnswer);
         host.write(test::kMarkPath, mark_of(host, kEarlierMessage.size(), kHalfAnswer));
         host.write_dirmes(mixed_messages(100, 20));
         host.write("TORVIN/torvin.dat", other_bookmarks(bookmark("Q1ABC", 90)));
         host.write_request(request("Q1ABC", "105", kRLine));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q9ZZZ", sizeof kHalfAnswer - 1},
      {"listing_under_the_saved_filter",
       [](const Host& host) {
         common_files(host, kEarlierMessage);
         host.write_dirmes(mixed_messages(100, 25));
         host.write("TORVIN/torvin.dat", other_bookmarks(bookmark("Q1ABC", 90)));
         host.write("TORVIN/Q1ABC.flt", "-----\nlinelen 50\n+ > WX\n+ > ALL\n");
         host.write_request(request("Q1ABC", "100", kRLine));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q9ZZZ"},
  };
  return all;
}

const Scenario* find_scenario(const std::string& name) {
  for (const Scenario& s : scenarios())
    if (s.name == name) return &s;
  return nullptr;
}

void write_follow_up(const Host& host) { host.write_request(request("Q6NXT", "HELP"), kFollowUpFile); }

Baseline make_baseline(const Scenario& scenario) {
  Baseline base;
  base.scenario = &scenario;
  Host host;
  scenario.setup(host);
  base.before = snapshot(host);
  const std::string trace_file = host.dir() + ".trace";
  base.clean = run_in(host, scenario.request_file, strace_options(trace_file, {}));
  base.points = points_of(test::read_file(trace_file), real_dir(host), nullptr);
  std::error_code ec;
  fs::remove(trace_file, ec);
  if (base.clean.status != 0)
    throw std::runtime_error("the clean run of " + scenario.name + " failed: " + shown(base.clean.err));
  base.after = snapshot(host);
  const std::string& was = base.before["import.txt"];
  base.kept = was.substr(0, was.size() - scenario.half_answer);
  base.answer = base.after["import.txt"].substr(base.kept.size());
  // The replies are in once the import file is closed and the mark that
  // would have them taken back is emptied on the disk.
  for (const Point& p : base.points) {
    if (p.syscall == "close" && p.file == "import.txt") base.safe_index = p.index;
    if (p.syscall == "fdatasync" && p.file == test::kMarkPath && p.index > base.safe_index) base.safe_index = p.index;
    if ((p.syscall == "unlink" || p.syscall == "unlinkat") && p.file == scenario.request_file)
      base.request_unlink_index = p.index;
  }
  write_follow_up(host);
  const size_t length = base.after["import.txt"].size();
  run_in(host, kFollowUpFile);
  base.follow_up_answer = snapshot(host)["import.txt"].substr(length);
  return base;
}

// ---------------------------------------------------------------------------
// Checks.

std::vector<std::string> split_messages(const std::string& bytes) {
  std::vector<std::string> messages;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = std::string::npos;
    // A message ends at a line "/EX": at the start, or after a newline.
    if (bytes.compare(start, 4, "/EX\n") == 0) {
      end = start + 4;
    } else {
      const size_t at = bytes.find("\n/EX\n", start);
      if (at != std::string::npos) end = at + 5;
    }
    if (end == std::string::npos) {
      messages.push_back(bytes.substr(start));
      break;
    }
    messages.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return messages;
}

std::string shown(const std::string& bytes, size_t max) {
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < max; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') {
      text += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      (void)std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    } else {
      text += static_cast<char>(c);
    }
  }
  if (bytes.size() > max) text += "... (" + std::to_string(bytes.size()) + " bytes)";
  return "\"" + text + "\"";
}

namespace {

constexpr char kLock[] = "TORVIN/torvin.lck";

std::string filter_error_reply(const Scenario& s, const std::string& text) {
  return "SP " + s.error_address + "\nTorVin: Filter error\n" + text + "\n" + test::kHint + "/EX\n";
}

std::string saved_filter_path(const Scenario& s) { return "TORVIN/" + s.sender + ".flt"; }

std::optional<std::string> get(const Snapshot& files, const std::string& name) {
  auto it = files.find(name);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

std::string describe(const std::optional<std::string>& file) {
  return file ? shown(*file, 120) : std::string("missing");
}

// A file that neither the run's start nor its clean end holds, in the work
// directory: the new file of a save.
bool is_temporary(const Baseline& base, const std::string& file) {
  return file.starts_with("TORVIN/") && file != test::kMarkPath && file != kLock && !base.before.count(file) &&
         !base.after.count(file);
}

// Every file of `after` and of the clean run's files before and after it.
std::set<std::string> names_in(const Snapshot& after, const Baseline& base) {
  std::set<std::string> names;
  for (const Snapshot* files : {&after, &base.before, &base.after})
    for (const auto& [name, bytes] : *files) names.insert(name);
  return names;
}

// What a run may leave, file by file.
struct Expectation {
  std::string name;
  int status = 0;
  std::optional<std::string> err;  // exact standard error, unless a rule below
  bool one_error_line = false;     // "Error <verb> <file>: #<error>\n"
  std::string appended;            // exact bytes added to the import file
  bool request_kept = false;
  bool mark_may_stay = false;
  bool half_answer_stays = false;  // the half answer of a killed run is not cut back
  bool mark_must_stay = false;     // the killed run's mark, as it was
  // Files other than the import file, the request, the lock and the mark:
  // each must equal one of these snapshots' copy.
  std::vector<const Snapshot*> stores;
};

std::string check_error_line(const std::string& err, const Point& point, int error) {
  const std::string suffix = ": #" + std::to_string(error) + "\n";
  if (std::count(err.begin(), err.end(), '\n') != 1 || !err.ends_with(suffix))
    return "standard error is " + shown(err) + ", not one line ending \"" + shown(suffix) + "\"";
  for (const char* verb : {"Error opening ", "Error reading ", "Error writing "}) {
    if (!err.starts_with(verb)) continue;
    std::string path = err.substr(std::strlen(verb), err.size() - std::strlen(verb) - suffix.size());
    while (path.starts_with("./")) path = path.substr(2);
    if (path == point.file || path == point.target) return "";
    // A point on a file the program reaches by another name (a folder of
    // the path, say) must still name a file of the run.
    if (!path.empty() && (point.file == "." || point.file == "TORVIN")) return "";
    return "standard error " + shown(err) + " names " + shown(path) + ", not the file " + point.file;
  }
  return "standard error " + shown(err) + " is not an \"Error opening/reading/writing\" line";
}

std::string compare(const Baseline& base, const Point& point, int error, const Expectation& e, const Outcome& o,
                    const Snapshot& before, const Snapshot& after) {
  const Scenario& s = *base.scenario;
  if (o.killed) return "the run was killed";
  if (o.status != e.status) return "exit status " + std::to_string(o.status) + " (standard error " + shown(o.err) + ")";
  if (e.one_error_line) {
    std::string why = check_error_line(o.err, point, error);
    if (!why.empty()) return why;
  } else if (e.err && o.err != *e.err) {
    return "standard error " + shown(o.err) + " instead of " + shown(*e.err);
  }
  if (!o.out.empty()) return "standard output " + shown(o.out);
  const std::string was = e.half_answer_stays ? base.before.at("import.txt") : base.kept;
  const std::string now = get(after, "import.txt").value_or("");
  if (!now.starts_with(was))
    return now.size() < base.before.at("import.txt").size() && now.starts_with(base.kept)
               ? "the half answer is cut back"
               : "the import file lost its earlier bytes: " + shown(now);
  if (now.substr(was.size()) != e.appended)
    return "appended " + shown(now.substr(was.size())) + " instead of " + shown(e.appended);

  const bool request_there = after.count(s.request_file) > 0;
  if (request_there != e.request_kept)
    return e.request_kept ? "the request file is gone" : "the request file is still there";
  if (request_there && after.at(s.request_file) != base.before.at(s.request_file)) return "the request file changed";
  if (e.mark_must_stay) {
    if (get(after, test::kMarkPath) != get(before, test::kMarkPath))
      return "the half answer stays, and the mark that has it cut back is " + describe(get(after, test::kMarkPath));
  } else if (after.count(test::kMarkPath) && !e.mark_may_stay) {
    return "the mark " + std::string(test::kMarkPath) + " is left: " + shown(after.at(test::kMarkPath));
  }
  for (const std::string& name : names_in(after, base)) {
    if (name == "import.txt" || name == s.request_file || name == kLock || name == test::kMarkPath) continue;
    const auto actual = get(after, name);
    if (actual && is_temporary(base, name)) return "the file " + name + " is left behind";
    bool matches = false;
    for (const Snapshot* store : e.stores) matches = matches || get(*store, name) == actual;
    if (!matches) {
      std::string choices;
      for (const Snapshot* store : e.stores)
        choices.append(choices.empty() ? "" : " or ").append(describe(get(*store, name)));
      std::string why = name + " is ";
      why.append(describe(actual)).append(" instead of ").append(choices);
      return why;
    }
  }
  return "";
}

}  // namespace

std::string check_failed_point(const Baseline& base, const Point& point, int error, const Outcome& outcome,
                               const Snapshot& before, const Snapshot& after) {
  const Scenario& s = *base.scenario;
  std::vector<Expectation> allowed;

  // A clean failure: one line on standard error, exit status 1, nothing
  // appended unless the replies were already safely in, the request file
  // kept unless it was deleted already, every store as before or as the
  // clean run left it.
  Expectation failure;
  failure.name = "a clean failure";
  failure.status = 1;
  failure.one_error_line = true;
  failure.appended = point.index > base.safe_index ? base.answer : "";
  failure.request_kept =
      base.after.count(s.request_file) > 0 || !base.request_unlink_index || point.index <= *base.request_unlink_index;
  failure.mark_may_stay = point.file == test::kMarkPath;
  failure.stores = {&base.before, &base.after};

  // The run as a clean one: for failures that lose nothing.
  Expectation as_clean;
  as_clean.name = "the run as a clean one";
  as_clean.status = 0;
  as_clean.err = "";
  as_clean.appended = base.answer;
  as_clean.request_kept = base.after.count(s.request_file) > 0;
  as_clean.mark_may_stay = point.file == test::kMarkPath;
  as_clean.stores = {&base.after};

  // A save or a delete of the saved filter that fails: the filter error,
  // the request put away, every store as before.
  auto filter_error = [&](const std::string& name, const std::string& verb) {
    Expectation e;
    e.name = name;
    e.status = 0;
    e.err = "";
    e.appended = filter_error_reply(
        s, "Can't " + verb + " filter in " + saved_filter_path(s) + ": err #" + std::to_string(error) + "\n");
    e.request_kept = false;
    e.stores = {&base.before};
    return e;
  };

  const bool stat_call = point.syscall == "newfstatat" || point.syscall == "fstat" || point.syscall == "statx";
  const bool on_work_dir = point.file == "TORVIN" || point.file == ".";
  const bool read_call =
      point.syscall == "read" || point.syscall == "pread64" || point.syscall == "readv" || point.syscall == "lseek";
  const bool mkdir_call = point.syscall == "mkdir" || point.syscall == "mkdirat";
  // Failures that the run may get over, as if nothing had happened:
  // - closing and removing the mark once it is empty on the disk: an empty
  //   mark is none;
  // - the run log is the sysop's choice, and one that fails changes nothing;
  // - syncing the work folder after a rename, closing a file that was not
  //   written lose nothing;
  // - a bookmark store that cannot be opened for reading holds no bookmark:
  //   the run lists from 0, as for a user without one.
  // - a mark that cannot be opened for reading and writing, as though it
  //   were another account's: it is read, removed and made anew.
  const bool unlink_call = point.syscall == "unlink" || point.syscall == "unlinkat";
  const bool open_call = point.syscall == "open" || point.syscall == "openat";
  const bool may_get_over =
      (point.file == test::kMarkPath && (unlink_call || point.syscall == "close") && point.index > base.safe_index) ||
      (point.file == test::kMarkPath && open_call && error == EACCES) || point.file == "TORVIN/torvin.log" ||
      (on_work_dir && !stat_call && !mkdir_call) || (point.syscall == "close" && !point.wrote) ||
      (point.file == "TORVIN/torvin.dat" && point.read_only && (point.syscall == "open" || point.syscall == "openat"));
  // A failed read, lseek, stat or mkdir has one answer, named here: the
  // run goes on as a clean one only where that is what it must do, and
  // every other such failure is a clean failure.
  // - mkdir of the work folder, which is there: the run finds it there;
  // - the C library's stat of a file that the run reads through a C
  //   stream, or a stat of the work folder: the C library asks for the size
  //   of its buffer, and takes one of its own when it cannot learn it (the
  //   stat after each open, and the import file's and the mark's, are the
  //   run's own);
  // - the reads and seeks of a stream that the C library makes again by
  //   itself after a seek back, of bytes its buffer held: the next call
  //   reads them right (the rows below, as the walk finds them).
  struct RepeatedCall {
    const char* scenario;
    const char* point;
  };
  static const RepeatedCall kRepeated[] = {
      {"filtered_listing_with_bookmark", "read #2 on request.txt"},
      {"filtered_listing_with_bookmark", "lseek #2 on TORVIN/torvin.dat"},
      {"title_0_for_a_new_user", "read #5 on TORVIN/torvin.dat"},
      {"save_and_show_over_an_existing_filter", "read #2 on request.txt"},
      {"save_and_show_over_an_existing_filter", "lseek #3 on request.txt"},
      {"save_and_show_over_an_existing_filter", "lseek #2 on TORVIN/torvin.dat"},
      {"delete", "read #2 on request.txt"},
      {"delete", "lseek #2 on TORVIN/torvin.dat"},
      {"long_listing_after_earlier_bytes", "lseek #2 on TORVIN/torvin.dat"},
      {"recovery_of_a_killed_runs_half_answer", "lseek #2 on TORVIN/torvin.dat"},
      {"listing_under_the_saved_filter", "lseek #2 on TORVIN/torvin.dat"},
  };
  const bool repeated = std::any_of(std::begin(kRepeated), std::end(kRepeated), [&](const RepeatedCall& r) {
    return s.name == r.scenario && point.name() == r.point;
  });
  // Every file the run reads is opened without waiting and looked at by a
  // stat of the run's own (a named pipe or a device there is refused); one
  // read through a C stream gets a second stat from the C library after
  // each open, for its buffer.
  const bool opened_regular = point.file == "init.srv" || point.file == s.request_file ||
                              point.file == "TORVIN/torvin.hlp" || point.file == "TORVIN/torvin.dat" ||
                              point.file == saved_filter_path(s) || point.file == kLock || point.file == "dirmes.sys";
  const bool streamed = opened_regular && point.file != kLock && point.file != "dirmes.sys";
  const bool own_stat = stat_call && opened_regular && (!streamed || point.on_file % 2 == 1);
  const bool goes_on = (mkdir_call && point.file == "TORVIN") ||
                       (stat_call && !own_stat && point.file != "import.txt" && point.file != test::kMarkPath) ||
                       (read_call && repeated);
  const bool named = mkdir_call || stat_call || read_call;
  if (named) {
    allowed = {goes_on ? as_clean : failure};
  } else if (may_get_over) {
    allowed = {as_clean, failure};
  } else if (is_temporary(base, point.file) && !point.clean_failed()) {
    // Every failure of the new file of a save: the filter error, the old
    // saved filter kept, the new file gone.
    allowed = {filter_error("the save's filter error", "save")};
  } else if (unlink_call && point.file == saved_filter_path(s)) {
    allowed = {filter_error("the delete's filter error", "delete")};
  } else if (unlink_call && point.file == s.request_file) {
    // The replies are in: the request stays, and the host may ask again.
    Expectation e = as_clean;
    e.name = "the replies in and the request kept";
    e.request_kept = true;
    allowed = {e, failure};
  } else {
    allowed = {failure};
  }

  if (s.half_answer > 0) {
    // Before the half answer is cut back, a failure leaves it for the next
    // run, with the mark.
    std::vector<Expectation> more;
    for (const Expectation& e : allowed) {
      if (e.status == 0) continue;
      Expectation before_cut = e;
      before_cut.name = e.name + " before the cut-back";
      before_cut.half_answer_stays = true;
      before_cut.mark_must_stay = true;
      more.push_back(before_cut);
      // The half answer is cut back, but that is not yet on the disk: the
      // mark stays, and the next run finds nothing more to take back.
      Expectation unsynced = e;
      unsynced.name = e.name + " with the mark kept after the cut-back";
      unsynced.mark_may_stay = true;
      more.push_back(unsynced);
    }
    allowed.insert(allowed.end(), more.begin(), more.end());
  }

  std::string reasons;
  for (const Expectation& e : allowed) {
    const std::string why = compare(base, point, error, e, outcome, before, after);
    if (why.empty()) return "";
    reasons += (reasons.empty() ? "it is not " : ", nor ") + e.name + " (" + why + ")";
  }
  return reasons;
}

std::string check_after_kill(const Baseline& base, const Outcome& follow_up, bool retried, const Snapshot& after) {
  const Scenario& s = *base.scenario;
  if (follow_up.killed || follow_up.status != 0 || !follow_up.err.empty())
    return "the next run ended with status " + std::to_string(follow_up.status) + " and standard error " +
           shown(follow_up.err);
  const std::string now = get(after, "import.txt").value_or("");
  if (!now.starts_with(base.kept)) return "the import file lost its earlier bytes: " + shown(now);
  const std::string rest = now.substr(base.kept.size());
  std::set<std::string> known;
  for (const std::string& m : split_messages(base.answer)) known.insert(m);
  for (const std::string& m : split_messages(base.follow_up_answer)) known.insert(m);
  for (const std::string& m : split_messages(rest)) {
    if (!m.ends_with("/EX\n")) return "the import file ends in a piece without /EX: " + shown(m);
    if (!known.count(m)) return "the import file holds a message that no run sent: " + shown(m);
  }
  if (rest.find(base.answer) == std::string::npos)
    return "the answer is not in the import file in full: " + shown(rest);
  const std::string& last = retried ? base.answer : base.follow_up_answer;
  if (!rest.ends_with(last)) return "the next run's answer is not at the end: " + shown(rest);
  if (after.count(test::kMarkPath)) return "the mark " + std::string(test::kMarkPath) + " is left after the next run";
  if (after.count(s.request_file) != base.after.count(s.request_file))
    return after.count(s.request_file) ? "the request file is still there" : "the request file is gone";
  for (const std::string& name : names_in(after, base)) {
    if (name == "import.txt" || name == s.request_file || name == kLock || name == kFollowUpFile) continue;
    const auto actual = get(after, name);
    if (actual && is_temporary(base, name)) return "the file " + name + " is left behind";
    if (actual != get(base.before, name) && actual != get(base.after, name))
      return name + " is " + describe(actual) + " instead of " + describe(get(base.before, name)) + " or " +
             describe(get(base.after, name));
  }
  return "";
}

}  // namespace torvin::fault
