// torvin-host report: what the run log says, at a glance.
//
// Reads the run log of a host folder, or the files named (a rotated log,
// standard input), in one pass, line by line; the figures and their words
// are host/log_report.h's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/posix_io.h"
#include "common/work_folder.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/log_line.h"
#include "host/log_report.h"

namespace torvin::host {

constexpr std::string_view kUsage =
    "Usage: torvin-host report [DIR] [--since DAY] [--until DAY] [--sender CALL]\n"
    "                          [--top N] [--json]\n"
    "       torvin-host report --log FILE... [OPTION...]\n"
    "Reports what the run log TORVIN/torvin.log of the host folder DIR (default\n"
    "the current folder) says: the period and the runs, the answers by kind, the\n"
    "runs per day, week or month and per hour of the day (UTC), the busiest\n"
    "senders, every failure grouped by its error line with when it was first and\n"
    "last seen, the recoveries of killed runs, other programs' bytes between a\n"
    "run's writes, request files that could not be deleted, and the run times.\n"
    "The first lines are a summary of the rest; every line fits 80 columns.\n"
    "Options:\n"
    "  --log          read the FILEs named instead, in their order (a rotated log;\n"
    "                 \"-\" for standard input: zcat torvin.log.*.gz | torvin-host\n"
    "                 report --log -)\n"
    "  --since DAY    only runs from DAY on: YYYY-MM-DD (from 00:00:00Z),\n"
    "                 YYYY-MM-DDTHH:MMZ or YYYY-MM-DDTHH:MM:SSZ, in UTC\n"
    "  --until DAY    only runs up to DAY: a YYYY-MM-DD takes in that whole day\n"
    "  --sender CALL  only the runs of CALL (upper and lower case alike)\n"
    "  --top N        list the N busiest senders (default 10)\n"
    "  --json         the same figures as one JSON object (see torvin-host(1))\n"
    "Lines that are no run log lines (a torn last line, another program's) are\n"
    "counted and the first one named. A FILE that cannot be read is an error,\n"
    "exit status 1.\n";

// The options of "report", for the command line and the shell completion.
constexpr OptionRule kOptions[] = {{"log", false},   {"since", true}, {"until", true},
                                   {"sender", true}, {"top", true},   {"json", false}};

namespace {

// A line longer than this is no line of the run log; it is passed over
// without being kept.
constexpr size_t kLongestLine = size_t{64} * 1024;

// Reads the file on `fd` line by line into `figures`, as `name` for a line
// not understood. Throws HostError naming `name` when a read fails.
void read_log(int fd, const std::string& name, const ReportSelection& selection, LogFigures& figures) {
  std::vector<char> buffer(1 << 20);
  std::string carried;    // the start of a line that an earlier read began
  bool overlong = false;  // the line that goes on is too long: its bytes are not kept
  int64_t number = 0;
  LogLine line;
  const auto take = [&](std::string_view text, bool understood) {
    ++number;
    if (!understood || text.size() > kLongestLine || !parse_log_line(text, line))
      figures.add_not_understood(name, number);
    else if (selection.takes(line))
      figures.add(line);
  };
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw HostError("cannot read " + name + ": " + error_words(errno));
    if (got == 0) break;
    std::string_view bytes(buffer.data(), static_cast<size_t>(got));
    for (size_t end; (end = bytes.find('\n')) != std::string_view::npos; bytes.remove_prefix(end + 1)) {
      if (overlong) {
        take("", false);
      } else if (carried.empty()) {
        take(bytes.substr(0, end), true);
      } else {
        carried.append(bytes.substr(0, end));
        take(carried, true);
      }
      carried.clear();
      overlong = false;
    }
    if (!overlong && carried.size() + bytes.size() > kLongestLine) {
      overlong = true;
      carried.clear();
    }
    if (!overlong) carried.append(bytes);
  }
  // A last line without its newline is torn: a run that was writing it, or
  // a copy cut short.
  if (overlong || !carried.empty()) take("", false);
}

// Opens `path` for reading, or throws HostError.
UniqueFd open_log(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) throw HostError("cannot open " + path + ": " + error_words(errno));
  return fd;
}

int run_report(std::span<const std::string> args) {
  const ParsedArgs a = parse_args(args, kOptions);
  ReportOptions options;
  if (a.has("since")) {
    options.selection.since = parse_report_time(a.value("since"), false);
    if (!options.selection.since)
      throw UsageError("--since must be YYYY-MM-DD, YYYY-MM-DDTHH:MMZ or YYYY-MM-DDTHH:MM:SSZ, not \"" +
                       a.value("since") + "\"");
  }
  if (a.has("until")) {
    options.selection.until = parse_report_time(a.value("until"), true);
    if (!options.selection.until)
      throw UsageError("--until must be YYYY-MM-DD, YYYY-MM-DDTHH:MMZ or YYYY-MM-DDTHH:MM:SSZ, not \"" +
                       a.value("until") + "\"");
  }
  if (options.selection.since && options.selection.until && *options.selection.since > *options.selection.until)
    throw UsageError("--since is after --until");
  if (a.has("sender")) {
    options.selection.sender = a.value("sender");
    if (options.selection.sender.empty()) throw UsageError("--sender must not be empty");
  }
  if (a.has("top")) {
    const int32_t top = parse_int32(a.value("top"), "--top");
    if (top < 0) throw UsageError("--top must not be negative");
    options.top = static_cast<size_t>(top);
  }

  LogFigures figures;
  if (a.has("log")) {
    if (a.operands.empty()) throw UsageError("--log needs at least one file (\"-\" for standard input)");
    for (const std::string& file : a.operands) {
      if (file == "-") {
        read_log(STDIN_FILENO, "standard input", options.selection, figures);
      } else {
        const UniqueFd fd = open_log(file);
        read_log(fd.get(), file, options.selection, figures);
      }
    }
  } else {
    if (a.operands.size() > 1) throw UsageError("report takes one host folder, or --log and files");
    const std::string dir = a.operands.empty() ? "." : a.operands[0];
    options.dir = dir;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) throw HostError("cannot open " + dir + ": " + error_words(errno));
    if (!S_ISDIR(st.st_mode)) throw HostError(dir + " is no folder (--log reads a file)");
    const std::string path = dir + "/" + kLogPath;
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
      options.log = LogState::kMissing;
    } else if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
      throw HostError(path +
                      " is a FIFO: its lines go to the program that reads it (report over what it keeps with --log)");
    } else {
      const UniqueFd fd = open_log(path);
      read_log(fd.get(), path, options.selection, figures);
    }
  }
  print(a.has("json") ? report_json(figures, options) : report_text(figures, options));
  return 0;
}

}  // namespace

const Command kReportCommand{"report", "report what the run log says: runs, senders, failures, times", kUsage,
                             run_report, kOptions};

}  // namespace torvin::host
