/*
 * Sets up a host folder on disk, runs the built program in it and reports what each run added to
 * the import file. The constructor writes init.srv, tests then add files and may hand them to the
 * account or to root, and the run methods build a command, start it and compare the import file's
 * bytes from before and after. The ownership methods depend on whether the account was dropped to,
 * so the same test works with and without root.
 */
#include "host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "support/files.h"

namespace fs = std::filesystem;

namespace torvin::test {
namespace {

// What was appended to `before` to give `after`, or a note that the file
// was rewritten.
std::string appended_to(const std::string& before, const std::string& after) {
  // An empty `before` is a prefix of everything, so a file that first appears during the run
  // counts in full; "ab" then "abc" gives "c".
  if (after.starts_with(before)) return after.substr(before.size());
  return "<import file rewritten: " + after + ">";
}

}  // namespace

const std::optional<std::string>& host_account_unavailable() {
  // The static is initialised by calling the lambda, so the probe process runs on the first call
  // and later calls return the stored answer.
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    Command probe;
    probe.program = TORVIN_BINARY;
    probe.args = {"--version"};
    probe.cwd = temp_root();
    probe.as_account = true;
    const ProcessResult r = run_process(probe);
    if (r.status == 0) return std::nullopt;
    const std::string who = "uid " + std::to_string(host_account().uid);
    return r.err.empty() ? who + " cannot run " + probe.program + " in " + probe.cwd : r.err;
  }();
  return reason;
}

std::string request(const std::string& sender, const std::string& title, const std::string& body) {
  return "SP TORVIN < " + sender + "\n" + title + "\n" + body;
}

Host::Host() { write_init("./", "import.txt"); }

void Host::write(const std::string& rel, const std::string& bytes) const {
  fs::path p = path(rel);
  fs::create_directories(p.parent_path());
  write_file(p, bytes);
}

std::optional<std::string> Host::read(const std::string& rel) const { return read_file_if_there(path(rel)); }

bool Host::exists(const std::string& rel) const { return fs::exists(path(rel)); }

void Host::remove(const std::string& rel) const {
  // With the error code passed, a failed removal does not throw, and a path that is already
  // missing is no error.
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
  // Without the drop, the account is the tests' own user, so there is no owner to change.
  if (!account.dropped) return;
  std::vector<std::string> paths{dir()};
  for (const auto& entry : fs::recursive_directory_iterator(dir())) paths.push_back(entry.path());
  for (const std::string& p : paths) {
    if (::lchown(p.c_str(), account.uid, account.gid) != 0) throw std::runtime_error("cannot chown " + p);
  }
}

void Host::give_to_root(const std::string& rel, unsigned mode) const {
  const std::string p = path(rel);
  const bool root = host_account().dropped;
  if (root && ::lchown(p.c_str(), 0, 0) != 0) throw std::runtime_error("cannot chown " + p);
  // Multiplying by 0111 copies the three low bits into each class without a carry, as they are at
  // most 7: 0644 leaves 4, and 4 * 0111 is 0444.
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

RunResult Host::run_as_account(const std::vector<std::string>& args) const {
  Command command = torvin(args);
  command.as_account = true;
  return run_command(command);
}

std::vector<RunResult> Host::run_at_once_as_account(const std::vector<std::vector<std::string>>& runs) const {
  // Taken once before any process starts and compared once after the batch, since the bytes cannot
  // be split by run; each result gets the same text.
  const std::string before = import_bytes();
  std::vector<Command> commands;
  commands.reserve(runs.size());
  for (const std::vector<std::string>& args : runs) {
    commands.push_back(torvin(args));
    commands.back().as_account = true;
  }
  const std::vector<ProcessResult> done = run_at_once(commands);
  const std::string appended = appended_to(before, import_bytes());
  std::vector<RunResult> results;
  results.reserve(done.size());
  for (const ProcessResult& r : done) results.push_back({r, appended});
  return results;
}

std::string Host::import_bytes() const {
  // Only a plain file: a pipe in its place is read by the test itself.
  const std::string import = path("import.txt");
  return fs::is_regular_file(import) ? read_file(import) : std::string();
}

Command Host::torvin(const std::vector<std::string>& args) const {
  Command command;
  command.program = TORVIN_BINARY;
  command.args = args;
  command.cwd = dir();
  return command;
}

RunResult Host::run_command(const Command& command) const {
  const std::string before = import_bytes();
  RunResult r{run_process(command), ""};
  r.appended = appended_to(before, import_bytes());
  return r;
}

}  // namespace torvin::test
