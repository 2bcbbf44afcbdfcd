#include "host.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace torvin::test {
namespace {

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

}  // namespace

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
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/torvin-e2e-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = templ;
  write_init("./", "import.txt");
}

Host::~Host() {
  std::error_code ec;
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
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

RunResult Host::run_impl(const std::vector<std::string>& args, const RunOptions& options) const {
  const std::string import = path("import.txt");
  const std::string before = fs::exists(import) ? slurp(import) : std::string();
  const std::string err_path = dir_ + ".stderr";
  const std::string out_path = dir_ + ".stdout";

  // The child waits for the go-ahead on this pipe, so that the caller can
  // act on its process id before the program starts.
  int go[2] = {-1, -1};
  if (options.before_start && pipe(go) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (go[0] >= 0) {
      char byte;
      close(go[1]);
      if (::read(go[0], &byte, 1) != 1) _exit(127);
      close(go[0]);
    }
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || out < 0 || dup2(err, 2) < 0 || dup2(out, 1) < 0 || chdir(dir_.c_str()) != 0) _exit(127);
    if (options.max_file_size >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.max_file_size), static_cast<rlim_t>(options.max_file_size)};
      const rlimit no_core{0, 0};
      const auto action = options.killed_at_limit ? SIG_DFL : SIG_IGN;
      if (signal(SIGXFSZ, action) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0 ||
          setrlimit(RLIMIT_CORE, &no_core) != 0)
        _exit(127);
    }
    std::vector<char*> argv;
    std::string prog = TORVIN_BINARY;
    argv.push_back(prog.data());
    std::vector<std::string> copies(args);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  if (go[0] >= 0) {
    close(go[0]);
    (*options.before_start)(static_cast<int>(pid));
    const char byte = 'g';
    if (::write(go[1], &byte, 1) != 1) throw std::runtime_error("cannot start the run");
    close(go[1]);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);

  RunResult r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  r.err = slurp(err_path);
  r.out = slurp(out_path);
  std::error_code ec;
  fs::remove(err_path, ec);
  fs::remove(out_path, ec);
  const std::string after = fs::exists(import) ? slurp(import) : std::string();
  if (after.size() >= before.size() && after.compare(0, before.size(), before) == 0)
    r.appended = after.substr(before.size());
  else
    r.appended = "<import file rewritten: " + after + ">";
  return r;
}

}  // namespace torvin::test
