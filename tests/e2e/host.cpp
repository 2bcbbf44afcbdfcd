#include "host.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace torvin::test {
namespace {

constexpr unsigned kUnprivileged = 65534;  // nobody, nogroup

void put_text(std::string& rec, size_t offset, size_t width, const std::string& text) {
  for (size_t i = 0; i < width && i < text.size(); ++i) rec[offset + i] = text[i];
  if (text.size() < width) rec[offset + text.size()] = '\0';
}

void put_le32(std::string& rec, size_t offset, int32_t value) {
  auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) rec[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The folder that holds the hosts' temporary folders.
std::string temp_root() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// What was appended to `before` to give `after`, or a note that the file
// was rewritten.
std::string appended_to(const std::string& before, const std::string& after) {
  if (after.size() >= before.size() && after.compare(0, before.size(), before) == 0) return after.substr(before.size());
  return "<import file rewritten: " + after + ">";
}

// Drops this process to `account`: no supplementary groups, then its group,
// then its user. Only what may be called between fork and exec.
bool take_account(const Account& account) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(account.gid) == 0 && ::setuid(account.uid) == 0;
}

// Gives write access back to the owner of every folder below `dir`, so that
// a folder the tests made unwritable can be removed.
void open_up(const fs::path& dir) {
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) open_up(it->path());
  }
}

// Tries, in a child process, what a run as the account needs: taking the
// account, running the built torvin and reaching the temporary folder. The
// child writes why it failed on `report`.
[[noreturn]] void probe_account(const Account& account, int report) {
  auto fail = [report](const std::string& what) {
    const std::string line = what + " (" + std::strerror(errno) + ")";
    (void)!::write(report, line.data(), line.size());
    _exit(1);
  };
  const std::string who = "uid " + std::to_string(account.uid);
  if (account.dropped && !take_account(account)) fail("cannot drop to " + who);
  if (::access(TORVIN_BINARY, X_OK) != 0) fail(who + " cannot run " + std::string(TORVIN_BINARY));
  if (::access(temp_root().c_str(), X_OK) != 0) fail(who + " cannot search " + temp_root());
  _exit(0);
}

}  // namespace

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

const std::optional<std::string>& host_account_unavailable() {
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    const Account account = host_account();
    int report[2];
    if (pipe(report) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
      close(report[0]);
      probe_account(account, report[1]);
    }
    close(report[1]);
    std::string why;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) why.append(buffer, static_cast<size_t>(n));
    close(report[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) return std::nullopt;
    return why.empty() ? std::string("the probe as the account failed") : why;
  }();
  return reason;
}

std::string Msg::bytes() const {
  std::string rec(194, static_cast<char>(filler));
  rec[0] = type;
  rec[1] = status;
  put_le32(rec, 2, number);
  put_le32(rec, 6, size);
  put_text(rec, 14, 7, origin);
  if (origin.empty()) rec[14] = '\0';
  put_text(rec, 21, 41, via);
  put_text(rec, 62, 7, from);
  put_text(rec, 69, 7, to);
  put_text(rec, 76, 13, bid);
  put_text(rec, 89, 61, title);
  rec[150] = static_cast<char>(attributes);
  put_le32(rec, 166, date);
  return rec;
}

std::string dirmes(const std::vector<Msg>& messages) {
  std::string file(194, 'H');  // the host's own header record
  for (const Msg& m : messages) file += m.bytes();
  return file;
}

std::string request(const std::string& sender, const std::string& title, const std::string& body) {
  return "SP TORVIN < " + sender + "\n" + title + "\n" + body;
}

std::string bookmark(const std::string& callsign, int32_t next_number) {
  std::string rec(12, '\0');
  for (size_t i = 0; i < 8 && i < callsign.size(); ++i) rec[i] = callsign[i];
  put_le32(rec, 8, next_number);
  return rec;
}

Host::Host() {
  std::string templ = temp_root() + "/torvin-e2e-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = templ;
  write_init("./", "import.txt");
}

Host::~Host() {
  open_up(dir_);
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void Host::write(const std::string& rel, const std::string& bytes) const {
  fs::path p = path(rel);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::optional<std::string> Host::read(const std::string& rel) const {
  if (!fs::exists(path(rel))) return std::nullopt;
  return slurp(path(rel));
}

bool Host::exists(const std::string& rel) const { return fs::exists(path(rel)); }

void Host::remove(const std::string& rel) const {
  std::error_code ec;
  fs::remove_all(path(rel), ec);
}

void Host::give_to_account(const std::string& rel, unsigned mode) const {
  const Account& account = host_account();
  const std::string p = path(rel);
  if (account.dropped && ::lchown(p.c_str(), account.uid, account.gid) != 0)
    throw std::runtime_error("cannot chown " + p);
  if (::chmod(p.c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + p);
}

void Host::give_all_to_account() const {
  const Account& account = host_account();
  if (!account.dropped) return;
  std::vector<std::string> paths{dir_};
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) paths.push_back(entry.path());
  for (const std::string& p : paths) {
    if (::lchown(p.c_str(), account.uid, account.gid) != 0) throw std::runtime_error("cannot chown " + p);
  }
}

void Host::give_to_root(const std::string& rel, unsigned mode) const {
  const std::string p = path(rel);
  const bool root = host_account().dropped;
  if (root && ::lchown(p.c_str(), 0, 0) != 0) throw std::runtime_error("cannot chown " + p);
  const unsigned others = mode & 07U;
  if (::chmod(p.c_str(), root ? mode : others * 0111U) != 0) throw std::runtime_error("cannot chmod " + p);
}

void Host::write_init(const std::string& dirmes_dir, const std::string& import_path) const {
  std::string init = "# host configuration\n";
  for (int line = 1; line <= 16; ++line) {
    if (line == 5)
      init += dirmes_dir + "\n";
    else if (line == 14)
      init += import_path + "\n";
    else
      init += "value" + std::to_string(line) + " host setting\n";
  }
  write("init.srv", init);
}

RunResult Host::run(const std::vector<std::string>& args) const { return run_impl(args, {}); }

RunResult Host::run_with_file_size_limit(size_t max_file_size, const std::vector<std::string>& args) const {
  return run_impl(args, {static_cast<long>(max_file_size), false, nullptr});
}

RunResult Host::run_killed_at_file_size(size_t max_file_size, const std::vector<std::string>& args) const {
  return run_impl(args, {static_cast<long>(max_file_size), true, nullptr});
}

RunResult Host::run_with_pid(const std::function<void(int pid)>& before_start,
                             const std::vector<std::string>& args) const {
  return run_impl(args, {-1, false, &before_start});
}

RunResult Host::run_as_account(const std::vector<std::string>& args) const {
  RunOptions options;
  options.as_account = true;
  return run_impl(args, options);
}

RunResult Host::run_while(const std::function<void(int pid)>& while_running,
                          const std::vector<std::string>& args) const {
  RunOptions options;
  options.while_running = &while_running;
  return run_impl(args, options);
}

RunResult Host::run_as_account_while(const std::function<void(int pid)>& while_running,
                                     const std::vector<std::string>& args) const {
  RunOptions options;
  options.as_account = true;
  options.while_running = &while_running;
  return run_impl(args, options);
}

std::vector<RunResult> Host::run_at_once_as_account(const std::vector<std::vector<std::string>>& runs) const {
  const std::string before = import_bytes();
  RunOptions options;
  options.as_account = true;
  int go[2] = {-1, -1};
  if (pipe(go) != 0) throw std::runtime_error("pipe failed");
  std::vector<Started> started;
  started.reserve(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) started.push_back(start(runs[i], options, std::to_string(i), go[0], go[1]));
  close(go[0]);
  const std::string bytes(runs.size(), 'g');
  const bool let_go = ::write(go[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(go[1]);
  std::vector<RunResult> results;
  results.reserve(started.size());
  for (const Started& s : started) results.push_back(finish(s));
  if (!let_go) throw std::runtime_error("cannot start the runs");
  const std::string appended = appended_to(before, import_bytes());
  for (RunResult& r : results) r.appended = appended;
  return results;
}

std::string Host::import_bytes() const {
  // Only a plain file: a pipe in its place is read by the test itself.
  const std::string import = path("import.txt");
  return fs::is_regular_file(import) ? slurp(import) : std::string();
}

RunResult Host::run_impl(const std::vector<std::string>& args, const RunOptions& options) const {
  const std::string before = import_bytes();
  // The child waits for the go-ahead on this pipe, so that the caller can
  // act on its process id before the program starts.
  int go[2] = {-1, -1};
  if (options.before_start && pipe(go) != 0) throw std::runtime_error("pipe failed");
  const Started started = start(args, options, "", go[0], go[1]);
  if (go[0] >= 0) {
    close(go[0]);
    (*options.before_start)(started.pid);
    const char byte = 'g';
    if (::write(go[1], &byte, 1) != 1) throw std::runtime_error("cannot start the run");
    close(go[1]);
  }
  if (options.while_running) (*options.while_running)(started.pid);
  RunResult r = finish(started);
  r.appended = appended_to(before, import_bytes());
  return r;
}

Host::Started Host::start(const std::vector<std::string>& args, const RunOptions& options, const std::string& name,
                          int go_read, int go_write) const {
  Started started;
  const std::string base = name.empty() ? dir_ : dir_ + "." + name;
  started.err_path = base + ".stderr";
  started.out_path = base + ".stdout";
  const Account account = host_account();  // looked up before the fork
  const bool drop = options.as_account && account.dropped;
  std::vector<char*> argv;
  std::string prog = TORVIN_BINARY;
  argv.push_back(prog.data());
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (go_read >= 0) {
      char byte;
      close(go_write);
      if (::read(go_read, &byte, 1) != 1) _exit(127);
      close(go_read);
    }
    int err = open(started.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int out = open(started.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || out < 0 || dup2(err, 2) < 0 || dup2(out, 1) < 0) _exit(127);
    if (drop && !take_account(account)) {
      constexpr char kLine[] = "test fixture: cannot take the host's account\n";
      (void)!::write(2, kLine, sizeof kLine - 1);
      _exit(127);
    }
    if (chdir(dir_.c_str()) != 0) _exit(127);
    if (options.max_file_size >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.max_file_size), static_cast<rlim_t>(options.max_file_size)};
      const rlimit no_core{0, 0};
      const auto action = options.killed_at_limit ? SIG_DFL : SIG_IGN;
      if (signal(SIGXFSZ, action) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0 ||
          setrlimit(RLIMIT_CORE, &no_core) != 0)
        _exit(127);
    }
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  started.pid = static_cast<int>(pid);
  return started;
}

RunResult Host::finish(const Started& started) {
  int wstatus = 0;
  waitpid(started.pid, &wstatus, 0);
  RunResult r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  r.err = slurp(started.err_path);
  r.out = slurp(started.out_path);
  std::error_code ec;
  fs::remove(started.err_path, ec);
  fs::remove(started.out_path, ec);
  return r;
}

}  // namespace torvin::test
