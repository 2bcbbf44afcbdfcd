// The crash recorder: see crash_recorder.h.
#include "crash_recorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "strace_trace.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace torvin::fault {
namespace {

// The bytes of a string argument, which strace must have shown whole.
std::string every_byte_of(const Point& point, const std::string& arg) {
  const auto bytes = unquote(arg);
  // strace puts "..." after the closing quote of a string it cut short, so an argument whose last
  // character is not the quote lacks bytes, and replaying it would give wrong file contents.
  if (!bytes || arg.back() != '"') throw std::runtime_error(point.name() + ": strace did not show all its bytes");
  return *bytes;
}

// The bytes of writev's vector: each iov_base in turn.
std::string every_byte_of_vector(const Point& point, const std::string& arg) {
  std::string bytes;
  // Two layers are peeled off, the brackets of the vector and then the braces of each element:
  // [{iov_base="ab", iov_len=2}, {iov_base="c", iov_len=1}] gives "abc". An empty vector gives no
  // bytes.
  for (const std::string& element : split_args(arg.size() > 2 ? arg.substr(1, arg.size() - 2) : "")) {
    const std::string inner = element.size() > 2 ? element.substr(1, element.size() - 2) : "";
    for (const std::string& field : split_args(inner))
      if (field.starts_with("iov_base=")) bytes += every_byte_of(point, field.substr(9));
  }
  return bytes;
}

int64_t number_of(const Point& point, const std::string& text) {
  try {
    // stoll stops at the first character that is not part of the number, so text after it does no
    // harm. It throws when there is no number or when it does not fit, and both become the error
    // below.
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
  // Stays -1 when the first argument is no descriptor, such as a path; an open puts its result
  // here further down.
  c.fd = call.args.empty() ? -1 : fd_number(call.args[0]).value_or(-1);
  const std::string& name = point.syscall;
  auto arg = [&](size_t i) -> const std::string& {
    if (i >= call.args.size()) throw std::runtime_error(point.name() + ": too few arguments");
    return call.args[i];
  };
  // This runs before the name is matched, so even a call that is then dropped must have a numeric
  // result, or it throws.
  const int64_t result = name == "close" || name == "fsync" || name == "fdatasync" ? 0 : number_of(point, call.result);
  auto written = [&](std::string bytes) {
    // After a short write only the bytes taken count: 10 bytes with a result of 3 leave the first
    // 3. The min keeps resize from padding with zeros. A negative result would become a huge size
    // and keep everything, so failed calls must not get here.
    bytes.resize(std::min(bytes.size(), static_cast<size_t>(result)));
    return bytes;
  };
  if (name == "open" || name == "openat" || name == "creat") {
    c.op = Op::kOpen;
    c.fd = static_cast<int>(result);
    c.path = point.file;
    // creat has no flags argument; openat's come third, after the folder descriptor and the path.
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
    // A count of bytes, not a position: 0 at the end of the file moves nothing.
    c.offset = result;
  } else if (name == "lseek") {
    c.op = Op::kSeek;
    // The result is the absolute position, whatever the seek was relative to.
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
    // unlinkat gets here only with AT_REMOVEDIR. Dropping these calls instead would leave the
    // replay out of step with the folder.
    throw std::runtime_error(point.name() + ": a call the crash model does not replay");
  } else {
    // Any name without a branch above is dropped silently, so a further call that changes files
    // needs its own branch.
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
    // points and calls run in parallel, so one index serves both.
    if (points[i].clean_failed()) continue;
    if (auto call = replayed_call(points[i], calls[i])) recording.calls.push_back(std::move(*call));
  }
  recording.after = files_of(host);
  struct stat st {};
  if (::stat(host.path("import.txt").c_str(), &st) != 0) throw std::runtime_error("the run left no import file");
  recording.import_inode = st.st_ino;
  return recording;
}

}  // namespace torvin::fault
