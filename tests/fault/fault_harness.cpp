// Runs of the built torvin under strace: see fault_harness.h.
#include "fault_harness.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "common/import_file.h"
#include "e2e_expect.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace torvin::fault {
namespace {

// A file's name below the host folder. The new file of a save carries the
// run's process id, which is another in every run: it is named by its
// place, "TORVIN/<CALL>.flt.<PID>.new".
std::string relative_to(const std::string& root, const std::string& file) {
  // The root has no part below it: cutting `root.size() + 1` characters off it would start past
  // its end, and `substr` would throw.
  if (file == root) return ".";
  static const std::regex kNewFilter(R"(\.flt\.[0-9]+\.new$)");
  // The file must lie below the root, which the callers check with `inside`. With the root
  // "/tmp/h", "/tmp/h/TORVIN/A.flt.123.new" becomes "TORVIN/A.flt.<PID>.new", so the same point
  // has one name in two runs.
  return std::regex_replace(file.substr(root.size() + 1), kNewFilter, ".flt.<PID>.new");
}

// The slash keeps a neighbour whose name merely begins like the root out: "/tmp/h.trace" is not
// inside "/tmp/h".
bool inside(const std::string& root, const std::string& file) { return file == root || file.starts_with(root + "/"); }

std::string syscall_list() {
  std::string list;
  for (const std::string& s : walked_syscalls()) list += (list.empty() ? "" : ",") + s;
  return list;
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
      // An error that `fitting_error` does not give is written as its number, which strace's
      // error= takes as well.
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

std::string real_dir(const Host& host) {
  std::error_code ec;
  // The paths in a trace are compared with the root as text, so a link left in the root would make
  // `inside` reject every file. When the folder cannot be resolved, its path is used as given.
  const fs::path p = fs::canonical(host.dir(), ec);
  return ec ? host.dir() : p.string();
}

std::vector<Point> points_of(const std::string& trace, const std::string& root, std::string* injected_line,
                             std::vector<Call>* calls) {
  std::vector<Point> points;
  // Counts calls on files outside the root too, since strace's when= counts those as well.
  std::map<std::string, int> count;  // per call name
  std::map<std::pair<std::string, std::string>, int> per_file;
  // Keyed by descriptor number and kept up to date line by line, as a later call on a descriptor
  // does not show how it was opened.
  std::map<int, bool> read_only_fds;
  std::set<int> written_fds;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const auto call = parse_call(line);
    if (!call) continue;
    // Counted before the filter on the root below. If three openat calls of the loader come first,
    // the first one on the request file has occurrence 4, but `on_file` 1.
    const int occurrence = ++count[call->name];
    const auto t = touched(*call, root, read_only_fds);
    if (call->name == "open" || call->name == "openat") {
      // Set after `touched` has looked at the call, and also for files outside the root: the
      // number may have stood for another file earlier.
      if (const auto fd = fd_number(call->result)) read_only_fds[*fd] = t && t->read_only;
    }
    const auto fd = fd_number(call->args[0]);
    bool wrote = false;
    if (fd && (call->name == "write" || call->name == "pwrite64" || call->name == "writev")) written_fds.insert(*fd);
    // The kernel gives a closed number out again, so both records are dropped here; otherwise the
    // next file with that number would inherit them. `erase` returns how many entries it removed,
    // which tells whether this descriptor was written to. `touched` has already run, so the close
    // itself still sees its read-only flag.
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
    // Gets the name of the point, to be compared with `Point::name()`. With several marked calls
    // the last one stays; with none the string is left as it was.
    if (injected_line && acted_on(line)) *injected_line = p.name();
  }
  return points;
}

std::vector<std::string> strace_options(const std::string& trace_file, const std::vector<std::string>& injections,
                                        bool every_byte) {
  // -o keeps the trace out of the program's standard error, which the tests compare whole; -y adds
  // the path to each descriptor.
  std::vector<std::string> options = {"-f", "-qq", "-y", "-o", trace_file, "-e", "trace=" + syscall_list()};
  // strace cuts strings at 32 bytes by default. The limit set here shows a string of up to twice
  // the import file's buffer whole.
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

Outcome run_in(const Host& host, const std::string& request, const std::vector<std::string>& strace,
               const std::function<void(int pid)>& while_running) {
  test::Command command = host.torvin({request});
  command.strace = strace;
  command.while_running = while_running;
  Outcome o;
  // Assigns only the base part of the outcome; `killed` is worked out from it next.
  static_cast<test::ProcessResult&>(o) = test::run_process(command);
  // A kill shows either as the signal itself or as the exit status 128 + 9 = 137.
  o.killed = o.signal == SIGKILL || o.status == 128 + SIGKILL;
  return o;
}

Outcome run_with_injection(const Host& host, const Scenario& scenario, const Point& point, const std::string& inject,
                           std::string* hit, const std::function<void(int pid)>& while_running) {
  return run_with_injections(host, scenario, {{&point, inject}}, hit, while_running);
}

Outcome run_with_injections(const Host& host, const Scenario& scenario, const std::vector<Injection>& injections,
                            std::string* hit, const std::function<void(int pid)>& while_running) {
  // Beside the host folder, not in it, so that the trace does not turn up in a snapshot.
  const std::string trace_file = host.dir() + ".trace";
  std::vector<std::string> rules;
  rules.reserve(injections.size());
  // A write with occurrence 7 and "error=EIO" gives "write:error=EIO:when=7". The occurrence comes
  // from the clean run, so this run must make the same calls up to that one.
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
  // With 100 bytes before, a half answer of 30 and 150 bytes after, `kept` is the first 70 bytes
  // and `answer` the last 80.
  const std::string& was = base.before["import.txt"];
  base.kept = was.substr(0, was.size() - scenario.half_answer);
  base.answer = base.after["import.txt"].substr(base.kept.size());
  // The replies are in once the import file is closed and the mark that
  // would have them taken back is emptied on the disk.
  for (const Point& p : base.points) {
    // The last close of the import file counts, and a sync of the mark moves the index on only
    // when it comes later: closes at 5 and 9 and a sync at 12 give 12.
    if (p.syscall == "close" && p.file == "import.txt") base.safe_index = p.index;
    if (p.syscall == "fdatasync" && p.file == test::kMarkPath && p.index > base.safe_index) base.safe_index = p.index;
    if ((p.syscall == "unlink" || p.syscall == "unlinkat") && p.file == scenario.request_file)
      base.request_unlink_index = p.index;
  }
  // The second request runs in the same folder, after `base.after` was taken, so its answer is
  // what lies beyond the old length.
  write_follow_up(host);
  const size_t length = base.after["import.txt"].size();
  run_in(host, kFollowUpFile);
  base.follow_up_answer = snapshot(host)["import.txt"].substr(length);
  return base;
}

std::string shown(const std::string& bytes, size_t max) {
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < max; ++i) {
    // Plain char may be signed; without the cast a byte such as 0xE9 would be negative and print
    // as more than two digits.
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
  // `max` counts bytes of the input, not characters of the escaped text, and the size given is
  // that of the whole input.
  if (bytes.size() > max) text += "... (" + std::to_string(bytes.size()) + " bytes)";
  return "\"" + text + "\"";
}

}  // namespace torvin::fault
