#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/files.h"
#include "support/temp_folder.h"

extern char** environ;

namespace torvin::test {
namespace {

constexpr unsigned kUnprivileged = 65534;  // nobody, nogroup
constexpr int kCannotStart = 127;

// A child's words for a step that failed: "test runner: cannot <what>
// (errno N)" on its standard error, then exit status 127. Only calls that
// are safe between fork and exec.
[[noreturn]] void give_up(const char* what) {
  const int error = errno;
  char number[16];
  size_t n = sizeof number;
  int rest = error;
  do {
    number[--n] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0 && n > 0);
  constexpr char kHead[] = "test runner: cannot ";
  (void)!::write(2, kHead, sizeof kHead - 1);
  (void)!::write(2, what, std::strlen(what));
  (void)!::write(2, " (errno ", 8);
  (void)!::write(2, number + n, sizeof number - n);
  (void)!::write(2, ")\n", 2);
  _exit(kCannotStart);
}

// Everything a child needs, made before the fork. It stays where it is
// made: argv and envp point into its strings.
struct Prepared {
  Prepared() = default;
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  std::vector<std::string> words;  // the program, then its arguments
  std::vector<std::string> env;    // NAME=value: the tests' own, and what the run adds
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string in_path;
  std::string out_path;
  std::string err_path;
};

void prepare(const Command& command, const TempFolder& io, const std::string& name, Prepared& p) {
  for (char** e = environ; *e != nullptr; ++e) p.env.emplace_back(*e);
  if (!command.strace.empty()) {
    if (strace_binary().empty()) throw std::runtime_error("strace is not installed");
    p.words.push_back(strace_binary());
    p.words.insert(p.words.end(), command.strace.begin(), command.strace.end());
    if (std::getenv("ASAN_OPTIONS") == nullptr) p.env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  }
  p.words.push_back(command.as_account ? account_program(command.program) : command.program);
  p.words.insert(p.words.end(), command.args.begin(), command.args.end());
  for (std::string& w : p.words) p.argv.push_back(w.data());
  p.argv.push_back(nullptr);
  for (std::string& e : p.env) p.envp.push_back(e.data());
  p.envp.push_back(nullptr);
  p.in_path = io.path(name + ".in");
  p.out_path = io.path(name + ".out");
  p.err_path = io.path(name + ".err");
  write_file(p.in_path, command.input);
}

// The child's side: waits at the gate when there is one, takes its
// standard streams, account, folder and limits, and starts the program.
[[noreturn]] void become(const Command& command, const Prepared& p, const Account& account, int gate_read,
                         int gate_write) {
  const int err = ::open(p.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (err < 0 || ::dup2(err, 2) < 0) _exit(kCannotStart);
  if (gate_read >= 0) {
    ::close(gate_write);
    char byte;
    while (::read(gate_read, &byte, 1) > 0) {
    }
    ::close(gate_read);
  }
  const int in = ::open(p.in_path.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(p.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) give_up("take the standard streams");
  if (command.as_account && account.dropped) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
      give_up("take the host's account");
  }
  if (::chdir(command.cwd.c_str()) != 0) give_up("change to the run's folder");
  if (command.max_file_size >= 0) {
    const auto size = static_cast<rlim_t>(command.max_file_size);
    const rlimit limit{size, size};
    const rlimit no_core{0, 0};
    if (std::signal(SIGXFSZ, command.killed_at_limit ? SIG_DFL : SIG_IGN) == SIG_ERR ||
        ::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::setrlimit(RLIMIT_CORE, &no_core) != 0)
      give_up("set the file size limit");
  }
  ::execve(p.argv[0], p.argv.data(), p.envp.data());
  give_up("start the program");
}

// Forks the child of `command`; with a gate, it waits until the gate's
// write end is closed.
pid_t start(const Command& command, const Prepared& p, int gate_read, int gate_write) {
  const Account& account = host_account();  // looked up before the fork
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  if (pid == 0) become(command, p, account, gate_read, gate_write);
  return pid;
}

// Waits for `pid`, killing it once it has run for `limit` when there is one.
ProcessResult finish(pid_t pid, const Prepared& p, std::chrono::milliseconds limit,
                     std::chrono::steady_clock::time_point started) {
  int wstatus = 0;
  ProcessResult r;
  if (limit.count() > 0) {
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= started + limit) {
        ::kill(pid, SIGKILL);
        r.timed_out = true;
        while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
  }
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  // A child that could not take its standard streams made no files.
  r.out = read_file_if_there(p.out_path).value_or("");
  r.err = read_file_if_there(p.err_path).value_or("");
  return r;
}

// A pipe whose read end the children wait on; closing its write end lets
// them all go.
struct Gate {
  int fds[2] = {-1, -1};
  Gate() {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  ~Gate() {
    open();
    if (fds[0] >= 0) ::close(fds[0]);
  }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  void open() {
    if (fds[1] >= 0) ::close(fds[1]);
    fds[1] = -1;
  }
};

}  // namespace

ProcessResult run_process(const Command& command) {
  const TempFolder io("run");
  Prepared p;
  prepare(command, io, "run", p);
  std::optional<Gate> gate;
  if (command.before_start) gate.emplace();
  const pid_t pid = start(command, p, gate ? gate->fds[0] : -1, gate ? gate->fds[1] : -1);
  if (gate) {
    command.before_start(static_cast<int>(pid));
    gate->open();
  }
  const auto started = std::chrono::steady_clock::now();
  if (command.while_running) command.while_running(static_cast<int>(pid));
  return finish(pid, p, command.time_limit, started);
}

ProcessResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                          const std::string& input) {
  Command command;
  command.program = program;
  command.args = args;
  command.cwd = cwd;
  command.input = input;
  return run_process(command);
}

std::vector<ProcessResult> run_at_once(const std::vector<Command>& commands,
                                       const std::function<void(const std::vector<int>& pids)>& while_running) {
  const TempFolder io("runs");
  std::vector<Prepared> prepared(commands.size());
  for (size_t i = 0; i < commands.size(); ++i) prepare(commands[i], io, std::to_string(i), prepared[i]);
  Gate gate;
  std::vector<int> pids;
  pids.reserve(commands.size());
  for (size_t i = 0; i < commands.size(); ++i)
    pids.push_back(static_cast<int>(start(commands[i], prepared[i], gate.fds[0], gate.fds[1])));
  gate.open();
  const auto started = std::chrono::steady_clock::now();
  if (while_running) while_running(pids);
  std::vector<ProcessResult> results;
  results.reserve(commands.size());
  for (size_t i = 0; i < commands.size(); ++i)
    results.push_back(finish(pids[i], prepared[i], commands[i].time_limit, started));
  return results;
}

const std::string& account_program(const std::string& path) {
  static std::map<std::string, std::string> copies;
  if (!host_account().dropped) return path;
  if (const auto found = copies.find(path); found != copies.end()) return found->second;
  // One folder a test process, removed when it ends; the copies keep
  // their names, so that a torvin-host among them finds the torvin beside
  // it.
  static const TempFolder folder("programs");
  namespace fs = std::filesystem;
  const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                         fs::perms::others_exec;
  fs::permissions(folder.dir(), open);
  const std::string copy = folder.path(fs::path(path).filename().string());
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, open);
  return copies.emplace(path, copy).first->second;
}

const Account& host_account() {
  static const Account account = [] {
    Account a;
    a.dropped = ::geteuid() == 0;
    a.uid = a.dropped ? kUnprivileged : ::geteuid();
    a.gid = a.dropped ? kUnprivileged : ::getegid();
    return a;
  }();
  return account;
}

const std::string& strace_binary() {
  static const std::string path = [] {
    const char* search = std::getenv("PATH");
    std::istringstream dirs(search != nullptr ? search : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      std::string candidate = dir + "/strace";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
  }();
  return path;
}

}  // namespace torvin::test
