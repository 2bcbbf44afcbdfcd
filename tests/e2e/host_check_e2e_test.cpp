// torvin-host check end to end: a good host folder, and one broken in each
// way the server cannot work with, judged for the BBS's own account.
//
// Owners are changed with chown, so most cases need root; they judge for
// the unprivileged account "nobody", which owns the good folder.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tool.h"

namespace torvin::test {
namespace {

using Words = std::vector<std::string>;

bool is_root() { return ::geteuid() == 0; }

std::string name_of_user(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  return pw != nullptr ? pw->pw_name : std::to_string(uid);
}

// The login group of nobody, as the check names it.
std::string nobody_group() {
  const passwd* pw = ::getpwnam("nobody");
  const group* gr = pw != nullptr ? ::getgrgid(pw->pw_gid) : nullptr;
  return gr != nullptr ? gr->gr_name : "?";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A good host folder "bbs" in a temporary folder, as the BBS's account
// keeps it: made by init, two messages, and one listing that saved a
// filter for Q1ABC (so the import file, torvin.lck, torvin.dat and
// Q1ABC.flt are there). As root, all of it then belongs to nobody.
struct CheckedHost {
  TempDir top;
  std::string dir = top.path("bbs");
  std::string account = is_root() ? "nobody" : name_of_user(::geteuid());

  CheckedHost() {
    for (const Words& args : {Words{"init", "bbs", "--bbs", "Q9BBS"},
                              Words{"post", "bbs", "--to", "ALL", "--from", "Q6MNO", "--title", "DX news"},
                              Words{"post", "bbs", "--to", "SALE", "--from", "Q2XYZ", "--title", "Rig for sale"}}) {
      const ToolResult r = run_host_tool(args, top.dir());
      if (r.status != 0) ADD_FAILURE() << r.err;
    }
    const ToolResult sent = run_host_tool({"send", "bbs", "--from", "Q1ABC", "--title", "0", "--body", "-"}, top.dir(),
                                          "-----\n- > SALE\nsave\n-----\n");
    if (sent.status != 0) ADD_FAILURE() << sent.err;
    if (is_root()) {
      ::chmod(top.dir().c_str(), 0755);
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr) ADD_FAILURE() << "no account nobody";
      std::vector<std::string> paths{dir};
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) paths.push_back(entry.path());
      for (const std::string& p : paths)
        if (nobody != nullptr && ::chown(p.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) ADD_FAILURE() << p;
    }
  }
  std::string path(const std::string& rel) const { return dir + "/" + rel; }
  ToolResult check(const std::string& user) const { return run_host_tool({"check", "bbs", "--user", user}, top.dir()); }
  // Makes `rel` root's with `mode`.
  void root_owned(const std::string& rel, mode_t mode) const {
    if (::chown(path(rel).c_str(), 0, 0) != 0 || ::chmod(path(rel).c_str(), mode) != 0) ADD_FAILURE() << rel;
  }
  void append(const std::string& rel, const std::string& bytes) const {
    write_file(path(rel), file_bytes(path(rel)) + bytes);
  }
};

const char kGoodCheck[] =
    "checking the host folder bbs for the account %A\n"
    "ok      init.srv: data line 5 names the folder of dirmes.sys \"./\", data line 14 the import file "
    "\"import.txt\"\n"
    "ok      ./dirmes.sys: 2 messages, numbers 1 to 2\n"
    "ok      import.txt: writable\n"
    "ok      TORVIN: searchable and writable\n"
    "ok      TORVIN/torvin.lck: readable\n"
    "ok      TORVIN/torvin.dat: 1 bookmark\n"
    "ok      TORVIN/torvin.jnl: empty: no run was killed while appending\n"
    "ok      TORVIN/torvin.hlp: readable\n"
    "ok      TORVIN/torvin.log: none: torvin keeps no run log (create the file empty to get one)\n"
    "ok      TORVIN/*.flt: 1 saved filter, each loads without a filter error\n"
    "10 ok, 0 warnings, 0 FAIL\n";

TEST(HostCheck, AGoodFolderPassesEveryCheck) {
  const CheckedHost h;
  const ToolResult r = h.check(h.account);
  std::string want = kGoodCheck;
  replace_all(want, "%A", h.account);
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// One way of breaking the good folder, and the line that names it. In
// `line`, %G stands for nobody's group and %T for the temporary folder.
struct BrokenCase {
  const char* name;
  std::function<void(const CheckedHost&)> damage;
  const char* line;
  int status;
  const char* user = "nobody";
};

const std::vector<BrokenCase>& broken_cases() {
  static const std::vector<BrokenCase> cases = {
      {"init.srv without a 14th data line",
       [](const CheckedHost& h) { write_file(h.path("init.srv"), "# five lines\nQ9BBS\nQ9BBS\nWW\n./users/\n./\n"); },
       "FAIL    init.srv: no import file on data line 14: torvin fails with \"Error reading init.srv: no import file "
       "on data line 14\"; fix: name the import file on data line 14 (a line that starts with \"#\" is a comment "
       "and not counted)",
       1},
      {"init.srv that the account cannot read", [](const CheckedHost& h) { h.root_owned("init.srv", 0600); },
       "FAIL    init.srv: the account nobody cannot read bbs/init.srv (owner root, group root, mode 0600); fix: "
       "chown nobody bbs/init.srv",
       1},
      {"a folder on the way that the account cannot search",
       [](const CheckedHost& h) { ::chmod(h.top.dir().c_str(), 0700); },
       "FAIL    init.srv: the account nobody cannot search the folder %T (owner root, group root, mode 0700); fix: "
       "chmod o+x %T",
       1},
      {"dirmes.sys missing", [](const CheckedHost& h) { std::filesystem::remove(h.path("dirmes.sys")); },
       "FAIL    ./dirmes.sys: missing: torvin fails on every listing; fix: data line 5 of init.srv must name the "
       "folder of dirmes.sys, ending in \"/\"",
       1},
      {"dirmes.sys that the account cannot read", [](const CheckedHost& h) { h.root_owned("dirmes.sys", 0600); },
       "FAIL    ./dirmes.sys: the account nobody cannot read bbs/dirmes.sys (owner root, group root, mode 0600); fix: "
       "chown nobody bbs/dirmes.sys",
       1},
      {"dirmes.sys with a partial last record", [](const CheckedHost& h) { h.append("dirmes.sys", "0123456789"); },
       "warning ./dirmes.sys: 2 messages, numbers 1 to 2, then 10 bytes of a partial record, which torvin skips "
       "(the host may be appending it)",
       0},
      {"dirmes.sys whose numbers fall",
       [](const CheckedHost& h) { h.append("dirmes.sys", file_bytes(h.path("dirmes.sys")).substr(194, 194)); },
       "FAIL    ./dirmes.sys: message 1 (record 3) comes after message 2: a listing stops at the first number below "
       "its start; fix: the records must stand in the order of their numbers",
       1},
      {"an import file that the account cannot write", [](const CheckedHost& h) { h.root_owned("import.txt", 0644); },
       "FAIL    import.txt: the account nobody cannot write bbs/import.txt (owner root, group root, mode 0644); fix: "
       "chown nobody bbs/import.txt",
       1},
      {"no import file, in a folder that the account cannot write",
       [](const CheckedHost& h) {
         std::filesystem::remove(h.path("import.txt"));
         h.root_owned(".", 0755);
       },
       "FAIL    import.txt: missing, and torvin must create it, but the account nobody cannot write bbs (owner root, "
       "group root, mode 0755); fix: chown nobody bbs",
       1},
      {"no work folder yet", [](const CheckedHost& h) { std::filesystem::remove_all(h.path("TORVIN")); },
       "ok      TORVIN: missing; torvin creates it on its first run", 0},
      {"no work folder, in a folder that the account cannot write",
       [](const CheckedHost& h) {
         std::filesystem::remove_all(h.path("TORVIN"));
         h.root_owned(".", 0755);
       },
       "FAIL    TORVIN: missing, and torvin must create it, but the account nobody cannot write bbs (owner root, "
       "group root, mode 0755); fix: chown nobody bbs",
       1},
      {"a work folder made by root", [](const CheckedHost& h) { h.root_owned("TORVIN", 0755); },
       "FAIL    TORVIN: the account nobody cannot write bbs/TORVIN (owner root, group root, mode 0755); fix: chown "
       "nobody bbs/TORVIN",
       1},
      {"a lock file of root's that the account can read",
       [](const CheckedHost& h) { h.root_owned("TORVIN/torvin.lck", 0644); }, "ok      TORVIN/torvin.lck: readable", 0},
      {"a lock file that the account cannot read",
       [](const CheckedHost& h) { h.root_owned("TORVIN/torvin.lck", 0600); },
       "FAIL    TORVIN/torvin.lck: the account nobody cannot read bbs/TORVIN/torvin.lck (owner root, group root, mode "
       "0600); fix: chown nobody bbs/TORVIN/torvin.lck",
       1},
      {"a bookmark store of root's", [](const CheckedHost& h) { h.root_owned("TORVIN/torvin.dat", 0644); },
       "FAIL    TORVIN/torvin.dat: 1 bookmark; the account nobody cannot write bbs/TORVIN/torvin.dat (owner root, "
       "group root, mode 0644); fix: chown nobody bbs/TORVIN/torvin.dat",
       1},
      {"a bookmark store with a partial record", [](const CheckedHost& h) { h.append("TORVIN/torvin.dat", "Q1A"); },
       "warning TORVIN/torvin.dat: 1 bookmark, then 3 bytes of a partial record, which torvin never reads and "
       "replaces with its next new bookmark",
       0},
      {"the mark of a killed run", [](const CheckedHost& h) { write_file(h.path("TORVIN/torvin.jnl"), "mark"); },
       "warning TORVIN/torvin.jnl: a mark left by a run that was killed while appending: the next run takes back "
       "its bytes while they are the import file's last",
       0},
      {"the empty mark of a finished run", [](const CheckedHost& h) { write_file(h.path("TORVIN/torvin.jnl"), ""); },
       "ok      TORVIN/torvin.jnl: empty: no run was killed while appending", 0},
      {"the mark of a killed run that the account cannot read",
       [](const CheckedHost& h) {
         write_file(h.path("TORVIN/torvin.jnl"), "mark");
         h.root_owned("TORVIN/torvin.jnl", 0600);
       },
       "FAIL    TORVIN/torvin.jnl: a mark left by a run that was killed while appending: the next run takes back its "
       "bytes while they are the import file's last; the account nobody cannot read bbs/TORVIN/torvin.jnl (owner root, "
       "group root, mode 0600); fix: "
       "chown nobody bbs/TORVIN/torvin.jnl",
       1},
      {"no help text", [](const CheckedHost& h) { std::filesystem::remove(h.path("TORVIN/torvin.hlp")); },
       "warning TORVIN/torvin.hlp: missing: users who ask for HELP get \"Can't open TORVIN/torvin.hlp!\"; fix: copy "
       "the help text there (share/torvin/torvin.hlp of the installation)",
       0},
      {"a help text that the account cannot read",
       [](const CheckedHost& h) { h.root_owned("TORVIN/torvin.hlp", 0600); },
       "FAIL    TORVIN/torvin.hlp: present, but HELP fails with \"Error opening TORVIN/torvin.hlp: #13\": the account "
       "nobody cannot read bbs/TORVIN/torvin.hlp (owner root, group root, mode 0600); fix: chown nobody "
       "bbs/TORVIN/torvin.hlp",
       1},
      {"a run log that the account cannot write",
       [](const CheckedHost& h) {
         write_file(h.path("TORVIN/torvin.log"), "");
         h.root_owned("TORVIN/torvin.log", 0644);
       },
       "warning TORVIN/torvin.log: present, but no run can add its line: the account nobody cannot write "
       "bbs/TORVIN/torvin.log (owner root, group root, mode 0644); fix: chown nobody bbs/TORVIN/torvin.log",
       0},
      {"a saved filter with a filter error",
       [](const CheckedHost& h) { write_file(h.path("TORVIN/Q2XYZ.flt"), "-----\nfo\x1bo\r\n"); },
       "warning TORVIN/Q2XYZ.flt: Q2XYZ's saved filter raises the filter error \"Invalid command: fo.o\": every "
       "listing Q2XYZ asks for gets this error instead; fix: Q2XYZ sends a new filter with SAVE (or DELETE), or rm "
       "bbs/TORVIN/Q2XYZ.flt",
       0},
      {"a saved filter that the account cannot read",
       [](const CheckedHost& h) { h.root_owned("TORVIN/Q1ABC.flt", 0600); },
       "FAIL    TORVIN/Q1ABC.flt: the account nobody cannot read bbs/TORVIN/Q1ABC.flt (owner root, group root, mode "
       "0600); fix: chown nobody bbs/TORVIN/Q1ABC.flt",
       1},
      {"the new file of a save that was killed",
       [](const CheckedHost& h) { write_file(h.path("TORVIN/Q1ABC.flt.4242.new"), "-----\n"); },
       "warning TORVIN/Q1ABC.flt.4242.new: the new file of a save that never finished; torvin never reads it; fix: "
       "rm bbs/TORVIN/Q1ABC.flt.4242.new",
       0},
      {"root, where only its override passes",
       [](const CheckedHost& h) { ::chmod(h.path("TORVIN/torvin.dat").c_str(), 0444); },
       "warning TORVIN/torvin.dat: 1 bookmark; only root's override lets root write bbs/TORVIN/torvin.dat (owner "
       "nobody, group %G, mode 0444); the BBS should not run as root",
       0, "root"},
  };
  return cases;
}

TEST(HostCheck, EachBrokenFolderNamesItsFault) {
  if (!is_root()) GTEST_SKIP() << "making files root's own needs root";
  for (const BrokenCase& c : broken_cases()) {
    SCOPED_TRACE(c.name);
    const CheckedHost h;
    c.damage(h);
    const ToolResult r = h.check(c.user);
    std::string want = c.line;
    replace_all(want, "%G", nobody_group());
    replace_all(want, "%T", h.top.dir());
    const std::vector<std::string> lines = lines_of(r.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << "want: " << want << "\ngot:\n" << r.out;
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST(HostCheck, RootIsToldToCheckForTheBbsAccount) {
  if (!is_root()) GTEST_SKIP() << "needs root";
  const CheckedHost h;
  const std::vector<std::string> lines = lines_of(h.check("root").out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "warning account root: root passes every mode, so this check cannot show what the BBS's own account may "
            "do, and files that torvin creates as root are root's; fix: run the BBS as its own account and check with "
            "--user ACCOUNT");
}

// Without --user the check judges for the account that runs it: run as
// nobody, it says what --user nobody says.
TEST(HostCheck, WithoutUserItJudgesForTheAccountThatRunsIt) {
  if (!is_root()) GTEST_SKIP() << "running as another account needs root";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  const CheckedHost h;
  h.root_owned("TORVIN/torvin.dat", 0644);
  const ToolResult as_root = h.check("nobody");
  const ToolResult as_nobody =
      run_program("/usr/bin/setpriv",
                  {"--reuid=nobody", "--regid=" + nobody_group(), "--clear-groups", TORVIN_HOST_BINARY, "check", "bbs"},
                  h.top.dir());
  EXPECT_EQ(as_nobody.out, as_root.out);
  EXPECT_EQ(as_nobody.err, "");
  EXPECT_EQ(as_nobody.status, 1);
}

TEST(HostCheck, AWrongCommandLineIsStatusTwo) {
  const TempDir top;
  const struct {
    Words args;
    const char* err;
  } cases[] = {
      {{"check"}, "torvin-host check: check takes one host folder (see torvin-host check --help)\n"},
      {{"check", "a", "b"}, "torvin-host check: check takes one host folder (see torvin-host check --help)\n"},
      {{"check", "bbs", "--user", "no-such-account"},
       "torvin-host check: no account named \"no-such-account\" (see torvin-host check --help)\n"},
      {{"check", "bbs", "--group", "x"}, nullptr},
  };
  for (const auto& c : cases) {
    const ToolResult r = run_host_tool(c.args, top.dir());
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_EQ(r.out, "");
    if (c.err != nullptr) {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

}  // namespace
}  // namespace torvin::test
