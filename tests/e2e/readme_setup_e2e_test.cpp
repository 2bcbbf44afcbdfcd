// The README's setup of a host, run as a sysop types it: the commands are
// taken from README.md itself (the block of "Putting it on the air"),
// with the account "nobody" in place of README's "bbs" and the programs
// and the help text of the build in place of the installed ones, and run
// as root in a host folder that holds only the BBS's init.srv and
// dirmes.sys. Then the check finds no FAIL and the account has its first
// answer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_expect.h"
#include "host.h"
#include "messages.h"
#include "support/files.h"
#include "tool.h"

namespace torvin::test {
namespace {

constexpr char kSetupHeading[] = "## Putting it on the air";

// The first indented block below the heading kSetupHeading: its lines,
// without their indent.
std::vector<std::string> setup_commands() {
  std::istringstream readme(project_file("README.md"));
  std::vector<std::string> commands;
  std::string line;
  bool after_heading = false;
  while (std::getline(readme, line)) {
    if (line.starts_with(kSetupHeading)) after_heading = true;
    if (!after_heading) continue;
    if (line.starts_with("    ")) {
      commands.push_back(line.substr(4));
    } else if (!commands.empty()) {
      break;
    }
  }
  return commands;
}

// `text` in single quotes for the shell.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

uid_t owner_of(const std::string& path, mode_t* mode = nullptr) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return static_cast<uid_t>(-1);
  if (mode != nullptr) *mode = st.st_mode & 07777;
  return st.st_uid;
}

TEST(ReadmeSetup, GivesACheckWithoutFailAndAFirstAnswerAsTheAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "the setup runs as root and gives the files to nobody";
  if (const auto& why = host_account_unavailable()) GTEST_SKIP() << *why;
  if (::access("/sbin/runuser", X_OK) != 0 && ::access("/usr/sbin/runuser", X_OK) != 0)
    GTEST_SKIP() << "runuser is not installed";

  // The BBS's own folder: its init.srv and message directory, root's.
  const Host h;
  h.write_dirmes({Bulletin(1, 100, "First")});
  h.remove("TORVIN");
  h.give_to_root(".", 0755);

  // README's words, and what stands for each here; each must be used.
  std::map<std::string, std::string> words = {
      {"/srv/bbs", quoted(h.dir())},
      {"bbs", "nobody"},
      {"torvin-host", quoted(TORVIN_HOST_BINARY)},
      {"torvin", quoted(account_program(TORVIN_BINARY))},
      {"/usr/share/torvin/torvin.hlp", quoted(std::string(TORVIN_SOURCE_DIR) + "/doc/torvin.hlp")},
  };
  std::map<std::string, int> used;
  const std::vector<std::string> commands = setup_commands();
  ASSERT_FALSE(commands.empty()) << "README.md has no block after " << kSetupHeading;
  std::string script;
  for (const std::string& command : commands) {
    std::istringstream in(command);
    std::string word;
    std::string line;
    // Blanks inside quotes are kept: the words are split at single blanks
    // and joined again by them.
    while (std::getline(in, word, ' ')) {
      const auto it = words.find(word);
      if (it != words.end()) {
        ++used[word];
        word = it->second;
      }
      line += (line.empty() ? "" : " ") + word;
    }
    script += line + "\n";
  }
  for (const auto& [word, stands_for] : words) EXPECT_GT(used[word], 0) << "README's setup has no " << word;

  Command run;
  run.program = "/bin/sh";
  run.args = {"-ec", script};
  run.cwd = h.dir();
  run.time_limit = std::chrono::milliseconds(10000);
  const ProcessResult r = run_process(run);
  EXPECT_EQ(r.status, 0) << script << r.out << r.err;
  EXPECT_EQ(r.err, "");

  // The check as the account: no FAIL among its lines.
  std::istringstream out(r.out);
  std::string line;
  bool counted = false;
  while (std::getline(out, line)) {
    EXPECT_FALSE(line.starts_with("FAIL")) << line;
    if (std::regex_match(line, std::regex("[0-9]+ ok, [0-9]+ warnings?, 0 FAIL"))) counted = true;
  }
  EXPECT_TRUE(counted) << r.out;
  EXPECT_TRUE(r.out.ends_with("\n\n/EX\n")) << r.out;

  // The first answer, the help reply, made by the account.
  const std::string reply = "SP Q1ABC\nTorVin help\n" + project_file("doc/torvin.hlp") + "\n/EX\n";
  EXPECT_EQ(h.read("import.txt"), reply);
  EXPECT_FALSE(h.exists("first.txt"));
  const std::optional<std::string> log = h.read("TORVIN/torvin.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_TRUE(
      MatchedWhole(*log, "time=[-0-9T:]+Z request=first.txt sender=Q1ABC title=help answer=help status=0 ms=[0-9]+\n"));

  // What the account owns, and the mark as init made it.
  const uid_t account = host_account().uid;
  for (const char* rel : {"TORVIN", "TORVIN/torvin.hlp", "TORVIN/torvin.log", "import.txt", ".import.txt.torvin"})
    EXPECT_EQ(owner_of(h.path(rel)), account) << rel;
  mode_t mode = 0;
  owner_of(h.path(".import.txt.torvin"), &mode);
  EXPECT_EQ(mode, 0660u);
  EXPECT_EQ(owner_of(h.dir()), 0u);
}

}  // namespace
}  // namespace torvin::test
