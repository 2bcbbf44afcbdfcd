// torvin-host check end to end: a good host folder, and one broken in each
// way the server cannot work with, judged for the BBS's own account. Each
// broken folder is then given to a run of torvin as that account, so that
// the check is held to the server: wherever such a run fails or hangs, the
// check FAILs; and where the check's fixes are commands, running them
// makes the folder pass.
//
// Owners are changed with chown, so most cases need root; they judge for
// the unprivileged account "nobody", which owns the good folder. The file
// system cases mount small file systems of their own, which needs root too.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "common/append_mark.h"
#include "e2e_expect.h"
#include "support/case_name.h"
#include "support/lines.h"
#include "support/skip.h"
#include "tool.h"

namespace torvin::test {
namespace {

using Words = std::vector<std::string>;
using std::chrono::milliseconds;

// The effective uid is what the kernel checks when a test calls chown or mount, so it decides
// which tests can run.
bool is_root() { return ::geteuid() == 0; }

// An account without a passwd entry, as can happen in a container, is given by its number, so the
// result is not empty. The name is copied out at once, because getpwuid hands back storage that a
// later lookup may overwrite.
std::string name_of_user(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  return pw != nullptr ? pw->pw_name : std::to_string(uid);
}

// The login group of nobody, as the check names it.
std::string nobody_group() {
  // The group's name differs between systems ("nogroup" on some, "nobody" on others), so the
  // expected lines carry %G and get the name from here. Without such an account or group the
  // result is "?".
  const passwd* pw = ::getpwnam("nobody");
  const group* gr = pw != nullptr ? ::getgrgid(pw->pw_gid) : nullptr;
  return gr != nullptr ? gr->gr_name : "?";
}

// The search goes on behind the text just put in, so `to` may contain `from` without the loop
// running forever: with "a" to "aa", "a" becomes "aa" and the scan ends. `from` must not be empty,
// since an empty text is found at every position and the loop would not end.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The check's output with the one figure that changes from machine to
// machine, the free space of a file system, replaced by "*".
std::string steady(const std::string& out) {
  // The figure is taken together with " free for ", so other sizes in a line stay and are still
  // compared: " 3.9 MiB free for nobody" becomes " * free for nobody", while "less than 1.0 MiB ("
  // is left as it is.
  static const std::regex kFree(" [0-9.]+ ([KMGTPE]iB|bytes?) free for ");
  return std::regex_replace(out, kFree, " * free for ");
}

// Mounts a tmpfs of `size` on `dir`; unmounts it at the end.
class Tmpfs {
 public:
  // `size` is pasted into the mount options, so it may bring further options along:
  // "4m,nr_inodes=64" gives "size=4m,nr_inodes=64,mode=0755". The mount point must exist already.
  // A mount that fails is reported as a test failure, but the constructor still returns, and the
  // object then has nothing to unmount.
  Tmpfs(const std::string& dir, const std::string& size) : dir_(dir) {
    const std::string options = "size=" + size + ",mode=0755";
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) ADD_FAILURE() << "mount tmpfs on " << dir << ": " << std::strerror(errno);
  }
  // MNT_DETACH takes the mount out of the tree even while a process still has it open, such as a
  // run that hung, so the folder below can be removed afterwards.
  ~Tmpfs() {
    if (mounted_) (void)::umount2(dir_.c_str(), MNT_DETACH);
  }
  // One object stands for one mount; a copy would unmount `dir_` a second time, and so might take
  // away whatever is mounted there by then.
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;
  // Remounting keeps what the file system holds, so a test fills the folder first and then makes
  // it read-only. It is const because it changes the mount and not the object.
  void read_only() const {
    if (::mount("tmpfs", dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      ADD_FAILURE() << "remount read-only: " << std::strerror(errno);
  }

 private:
  // Kept as the mount's handle: both the remount and the unmount find the file system by this
  // path, so the folder must not be renamed while the object lives.
  std::string dir_;
  bool mounted_ = false;
};

// A good host folder "bbs" in a temporary folder, as the BBS's account
// keeps it: made by init, two messages, and one listing that saved a
// filter for Q1ABC (so the import file, torvin.lck, torvin.dat and
// Q1ABC.flt are there). As root, all of it then belongs to nobody.
struct CheckedHost {
  TempFolder top;
  // Built from `top`, so it must be declared after it: members are initialised in the order of
  // their declaration.
  std::string dir = top.path("bbs");
  // Without root the folder stays with the user who runs the test, and the check is asked about
  // that user. This lets the tests that change no owners run without root.
  std::string account = is_root() ? "nobody" : name_of_user(::geteuid());

  // Null when the host folder is a plain folder inside `top`; the file system tests use the other
  // constructor and pass *tmpfs to their damage.
  std::unique_ptr<Tmpfs> tmpfs;  // unmounted before the folder is removed

  CheckedHost() { set_up(); }
  // The same, in a tmpfs of `tmpfs_size` mounted as the host folder.
  explicit CheckedHost(const std::string& tmpfs_size) {
    // The folder is needed as the mount point, and the mount has to come before set_up(): files
    // made earlier would be hidden below the tmpfs instead of lying on it.
    std::filesystem::create_directory(dir);
    tmpfs = std::make_unique<Tmpfs>(dir, tmpfs_size);
    set_up();
  }

  // Both "." and "" name the host folder itself, which is how root_owned(".", 0755) and
  // nobodys("") reach it.
  std::string path(const std::string& rel) const { return dir + "/" + rel; }
  // The tool is run in the folder above and given the relative name "bbs", so its lines and fixes
  // say "bbs/..." and can be compared as fixed texts. The fixes must for the same reason be run
  // from that folder.
  ProcessResult check(const std::string& user) const {
    return run_host_tool({"check", "bbs", "--user", user}, top.dir());
  }
  // Makes `rel` root's with `mode`.
  void root_owned(const std::string& rel, mode_t mode) const {
    // The mode is set with chmod after the file exists, so it is exactly the one asked for,
    // whatever the umask was. The owner and the "group root, mode ..." in the expected lines
    // depend on both calls.
    if (::chown(path(rel).c_str(), 0, 0) != 0 || ::chmod(path(rel).c_str(), mode) != 0) ADD_FAILURE() << rel;
  }
  // Makes `rel` nobody's (a link itself, not what it names).
  void nobodys(const std::string& rel) const {
    // lchown matters for the rows that link to /etc/passwd: chown would follow the link and give
    // the system's own file to nobody. It also works on links whose target is missing, where chown
    // would fail.
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || ::lchown(path(rel).c_str(), nobody->pw_uid, nobody->pw_gid) != 0) ADD_FAILURE() << rel;
  }
  // Puts a file of nobody's with `bytes` at `rel`.
  void nobodys_file(const std::string& rel, const std::string& bytes) const {
    // The test process writes the file as root, so the change of owner has to come after the
    // write.
    write_file(path(rel), bytes);
    nobodys(rel);
  }
  // Puts a FIFO, a folder or a symbolic link to `target` in place of `rel`.
  void fifo(const std::string& rel) const {
    std::filesystem::remove_all(path(rel));
    // mkfifo fails when the name is taken, hence the removal before it. The umask may narrow 0666,
    // for example to 0644, but the owner, nobody, keeps read and write with the usual umasks, so a
    // row tests the kind of file and not its mode.
    if (::mkfifo(path(rel).c_str(), 0666) != 0) ADD_FAILURE() << rel;
    nobodys(rel);
  }
  void folder(const std::string& rel) const {
    // Whatever stood there goes first, with its contents: create_directory does not turn a file
    // into a folder, and a folder that was there already would keep its files.
    std::filesystem::remove_all(path(rel));
    std::filesystem::create_directory(path(rel));
    nobodys(rel);
  }
  void link(const std::string& rel, const std::string& target) const {
    // remove_all on a symbolic link removes the link and not its target, so a link can be replaced
    // too. A relative `target` is resolved from the folder that holds the link: for
    // TORVIN/torvin.dat, "gone.dat" means TORVIN/gone.dat.
    std::filesystem::remove_all(path(rel));
    std::filesystem::create_symlink(target, path(rel));
    nobodys(rel);
  }
  // The bytes go on as they are, with no line end or padding, which is how rows make partial
  // records: dirmes.sys has 3 records of 194 bytes, 582 in all, and 10 more bytes make 592, which
  // leaves 10 after the last whole record.
  void append(const std::string& rel, const std::string& bytes) const { append_file(path(rel), bytes); }
  // What a run killed half way through its answer leaves: a half answer at
  // the end of the import file and its mark, whose bound lies `room` bytes
  // past it.
  void killed_half_way(int64_t room) const {
    // This text is 58 bytes long (2 + 26 + 13 + 17 by its four lines) and stops in the middle of a
    // listing line. Rows expect "its 58 bytes" in the check's output, so a change here changes
    // those lines too.
    const std::string half = "#\nSP Q1ABC @ Q9BBS < TORVIN\nTorVin reply\n     2 B     0 AL";
    AppendMark mark;
    // The size has to be read before the append: it is the place where the killed run's bytes
    // begin, and so where a later run would cut the file.
    mark.start = static_cast<int64_t>(read_file(path("import.txt")).size());
    append("import.txt", half);
    // Zeroed, so that a failed stat leaves inode 0 in the mark instead of a random value; the
    // failure itself is reported on the next line. The inode ties the mark to this very file.
    struct stat st {};
    if (::stat(path("import.txt").c_str(), &st) != 0) ADD_FAILURE() << "no import file";
    mark.inode = st.st_ino;
    mark.head = half;
    // With a file of N bytes before the append, `room` 4096 gives a bound of N + 58 + 4096, and
    // `room` 0 puts it exactly at the end of the half answer. Rows use the difference to place
    // another program's bytes before or after the bound.
    mark.bound = mark.start + static_cast<int64_t>(half.size()) + room;
    nobodys_file(".import.txt.torvin", mark.text());
  }

  // Runs torvin on a request from Q1ABC with `title` as the BBS does it,
  // run by `user`: from the folder above, into the host folder, then the
  // one argument. A run that has not ended after a few seconds hangs.
  ProcessResult run_torvin(const std::string& user, const std::string& title) const {
    // The request is written anew for this run, by the test process. For a run as the account it
    // is then handed to nobody, so that its owner is not one more reason for the run to fail.
    write_file(path("request.txt"), "SP TORVIN < Q1ABC\n" + title + "\n");
    if (user != "root") nobodys("request.txt");
    return run_on_the_request(user);
  }
  // The same on the request file that is there.
  ProcessResult run_on_the_request(const std::string& user) const {
    // Needs request.txt in the host folder already. The file system tests call this directly,
    // because they must write the request before the file system is full or read-only.
    Command run;
    run.program = "/bin/sh";
    // In the script "$0" is "sh", "$1" the host folder and "$2" the program, so paths reach the
    // shell as arguments and need no quoting. If cd fails, torvin is not started and the status is
    // not 0. With exec, torvin takes the shell's place, so the status is its own.
    run.args = {"-c", "cd \"$1\" && exec \"$2\" request.txt", "sh", "bbs", account_program(TORVIN_BINARY)};
    if (user != "root") {
      // The shell becomes an argument of setpriv, so it has to be inserted before run.program is
      // overwritten below; the result is setpriv --reuid=... --regid=... --clear-groups /bin/sh -c
      // .... The cd then already happens as the account. Clearing the groups matters, as root's
      // supplementary groups could otherwise open files that the account may not.
      run.args.insert(run.args.begin(),
                      {"--reuid=" + user, "--regid=" + nobody_group(), "--clear-groups", run.program});
      run.program = "/usr/bin/setpriv";
    }
    // The script's cd uses the relative name "bbs", so it depends on this folder. It also means
    // that a folder above which the account cannot search stops the run at the cd.
    run.cwd = top.dir();
    // Opening a FIFO blocks until the other end is opened, and in these folders nobody does that,
    // so without a limit such a row would never end. A run that is cut off counts as not answered.
    run.time_limit = milliseconds(3000);
    return run_process(run);
  }

 private:
  void set_up() {
    // The order counts: init makes the folder that the posts need, and the posts get the numbers 1
    // and 2, on which the expected "2 messages, numbers 1 to 2" and the record offsets in the rows
    // rely.
    for (const Words& args : {Words{"init", "bbs", "--bbs", "Q9BBS"},
                              Words{"post", "bbs", "--to", "ALL", "--from", "Q6MNO", "--title", "DX news"},
                              Words{"post", "bbs", "--to", "SALE", "--from", "Q2XYZ", "--title", "Rig for sale"}}) {
      const ProcessResult r = run_host_tool(args, top.dir());
      if (r.status != 0) ADD_FAILURE() << r.err;
    }
    // The body "-" takes the text from standard input: a filter that leaves out bulletins to SALE,
    // with "save" to keep it. This comes last so that the run finds both messages. Its filter and
    // bookmark are what the check counts as "1 saved filter" and "1 bookmark".
    const ProcessResult sent = run_host_tool({"send", "bbs", "--from", "Q1ABC", "--title", "0", "--body", "-"},
                                             top.dir(), "-----\n- > SALE\nsave\n-----\n");
    if (sent.status != 0) ADD_FAILURE() << sent.err;
    // The folder above stays root's, so it needs search permission for others, or the account
    // could not reach "bbs" at all. A row that wants exactly this fault sets the mode to 0700
    // again.
    if (is_root()) {
      ::chmod(top.dir().c_str(), 0755);
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr) ADD_FAILURE() << "no account nobody";
      // The recursive iterator gives what lies inside `dir` but not `dir` itself, so that is put
      // in by hand. Without it the account could not create or remove files in its own host
      // folder.
      std::vector<std::string> paths{dir};
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) paths.push_back(entry.path());
      for (const std::string& p : paths)
        if (nobody != nullptr && ::chown(p.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) ADD_FAILURE() << p;
    }
  }
};

// A run that gave its answer: it ended in time with exit status 0 and no
// error line.
bool answered(const ProcessResult& run) { return !run.timed_out && run.status == 0 && run.err.empty(); }

// The whole output for an undamaged folder: %A stands for the account and "*" for the free space
// that steady() blanks out. The last line counts the lines above it, 11 here, so a check that is
// added or dropped changes the total as well as its own line.
const char kGoodCheck[] =
    "checking the host folder bbs for the account %A\n"
    "ok      init.srv: data line 5 names the folder of dirmes.sys \"./\", data line 14 the import file "
    "\"import.txt\"\n"
    "ok      dirmes.sys: 2 messages, numbers 1 to 2\n"
    "ok      import.txt: readable and writable\n"
    "ok      .import.txt.torvin: empty: no run was killed while appending\n"
    "ok      TORVIN: searchable and writable\n"
    "ok      TORVIN/torvin.lck: readable\n"
    "ok      TORVIN/torvin.dat: 1 bookmark\n"

    "ok      TORVIN/torvin.hlp: readable\n"
    "ok      TORVIN/torvin.log: none: torvin keeps no run log (torvin-host init --log makes one)\n"
    "ok      TORVIN/*.flt: 1 saved filter, each loads without a filter error\n"
    "ok      file system of import.txt and TORVIN: writable, * free for %A\n"
    "11 ok, 0 warnings, 0 FAIL\n";

// Compares the whole output and not single lines, so an extra, missing or moved line shows here.
// It needs no root: the expected text takes whatever account owns the folder.
TEST(HostCheck, AGoodFolderPassesEveryCheck) {
  const CheckedHost h;
  const ProcessResult r = h.check(h.account);
  std::string want = kGoodCheck;
  replace_all(want, "%A", h.account);
  EXPECT_EQ(steady(r.out), want);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Data line 14 naming the work folder: one line for that folder, with both
// findings, and one for its file system, named once.
TEST(HostCheck, GivesOneLinePerFolderWhenTwoNamesAreOne) {
  const CheckedHost h;
  std::string init = read_file(h.path("init.srv"));
  // "./TORVIN" is two characters shorter than "import.txt", so two more spaces follow it and the
  // rest of the line keeps its columns. The leading "./" makes the two names differ as texts
  // though they mean one folder, so comparing names alone would not be enough to pass.
  replace_all(init, "import.txt          14", "./TORVIN            14");
  write_file(h.path("init.srv"), init);
  const ProcessResult r = h.check(h.account);
  std::vector<std::string> lines;
  // The space before "TORVIN:" and the colon after it pick the folder's own line and leave out
  // those of its files, such as "TORVIN/torvin.dat:". A second line for the folder or its file
  // system would land in `lines` and break the comparison.
  for (const std::string& line : split_lines(steady(r.out)))
    if (line.find(" TORVIN:") != std::string::npos || line.find("file system") != std::string::npos)
      lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "FAIL    TORVIN: a folder, not a plain file: no run can lock it or take a killed run's bytes "
                       "back from it, and a run may hang on it; fix: data line 14 of init.srv must name a plain "
                       "file, which the BBS imports; also searchable and writable",
                       "ok      file system of TORVIN: writable, * free for " + h.account}))
      << r.out;
  // One FAIL line is enough for status 1, even though the same line also reports that the folder
  // is searchable and writable.
  EXPECT_EQ(r.status, 1);
}

// What a run as the account does in a broken folder.
enum class Run {
  // As answered() judges it: ended within the time limit, with status 0 and nothing on standard
  // error.
  answers,
  fails,  // fails or hangs
};

// One way of breaking the good folder, and the lines that name it. In the
// lines, %G stands for nobody's group and %T for the temporary folder.
// `fixed` says that each FAIL line's fix is a command, and that running
// them all makes the check pass.
struct BrokenCase : NamedRow {
  // Runs on a finished good folder, before the check, and changes it in place. It gets a const
  // host because it alters files and not the object's members.
  std::function<void(const CheckedHost&)> damage;
  // Each must appear as a whole line of the output, in whatever order; other lines are not looked
  // at. A row therefore names what its damage causes and need not repeat the untouched checks.
  std::vector<std::string> lines;
  // The check's exit status: 1 as soon as there is a FAIL line, 0 when there are at most warnings.
  int status;
  // The rule between this and `status` goes one way: a run that does not answer calls for status
  // 1, but status 1 can go with a run that answers. dirmes_sys_whose_numbers_fall is such a row:
  // the listing comes out, but may stop too early.
  Run run;
  // To be set only where the text after "; fix: " can be given to a shell as it stands. Fixes in
  // words, such as "move it away", leave it false.
  bool fixed = false;
  // It decides which files the run opens: "1" asks for a listing and goes through the bookmark
  // store and the saved filter, while "HELP" goes to the help text, so faults in torvin.hlp show
  // only with that title.
  const char* title = "1";  // of the request that the run answers
  // Used both for --user of the check and for the account of the run, so that the two are judged
  // for the same one. The rows about root's override set it to "root".
  const char* user = "nobody";
};

const std::vector<BrokenCase>& broken_cases() {
  static const std::vector<BrokenCase> cases = {
      {"init_srv_without_a_14th_data_line",
       [](const CheckedHost& h) { write_file(h.path("init.srv"), "# five lines\nQ9BBS\nQ9BBS\nWW\n./users/\n./\n"); },
       {"FAIL    init.srv: no import file on data line 14: torvin fails with \"Error reading init.srv: no import file "
        "on data line 14\"; fix: name the import file on data line 14 (a line that starts with \"#\" is a comment "
        "and not counted)"},
       1,
       Run::fails},
      {"init_srv_that_the_account_cannot_read",
       [](const CheckedHost& h) { h.root_owned("init.srv", 0600); },
       {"FAIL    init.srv: the account nobody cannot read bbs/init.srv (owner root, group root, mode 0600); fix: "
        "chown nobody bbs/init.srv"},
       1,
       Run::fails,
       true},
      {"a_folder_on_the_way_that_the_account_cannot_search",
       [](const CheckedHost& h) { ::chmod(h.top.dir().c_str(), 0700); },
       {"FAIL    init.srv: the account nobody cannot search the folder %T (owner root, group root, mode 0700); fix: "
        "chmod o+x %T"},
       1,
       Run::fails,
       true},
      {"dirmes_sys_missing",
       [](const CheckedHost& h) { std::filesystem::remove(h.path("dirmes.sys")); },
       {"FAIL    dirmes.sys: missing: torvin fails on every listing; fix: data line 5 of init.srv must name the "
        "folder of dirmes.sys, ending in \"/\""},
       1,
       Run::fails},
      {"dirmes_sys_that_the_account_cannot_read",
       [](const CheckedHost& h) { h.root_owned("dirmes.sys", 0600); },
       {"FAIL    dirmes.sys: the account nobody cannot read bbs/dirmes.sys (owner root, group root, mode 0600); "
        "fix: chown nobody bbs/dirmes.sys"},
       1,
       Run::fails,
       true},
      {"dirmes_sys_with_a_partial_last_record",
       [](const CheckedHost& h) { h.append("dirmes.sys", "0123456789"); },
       {"warning dirmes.sys: 2 messages, numbers 1 to 2, then 10 bytes of a partial record, which torvin skips "
        "(the host may be appending it)"},
       0,
       Run::answers},
      {"dirmes_sys_whose_numbers_fall",
       [](const CheckedHost& h) { h.append("dirmes.sys", read_file(h.path("dirmes.sys")).substr(194, 194)); },
       {"FAIL    dirmes.sys: message 1 (record 3) comes after message 2: a listing stops at the first number below "
        "its start; fix: the records must stand in the order of their numbers"},
       1,
       Run::answers},
      {"dirmes_sys_with_two_records_of_one_number",
       [](const CheckedHost& h) { h.append("dirmes.sys", read_file(h.path("dirmes.sys")).substr(388, 194)); },
       {"warning dirmes.sys: 3 messages, numbers 1 to 2, but message 2 (record 3) has the number of the record "
        "before it: a listing shows both, and a user's bookmark cannot tell them apart; fix: the BBS must give every "
        "message a number of its own"},
       0,
       Run::answers},
      {"dirmes_sys_as_init_makes_it",
       [](const CheckedHost& h) { write_file(h.path("dirmes.sys"), std::string(194, '\0')); },
       {"ok      dirmes.sys: no messages"},
       0,
       Run::answers},
      {"dirmes_sys_without_its_header_record",
       [](const CheckedHost& h) { write_file(h.path("dirmes.sys"), ""); },
       {"ok      dirmes.sys: no header record, so no messages"},
       0,
       Run::answers},
      {"dirmes_sys_a_folder",
       [](const CheckedHost& h) { h.folder("dirmes.sys"); },
       {"FAIL    dirmes.sys: a folder, not a plain file: every listing hangs or fails on it; fix: data line 5 of "
        "init.srv must name the folder of the BBS's dirmes.sys"},
       1,
       Run::fails},
      {"init_srv_a_fifo",
       [](const CheckedHost& h) { h.fifo("init.srv"); },
       {"FAIL    init.srv: a FIFO, not a plain file: every run hangs or fails on it; fix: put the BBS's init.srv in "
        "its place"},
       1,
       Run::fails},
      {"an_import_file_that_the_account_cannot_write",
       [](const CheckedHost& h) { h.root_owned("import.txt", 0644); },
       {"FAIL    import.txt: the account nobody cannot write bbs/import.txt (owner root, group root, mode 0644); fix: "
        "chown nobody bbs/import.txt"},
       1,
       Run::fails,
       true},
      // A killed run's bytes are taken back by reading them.
      {"an_import_file_that_the_account_can_only_write",
       [](const CheckedHost& h) { ::chmod(h.path("import.txt").c_str(), 0200); },
       {"FAIL    import.txt: the account nobody cannot read bbs/import.txt (owner nobody, group %G, mode 0200); fix: "
        "chmod u+r bbs/import.txt"},
       1,
       Run::fails,
       true},
      {"an_import_file_of_root_that_nobody_may_write",
       [](const CheckedHost& h) { h.root_owned("import.txt", 0444); },
       {"FAIL    import.txt: the account nobody cannot write bbs/import.txt (owner root, group root, mode 0444); fix: "
        "chown nobody bbs/import.txt && chmod u+w bbs/import.txt"},
       1,
       Run::fails,
       true},
      {"no_import_file_in_a_folder_that_the_account_cannot_write",
       [](const CheckedHost& h) {
         // Creating a file takes write permission on its folder, so both steps are needed: with
         // the import file still there the account could go on using it, and with its own folder
         // it could make a new one.
         std::filesystem::remove(h.path("import.txt"));
         // Mode 0755 still lets the account enter and read the folder, so the missing write
         // permission is the one fault. The files inside stay nobody's, and giving back the folder
         // alone is the whole fix.
         h.root_owned(".", 0755);
       },
       {"FAIL    import.txt: missing, and torvin must create it, but the account nobody cannot write bbs (owner root, "
        "group root, mode 0755); fix: chown nobody bbs"},
       1,
       Run::fails,
       true},
      {"an_import_file_that_is_a_fifo",
       [](const CheckedHost& h) { h.fifo("import.txt"); },
       {"FAIL    import.txt: a FIFO, not a plain file: no run can lock it or take a killed run's bytes back from it, "
        "and a run may hang on it; fix: data line 14 of init.srv must name a plain file, which the BBS imports"},
       1,
       Run::fails},
      {"an_import_file_that_is_a_folder",
       [](const CheckedHost& h) { h.folder("import.txt"); },
       {"FAIL    import.txt: a folder, not a plain file: no run can lock it or take a killed run's bytes back from "
        "it, and a run may hang on it; fix: data line 14 of init.srv must name a plain file, which the BBS imports"},
       1,
       Run::fails},
      {"an_import_file_through_a_link",
       [](const CheckedHost& h) {
         // The file is moved and not copied, so it keeps its owner, mode and contents, and the
         // link leads to a file that the account can read and write.
         std::filesystem::rename(h.path("import.txt"), h.path("real-import.txt"));
         h.link("import.txt", "real-import.txt");
       },
       {"ok      import.txt: readable and writable"},
       0,
       Run::answers},
      {"a_link_to_an_import_file_that_is_missing",
       [](const CheckedHost& h) {
         // The target's folder, bbs/out, does not exist. torvin may create a missing import file
         // but not the folder for it, so this fails where a link to a missing file in an existing
         // folder passes.
         std::filesystem::remove(h.path("import.txt"));
         h.link("import.txt", "out/import.txt");
       },
       {"FAIL    import.txt: missing, and so is its folder bbs/out (No such file or directory (errno 2))"},
       1,
       Run::fails},
      {"a_link_to_an_import_file_that_torvin_creates",
       [](const CheckedHost& h) {
         // The target would lie in the host folder, which is there and belongs to the account, so
         // the file can be created through the link. Only the target's folder sets this row apart
         // from the one with "out/import.txt".
         std::filesystem::remove(h.path("import.txt"));
         h.link("import.txt", "spool.txt");
       },
       {"ok      import.txt: a symbolic link to spool.txt, which is missing; torvin creates it there"},
       0,
       Run::answers},
      {"no_work_folder_yet",
       [](const CheckedHost& h) { std::filesystem::remove_all(h.path("TORVIN")); },
       {"ok      TORVIN: missing; torvin creates it on its first run"},
       0,
       Run::answers},
      {"no_work_folder_in_a_folder_that_the_account_cannot_write",
       [](const CheckedHost& h) {
         // A missing work folder alone is fine, as no_work_folder_yet shows. It becomes a fault
         // when the account may not write the folder it has to be made in.
         std::filesystem::remove_all(h.path("TORVIN"));
         h.root_owned(".", 0755);
       },
       {"FAIL    TORVIN: missing, and torvin must create it, but the account nobody cannot write bbs (owner root, "
        "group root, mode 0755); fix: chown nobody bbs"},
       1,
       Run::fails,
       true},
      {"a_work_folder_made_by_root",
       [](const CheckedHost& h) { h.root_owned("TORVIN", 0755); },
       {"FAIL    TORVIN: the account nobody cannot write bbs/TORVIN (owner root, group root, mode 0755); fix: chown "
        "nobody bbs/TORVIN"},
       1,
       Run::fails,
       true},
      // The work folder's one line has the one fix; its files are judged
      // each on its own, not again through the folder.
      {"a_work_folder_of_root_that_only_root_may_enter",
       [](const CheckedHost& h) { h.root_owned("TORVIN", 0700); },
       {"FAIL    TORVIN: the account nobody cannot write and search bbs/TORVIN (owner root, group root, mode 0700); "
        "fix: chown nobody bbs/TORVIN",
        "ok      TORVIN/torvin.lck: readable", "ok      TORVIN/torvin.dat: 1 bookmark",
        "ok      TORVIN/torvin.hlp: readable"},
       1,
       Run::fails,
       true},
      {"a_work_folder_that_is_a_plain_file",
       [](const CheckedHost& h) {
         // The folder has to go before a plain file can take its name, since a folder cannot be
         // opened for writing.
         std::filesystem::remove_all(h.path("TORVIN"));
         h.nobodys_file("TORVIN", "");
       },
       {"FAIL    TORVIN: a plain file, not a folder; fix: move it away, torvin then makes the folder"},
       1,
       Run::fails},
      {"a_work_folder_that_links_to_nothing",
       [](const CheckedHost& h) { h.link("TORVIN", "gone"); },
       {"FAIL    TORVIN: a symbolic link to gone, which is missing, not a folder; fix: move it away, torvin then "
        "makes the folder"},
       1,
       Run::fails},
      {"a_lock_file_of_root_that_the_account_can_read",
       [](const CheckedHost& h) { h.root_owned("TORVIN/torvin.lck", 0644); },
       {"ok      TORVIN/torvin.lck: readable"},
       0,
       Run::answers},
      {"a_lock_file_that_the_account_cannot_read",
       [](const CheckedHost& h) { h.root_owned("TORVIN/torvin.lck", 0600); },
       {"FAIL    TORVIN/torvin.lck: the account nobody cannot read bbs/TORVIN/torvin.lck (owner root, group root, "
        "mode 0600); fix: chown nobody bbs/TORVIN/torvin.lck"},
       1,
       Run::fails,
       true},
      {"a_lock_that_is_a_fifo",
       [](const CheckedHost& h) { h.fifo("TORVIN/torvin.lck"); },
       {"FAIL    TORVIN/torvin.lck: a FIFO, not a plain file: every run hangs or fails on it; fix: move "
        "bbs/TORVIN/torvin.lck away; torvin creates it"},
       1,
       Run::fails},
      {"a_lock_that_is_a_folder",
       [](const CheckedHost& h) { h.folder("TORVIN/torvin.lck"); },
       {"FAIL    TORVIN/torvin.lck: a folder, not a plain file: every run hangs or fails on it; fix: move "
        "bbs/TORVIN/torvin.lck away; torvin creates it"},
       1,
       Run::fails},
      {"a_bookmark_store_of_root",
       [](const CheckedHost& h) { h.root_owned("TORVIN/torvin.dat", 0644); },
       {"FAIL    TORVIN/torvin.dat: 1 bookmark; the account nobody cannot write bbs/TORVIN/torvin.dat (owner root, "
        "group root, mode 0644); fix: chown nobody bbs/TORVIN/torvin.dat"},
       1,
       Run::fails,
       true},
      {"a_bookmark_store_with_a_partial_record",
       [](const CheckedHost& h) { h.append("TORVIN/torvin.dat", "Q1A"); },
       {"warning TORVIN/torvin.dat: 1 bookmark, then 3 bytes of a partial record, which torvin never reads and "
        "replaces with its next new bookmark"},
       0,
       Run::answers},
      {"a_bookmark_store_that_is_a_fifo",
       [](const CheckedHost& h) { h.fifo("TORVIN/torvin.dat"); },
       {"FAIL    TORVIN/torvin.dat: a FIFO, not a plain file: every run for a numbered title hangs or fails on it; "
        "fix: move bbs/TORVIN/torvin.dat away; torvin creates it"},
       1,
       Run::fails},
      {"a_bookmark_store_that_is_a_folder",
       [](const CheckedHost& h) { h.folder("TORVIN/torvin.dat"); },
       {"FAIL    TORVIN/torvin.dat: a folder, not a plain file: every run for a numbered title hangs or fails on "
        "it; fix: move bbs/TORVIN/torvin.dat away; torvin creates it"},
       1,
       Run::fails},
      {"a_bookmark_store_that_links_to_nothing",
       [](const CheckedHost& h) { h.link("TORVIN/torvin.dat", "gone.dat"); },
       {"ok      TORVIN/torvin.dat: a symbolic link to gone.dat, which is missing; torvin creates it there"},
       0,
       Run::answers},
      {"a_text_that_is_no_mark",
       [](const CheckedHost& h) { h.nobodys_file(".import.txt.torvin", "mark"); },
       {"warning .import.txt.torvin: as of now, a mark left by a run that was killed while appending; it is no mark "
        "the server can read, and the next run empties it"},
       0,
       Run::answers},
      {"the_mark_of_a_run_killed_half_way",
       [](const CheckedHost& h) { h.killed_half_way(4096); },
       {"warning .import.txt.torvin: as of now, a mark left by a run that was killed while appending; the next run "
        "takes back its 58 bytes at the end of import.txt before its own answer"},
       0,
       Run::answers},
      {"the_mark_of_a_run_killed_half_way_before_another_programs_message",
       [](const CheckedHost& h) {
         // The other program's 17 bytes end 75 bytes after the mark's start, far below the bound
         // at 58 + 4096 = 4154. The bound therefore does not show that somebody else wrote; what
         // does is that the file ends in a whole message at a place the mark does not name.
         h.killed_half_way(4096);
         h.append("import.txt", "SP Q3OTH\nQSL\n/EX\n");
       },
       {"warning .import.txt.torvin: as of now, a mark left by a run that was killed while appending; its bytes stay "
        "in import.txt: the file ends in a whole message where the mark names no end (another program's, or one of "
        "the dead run's that the user may get twice)"},
       0,
       Run::answers},
      {"the_mark_of_a_run_killed_half_way_before_another_programs_bytes",
       [](const CheckedHost& h) {
         // With no room the bound is the end of the half answer, 58 bytes after the start. The
         // other program's 15 bytes end at 73, beyond anything the dead run could have written, so
         // they show as another's even though its message is unfinished.
         h.killed_half_way(0);
         h.append("import.txt", "SP Q3OTH\nQSL li");
       },
       {"warning .import.txt.torvin: as of now, a mark left by a run that was killed while appending; its bytes stay "
        "in import.txt: another program appended after them, and what it left of its answer stands in front of "
        "that program's bytes"},
       0,
       Run::answers},
      {"the_empty_mark_that_runs_leave",
       [](const CheckedHost& h) { h.nobodys_file(".import.txt.torvin", ""); },
       {"ok      .import.txt.torvin: empty: no run was killed while appending"},
       0,
       Run::answers},
      // What a trial run as root leaves: the next run as the account
      // removes it and makes the mark anew in the account's folder.
      {"an_empty_mark_of_root",
       [](const CheckedHost& h) {
         // The file is put in place first and then given to root: nobodys_file() ends by making it
         // nobody's, so the other order would undo the damage.
         h.nobodys_file(".import.txt.torvin", "");
         h.root_owned(".import.txt.torvin", 0644);
       },
       {"warning .import.txt.torvin: empty: no run was killed while appending; the next run removes it and makes the "
        "mark anew, since the account may write its folder: the account nobody cannot write bbs/.import.txt.torvin "
        "(owner root, group root, mode 0644); fix: chown nobody bbs/.import.txt.torvin"},
       0,
       Run::answers},
      {"the_mark_of_a_killed_run_that_the_account_cannot_read",
       [](const CheckedHost& h) {
         // The killed run's 58 bytes really are in the import file here, but with mode 0600 the
         // account cannot read the mark that says where they begin. The run can still replace the
         // mark, so it answers and the status stays 0.
         h.killed_half_way(4096);
         h.root_owned(".import.txt.torvin", 0600);
       },
       {"warning .import.txt.torvin: as of now, a mark left by a run that was killed while appending; the account "
        "cannot read it, so the next run takes nothing back and the killed run's bytes stay; the next run removes it "
        "and makes the mark anew, since the account may write its folder: the account nobody cannot read and write "
        "bbs/.import.txt.torvin (owner root, group root, mode 0600); fix: chown nobody bbs/.import.txt.torvin"},
       0,
       Run::answers},
      // Root's mark in a folder the account may not write: the account can
      // neither use it nor make it anew.
      {"a_mark_of_root_in_a_folder_of_root",
       [](const CheckedHost& h) {
         // The same mark as in an_empty_mark_of_root, and the folder makes the difference:
         // removing a file takes write permission on its folder, not on the file. With the folder
         // root's too, the account can no longer replace the mark, and the warning becomes a FAIL.
         h.nobodys_file(".import.txt.torvin", "");
         h.root_owned(".import.txt.torvin", 0644);
         h.root_owned(".", 0755);
       },
       {"FAIL    .import.txt.torvin: empty: no run was killed while appending; every run fails on it: the account "
        "nobody cannot write bbs/.import.txt.torvin (owner root, group root, mode 0644); fix: chown nobody "
        "bbs/.import.txt.torvin"},
       1,
       Run::fails,
       true},
      {"a_link_in_place_of_the_mark",
       [](const CheckedHost& h) { h.link(".import.txt.torvin", "/etc/passwd"); },
       {"warning .import.txt.torvin: a symbolic link to /etc/passwd where torvin keeps the import file's mark; torvin "
        "never follows or reads it, and the next run removes it and makes the mark anew; fix: rm "
        "bbs/.import.txt.torvin"},
       0,
       Run::answers},
      // Neither used nor made anew: the account cannot write the folder.
      {"a_link_in_place_of_the_mark_in_a_folder_of_root",
       [](const CheckedHost& h) {
         // A link in this place is harmless as long as it can be removed, and removing it takes
         // write permission on the folder. So the fix gives back the folder and does not touch the
         // link.
         h.link(".import.txt.torvin", "/etc/passwd");
         h.root_owned(".", 0755);
       },
       {"FAIL    .import.txt.torvin: a symbolic link to /etc/passwd where torvin keeps the import file's mark: every "
        "run fails on it, since the account nobody cannot write bbs (owner root, group root, mode 0755); fix: chown "
        "nobody bbs"},
       1,
       Run::fails,
       true},
      {"a_mark_that_is_a_fifo",
       [](const CheckedHost& h) { h.fifo(".import.txt.torvin"); },
       {"warning .import.txt.torvin: a FIFO where torvin keeps the import file's mark; torvin never follows or reads "
        "it, and the next run removes it and makes the mark anew; fix: rm bbs/.import.txt.torvin"},
       0,
       Run::answers},
      {"a_mark_that_is_a_device",
       [](const CheckedHost& h) {
         // mknod fails on a name that exists, so the old mark goes first. The device stays root's,
         // which does not hinder the account: it owns the folder and may remove the node whoever
         // owns that.
         std::filesystem::remove(h.path(".import.txt.torvin"));
         if (::mknod(h.path(".import.txt.torvin").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) ADD_FAILURE();
       },
       {"warning .import.txt.torvin: a character device where torvin keeps the import file's mark; torvin never "
        "follows or reads it, and the next run removes it and makes the mark anew; fix: rm bbs/.import.txt.torvin"},
       0,
       Run::answers},
      {"a_mark_that_is_a_folder",
       [](const CheckedHost& h) { h.folder(".import.txt.torvin"); },
       {"FAIL    .import.txt.torvin: a folder, not a plain file: every run fails on it; fix: rm -r "
        "bbs/.import.txt.torvin"},
       1,
       Run::fails,
       true},
      // Where an older version kept the mark: taken over once, and what
      // cannot be a mark there is left alone.
      {"the_mark_of_an_older_version",
       [](const CheckedHost& h) {
         // The mark is made at its present place and then moved, so nothing remains there and the
         // old place holds a true mark. Moving it leaves the import file alone, so the start,
         // inode and 58 bytes in it still fit.
         h.killed_half_way(4096);
         std::filesystem::rename(h.path(".import.txt.torvin"), h.path("TORVIN/torvin.jnl"));
       },
       {"warning TORVIN/torvin.jnl: as of now, a mark left by an older version's run that was killed while "
        "appending; the next run takes it over: the next run takes back its 58 bytes at the end of import.txt "
        "before its own answer"},
       0,
       Run::answers},
      {"the_empty_mark_of_an_older_version",
       [](const CheckedHost& h) { h.nobodys_file("TORVIN/torvin.jnl", ""); },
       {"ok      TORVIN/torvin.jnl: the empty mark of an older version; the next run removes it"},
       0,
       Run::answers},
      {"a_folder_where_an_older_version_kept_its_mark",
       [](const CheckedHost& h) { h.folder("TORVIN/torvin.jnl"); },
       {"warning TORVIN/torvin.jnl: a folder where an older version kept its mark; torvin leaves it alone; fix: rm -r "
        "bbs/TORVIN/torvin.jnl"},
       0,
       Run::answers},
      {"a_link_where_an_older_version_kept_its_mark",
       [](const CheckedHost& h) { h.link("TORVIN/torvin.jnl", "/etc/passwd"); },
       {"warning TORVIN/torvin.jnl: a symbolic link to /etc/passwd where an older version kept its mark; torvin "
        "leaves it alone; fix: rm -r bbs/TORVIN/torvin.jnl"},
       0,
       Run::answers},
      {"a_text_of_an_older_version_that_is_no_mark",
       [](const CheckedHost& h) { h.nobodys_file("TORVIN/torvin.jnl", "mark"); },
       {"warning TORVIN/torvin.jnl: a text left by an older version that is no mark; the next run removes it"},
       0,
       Run::answers},
      {"an_import_file_of_two_names",
       [](const CheckedHost& h) {
         // A second hard link raises the file's link count to 2, which is the number in the
         // expected line. Unlike a symbolic link, the second name does not lead back to the first,
         // so a run cannot tell from one name what the other is.
         if (::link(h.path("import.txt").c_str(), h.path("spool.txt").c_str()) != 0) ADD_FAILURE();
       },
       {"warning import.txt: it has 2 names (hard links), and each name has a mark of its own: a run through one "
        "name cannot take back the bytes of a killed run through another; fix: let the BBS and every host folder "
        "name it by one path"},
       0,
       Run::answers},
      {"no_help_text",
       [](const CheckedHost& h) { std::filesystem::remove(h.path("TORVIN/torvin.hlp")); },
       {"warning TORVIN/torvin.hlp: missing: users who ask for HELP get \"Can't open TORVIN/torvin.hlp!\"; fix: "
        "copy the help text there (share/torvin/torvin.hlp of the installation)"},
       0,
       Run::answers,
       false,
       "HELP"},
      {"a_help_text_that_the_account_cannot_read",
       [](const CheckedHost& h) { h.root_owned("TORVIN/torvin.hlp", 0600); },
       {"FAIL    TORVIN/torvin.hlp: present, but HELP fails with \"Error opening TORVIN/torvin.hlp: #13\": the "
        "account nobody cannot read bbs/TORVIN/torvin.hlp (owner root, group root, mode 0600); fix: chown nobody "
        "bbs/TORVIN/torvin.hlp"},
       1,
       Run::fails,
       true,
       "HELP"},
      {"a_help_text_that_is_a_fifo",
       [](const CheckedHost& h) { h.fifo("TORVIN/torvin.hlp"); },
       {"FAIL    TORVIN/torvin.hlp: a FIFO, not a plain file: every HELP request hangs or fails on it; fix: move "
        "bbs/TORVIN/torvin.hlp away and copy the help text there (share/torvin/torvin.hlp of the installation)"},
       1,
       Run::fails,
       false,
       "HELP"},
      {"a_help_text_that_is_a_folder",
       [](const CheckedHost& h) { h.folder("TORVIN/torvin.hlp"); },
       {"FAIL    TORVIN/torvin.hlp: a folder, not a plain file: every HELP request hangs or fails on it; fix: move "
        "bbs/TORVIN/torvin.hlp away and copy the help text there (share/torvin/torvin.hlp of the installation)"},
       1,
       Run::fails,
       false,
       "HELP"},
      {"a_run_log_that_the_account_cannot_write",
       [](const CheckedHost& h) {
         // The good folder has no run log, so it is made here. With mode 0644 and root as owner
         // the account can read but not add to it; the log is a side matter, so the run still
         // answers and the check only warns.
         write_file(h.path("TORVIN/torvin.log"), "");
         h.root_owned("TORVIN/torvin.log", 0644);
       },
       {"warning TORVIN/torvin.log: present, but no run can add its line: the account nobody cannot write "
        "bbs/TORVIN/torvin.log (owner root, group root, mode 0644); fix: chown nobody bbs/TORVIN/torvin.log"},
       0,
       Run::answers},
      {"a_run_log_that_is_a_fifo",
       [](const CheckedHost& h) { h.fifo("TORVIN/torvin.log"); },
       {"ok      TORVIN/torvin.log: a FIFO, writable: each run's line goes to its reader"},
       0,
       Run::answers},
      {"a_run_log_that_is_a_folder",
       [](const CheckedHost& h) { h.folder("TORVIN/torvin.log"); },
       {"warning TORVIN/torvin.log: a folder, not a plain file or a FIFO: no run can add its line; fix: move "
        "bbs/TORVIN/torvin.log away (torvin-host init --log makes the log)"},
       0,
       Run::answers},
      {"a_run_log_that_links_to_nothing",
       [](const CheckedHost& h) { h.link("TORVIN/torvin.log", "gone.log"); },
       {"ok      TORVIN/torvin.log: none: torvin keeps no run log (torvin-host init --log makes one)"},
       0,
       Run::answers},
      {"a_saved_filter_with_a_filter_error",
       [](const CheckedHost& h) { h.nobodys_file("TORVIN/Q2XYZ.flt", "-----\nfo\x1bo\r\n"); },
       {"warning TORVIN/Q2XYZ.flt: Q2XYZ's saved filter raises the filter error \"Invalid command: fo.o\": every "
        "listing Q2XYZ asks for gets this error instead; fix: Q2XYZ sends a new filter with SAVE (or DELETE), or rm "
        "bbs/TORVIN/Q2XYZ.flt"},
       0,
       Run::answers},
      {"a_saved_filter_that_the_account_cannot_read",
       [](const CheckedHost& h) { h.root_owned("TORVIN/Q1ABC.flt", 0600); },
       {"FAIL    TORVIN/Q1ABC.flt: the account nobody cannot read bbs/TORVIN/Q1ABC.flt (owner root, group root, mode "
        "0600); fix: chown nobody bbs/TORVIN/Q1ABC.flt"},
       1,
       Run::fails,
       true},
      {"a_saved_filter_that_is_a_fifo",
       [](const CheckedHost& h) { h.fifo("TORVIN/Q1ABC.flt"); },
       {"FAIL    TORVIN/Q1ABC.flt: a FIFO, not a plain file: every listing for Q1ABC hangs or fails on it; fix: move "
        "bbs/TORVIN/Q1ABC.flt away (Q1ABC then has no saved filter)"},
       1,
       Run::fails},
      {"a_saved_filter_that_is_a_folder",
       [](const CheckedHost& h) { h.folder("TORVIN/Q1ABC.flt"); },
       {"FAIL    TORVIN/Q1ABC.flt: a folder, not a plain file: every listing for Q1ABC hangs or fails on it; fix: "
        "move bbs/TORVIN/Q1ABC.flt away (Q1ABC then has no saved filter)"},
       1,
       Run::fails},
      {"a_saved_filter_that_links_to_nothing",
       [](const CheckedHost& h) { h.link("TORVIN/Q2XYZ.flt", "gone.flt"); },
       {"warning TORVIN/Q2XYZ.flt: a symbolic link to gone.flt, which is missing: Q2XYZ has no saved filter, and a "
        "save replaces the link; fix: rm bbs/TORVIN/Q2XYZ.flt"},
       0,
       Run::answers},
      // torvin reads the saved filter of a callsign of 1 to 6 characters only.
      {"a_saved_filter_named_with_a_callsign_of_7_characters",
       [](const CheckedHost& h) { h.nobodys_file("TORVIN/Q1ABCDE.flt", "-----\n- > *\n"); },
       {"warning TORVIN/Q1ABCDE.flt: not the saved filter of a plain callsign (1 to 6 letters, digits or \"-\"); "
        "torvin never reads it"},
       0,
       Run::answers},
      {"the_new_file_of_a_save_that_was_killed",
       [](const CheckedHost& h) { h.nobodys_file("TORVIN/Q1ABC.flt.4242.new", "-----\n"); },
       {"warning TORVIN/Q1ABC.flt.4242.new: the new file of a save that never finished; torvin never reads it; fix: "
        "rm bbs/TORVIN/Q1ABC.flt.4242.new"},
       0,
       Run::answers},
      {"root_where_only_its_override_passes",
       [](const CheckedHost& h) { ::chmod(h.path("TORVIN/torvin.dat").c_str(), 0444); },
       {"warning TORVIN/torvin.dat: 1 bookmark; only root's override lets root write bbs/TORVIN/torvin.dat (owner "
        "nobody, group %G, mode 0444); the BBS should not run as root"},
       0,
       Run::answers,
       false,
       "1",
       "root"},
      // The file itself is root's to read, but the folder on the way is
      // nobody's alone: the pass of the folder is the override's.
      {"root_under_a_folder_only_its_override_passes",
       [](const CheckedHost& h) {
         // The empty name is the host folder itself. With mode 0700 and nobody as owner, root's
         // uid falls under the bits for others, which are 0, so root gets in by its override
         // alone. Files inside whose own modes would let root read them are reported for the
         // folder on the way.
         h.nobodys("");
         ::chmod(h.dir.c_str(), 0700);
       },
       {"warning TORVIN/torvin.hlp: readable; only root's override lets root search the folder bbs (owner nobody, "
        "group %G, mode 0700); the BBS should not run as root",
        "warning init.srv: data line 5 names the folder of dirmes.sys \"./\", data line 14 the import file "
        "\"import.txt\"; only root's override lets root search the folder bbs (owner nobody, group %G, mode 0700); "
        "the BBS should not run as root"},
       0,
       Run::answers,
       false,
       "1",
       "root"},
      // Where root's override is the only pass, the line tells it after
      // what the file holds, or alone where the file's line says only what
      // the account may do with it.
      {"root_where_only_its_override_reads_the_lock",
       [](const CheckedHost& h) { ::chmod(h.path("TORVIN/torvin.lck").c_str(), 0); },
       {"warning TORVIN/torvin.lck: only root's override lets root read bbs/TORVIN/torvin.lck (owner nobody, group "
        "%G, mode 0000); the BBS should not run as root"},
       0,
       Run::answers,
       false,
       "1",
       "root"},
      {"root_where_only_its_override_writes_the_work_folder",
       [](const CheckedHost& h) { ::chmod(h.path("TORVIN").c_str(), 0500); },
       {"warning TORVIN: only root's override lets root write and search bbs/TORVIN (owner nobody, group %G, mode "
        "0500); the BBS should not run as root"},
       0,
       Run::answers,
       false,
       "1",
       "root"},
      {"root_where_only_its_override_reads_the_message_directory",
       [](const CheckedHost& h) { ::chmod(h.path("dirmes.sys").c_str(), 0); },
       {"warning dirmes.sys: 2 messages, numbers 1 to 2; only root's override lets root read bbs/dirmes.sys (owner "
        "nobody, group %G, mode 0000); the BBS should not run as root"},
       0,
       Run::answers,
       false,
       "1",
       "root"},
      {"root_where_only_its_override_writes_the_empty_mark",
       [](const CheckedHost& h) { ::chmod(h.path(".import.txt.torvin").c_str(), 0444); },
       {"warning .import.txt.torvin: only root's override lets root write bbs/.import.txt.torvin (owner nobody, "
        "group %G, mode 0444); the BBS should not run as root"},
       0,
       Run::answers,
       false,
       "1",
       "root"},
      {"root_where_only_its_override_writes_the_mark_of_a_killed_run",
       [](const CheckedHost& h) {
         // The mode is changed after the mark is written. With 0444 root may read the mark by its
         // mode, so the 58 bytes are reported as usual, and the override is named for the writing
         // alone.
         h.killed_half_way(4096);
         ::chmod(h.path(".import.txt.torvin").c_str(), 0444);
       },
       {"warning .import.txt.torvin: as of now, a mark left by a run that was killed while appending; the next run "
        "takes back its 58 bytes at the end of import.txt before its own answer; only root's override lets root "
        "write bbs/.import.txt.torvin (owner nobody, group %G, mode 0444); the BBS should not run as root"},
       0,
       Run::answers,
       false,
       "1",
       "root"},
      {"root_where_only_its_override_writes_the_run_log",
       [](const CheckedHost& h) {
         // The log has to be made first, as the good folder has none. Mode 0444 leaves reading
         // open to all and writing to nobody, so a line added by root comes from its override.
         h.nobodys_file("TORVIN/torvin.log", "");
         ::chmod(h.path("TORVIN/torvin.log").c_str(), 0444);
       },
       {"warning TORVIN/torvin.log: writable: every run adds a line; only root's override lets root write "
        "bbs/TORVIN/torvin.log (owner nobody, group %G, mode 0444); the BBS should not run as root"},
       0,
       Run::answers,
       false,
       "1",
       "root"},
      // The override's pass and the filter error, each on a line of its own.
      {"root_where_only_its_override_reads_a_saved_filter_with_a_filter_error",
       [](const CheckedHost& h) {
         // The filter's text is wrong in itself and its mode is 0, so the check must first get
         // past the mode to see the wrong command. Both lines are expected, which shows that one
         // finding does not hide the other.
         h.nobodys_file("TORVIN/Q2XYZ.flt", "-----\nfoo\n");
         ::chmod(h.path("TORVIN/Q2XYZ.flt").c_str(), 0);
       },
       {"warning TORVIN/Q2XYZ.flt: only root's override lets root read bbs/TORVIN/Q2XYZ.flt (owner nobody, group %G, "
        "mode 0000); the BBS should not run as root",
        "warning TORVIN/Q2XYZ.flt: Q2XYZ's saved filter raises the filter error \"Invalid command: foo\": every "
        "listing Q2XYZ asks for gets this error instead; fix: Q2XYZ sends a new filter with SAVE (or DELETE), or rm "
        "bbs/TORVIN/Q2XYZ.flt"},
       0,
       Run::answers,
       false,
       "1",
       "root"},
  };
  return cases;
}

// Empty, since each test builds its own CheckedHost: the damage of one row cannot reach the next.
class BrokenFolder : public ::testing::TestWithParam<BrokenCase> {};

// The fix of each FAIL line: the text after "; fix: ".
std::vector<std::string> fixes_of(const std::string& out) {
  // Fixes of warnings are left out, because a warning does not make the check fail and its fix
  // need not be a command. A FAIL line without a fix adds nothing.
  std::vector<std::string> fixes;
  for (const std::string& line : split_lines(out)) {
    // The last "; fix: " is taken, so the same words earlier in a line would not cut it too soon.
    // The separator is 7 characters long, hence at + 7: "...mode 0600); fix: chown nobody
    // bbs/init.srv" gives "chown nobody bbs/init.srv".
    const size_t at = line.rfind("; fix: ");
    if (line.starts_with("FAIL ") && at != std::string::npos) fixes.push_back(line.substr(at + 7));
  }
  return fixes;
}

TEST_P(BrokenFolder, NamesItsFaultWhereverARunFailsOrHangs) {
  // Without root the files could not be given to another owner, and the damage itself would report
  // failures that say nothing about the check.
  if (!is_root()) TORVIN_SKIP_UNLESS_CI("making files root's own and running as nobody need root");
  if (::access("/usr/bin/setpriv", X_OK) != 0) TORVIN_SKIP_UNLESS_CI("setpriv is not installed");
  const BrokenCase& c = GetParam();
  const CheckedHost h;
  // The check comes before anything else touches the folder: a run may repair or replace what is
  // broken, such as a mark, and the check would then judge a different folder.
  c.damage(h);
  const ProcessResult r = h.check(c.user);
  const std::vector<std::string> lines = split_lines(r.out);
  // Taken by value, since the placeholders are filled in here and the table is shared and const.
  // The group and the temporary folder are known only at run time.
  for (std::string want : c.lines) {
    replace_all(want, "%G", nobody_group());
    replace_all(want, "%T", h.top.dir());
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << "want: " << want << "\ngot:\n" << r.out;
  }
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_EQ(r.err, "");

  if (c.fixed) {
    const std::vector<std::string> fixes = fixes_of(r.out);
    EXPECT_FALSE(fixes.empty()) << r.out;
    // The commands run in the folder above, where the check was run, because they name "bbs/...".
    // They go through a shell since a fix can be two commands, as in "chown nobody bbs/import.txt
    // && chmod u+w bbs/import.txt".
    for (const std::string& fix : fixes) {
      const ProcessResult done = run_program("/bin/sh", {"-c", fix}, h.top.dir());
      EXPECT_EQ(done.status, 0) << fix << ": " << done.err;
    }
    // Status 0 asks for no FAIL line but allows warnings. The run after it makes sure that the
    // fixes satisfy the server too, and not just the check.
    const ProcessResult again = h.check(c.user);
    EXPECT_EQ(again.status, 0) << "after " << ::testing::PrintToString(fixes) << ":\n" << again.out;
    EXPECT_TRUE(answered(h.run_torvin(c.user, c.title))) << "after the fixes";
    return;
  }
  // The run as the same account and with the row's title. Its result is compared both ways: a run
  // that answers where the row says it fails is an error as well.
  const ProcessResult run = h.run_torvin(c.user, c.title);
  EXPECT_EQ(answered(run), c.run == Run::answers)
      << "the run: status " << run.status << (run.timed_out ? " (hung)" : "") << ", " << run.err;
  // Compares the check with the real run, whatever the row says. A row that wrongly expects both a
  // failing run and status 0 would pass the comparisons above, and is caught here.
  if (!answered(run)) {
    EXPECT_EQ(r.status, 1) << "a run as the account fails or hangs here, so the check must FAIL";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenFolder, ::testing::ValuesIn(broken_cases()), ByName());

// The run log made by root after the folder was given to the BBS's
// account, as the README's steps go: init --log gives it to the account,
// the check passes it, and every run as the account adds its line.
TEST(HostCheck, ARunLogThatInitMakesAsRootIsTheAccounts) {
  if (!is_root()) TORVIN_SKIP_UNLESS_CI("giving the folder to nobody and running as nobody need root");
  if (::access("/usr/bin/setpriv", X_OK) != 0) TORVIN_SKIP_UNLESS_CI("setpriv is not installed");
  const CheckedHost h;
  // The run made by set_up() left a mark. With it gone, init --log has to make one, which is the
  // second half of the message expected below.
  std::filesystem::remove(h.path(".import.txt.torvin"));  // an empty one that a run left
  const ProcessResult made = run_host_tool({"init", "--log", "bbs"}, h.top.dir());
  // The command runs as root, yet both new files must belong to the owner of bbs/TORVIN. If they
  // stayed root's, the account could not add its line to the log.
  EXPECT_EQ(made.out, "made the run log bbs/TORVIN/torvin.log, owned like bbs/TORVIN (nobody:" + nobody_group() +
                          ", mode 0644), and the mark of the import file, bbs/.import.txt.torvin (nobody:" +
                          nobody_group() + ", mode 0660)\n");
  EXPECT_EQ(made.status, 0);
  // The check is run before torvin, so it judges the log as init left it and not as a run may have
  // changed it.
  const std::vector<std::string> lines = split_lines(h.check("nobody").out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ok      TORVIN/torvin.log: writable: every run adds a line"),
            lines.end());
  EXPECT_TRUE(answered(h.run_torvin("nobody", "1")));
  // One line: Q1ABC's saved filter skips the bulletin to SALE.
  const std::string log = read_file(h.path("TORVIN/torvin.log"));
  // The pattern has to fit the whole file, so a second line would fail it. The time and the
  // duration vary and are matched by form; the other fields must be exact, and lines=1 is message
  // 1 alone, since message 2 went to SALE.
  EXPECT_TRUE(MatchedWhole(log,
                           "time=[-0-9T:]+Z request=request.txt sender=Q1ABC title=1 answer=listing lines=1 "
                           "status=0 ms=[0-9]+\n"));
}

TEST(HostCheck, RootIsToldToCheckForTheBbsAccount) {
  if (!is_root()) TORVIN_SKIP_UNLESS_CI("needs root");
  const CheckedHost h;
  // Nothing is damaged here: the advice must come even when the folder is good, because a check
  // for root cannot speak for another account.
  const std::vector<std::string> lines = split_lines(h.check("root").out);
  // Stops the test when the output is too short, as lines[1] would otherwise read past the end.
  // lines[0] is the heading that names the folder and the account.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "warning account root: root passes every mode, so this check cannot show what the BBS's own account may "
            "do, and files that torvin creates as root are root's; fix: run the BBS as its own account and check with "
            "--user ACCOUNT");
}

// Without --user the check judges for the account that runs it: run as
// nobody, it says what --user nobody says.
TEST(HostCheck, WithoutUserItJudgesForTheAccountThatRunsIt) {
  if (!is_root()) TORVIN_SKIP_UNLESS_CI("running as another account needs root");
  if (::access("/usr/bin/setpriv", X_OK) != 0) TORVIN_SKIP_UNLESS_CI("setpriv is not installed");
  const CheckedHost h;
  // Gives the two outputs something that depends on the account: nobody cannot write this store,
  // while root can. In a folder without faults a check that judged for the wrong account might go
  // unnoticed.
  h.root_owned("TORVIN/torvin.dat", 0644);
  const ProcessResult as_root = h.check("nobody");
  // The tool itself runs as nobody here and gets no --user. The groups are cleared so that it does
  // not keep root's, which could give it access that the account does not have.
  const ProcessResult as_nobody = run_program("/usr/bin/setpriv",
                                              {"--reuid=nobody", "--regid=" + nobody_group(), "--clear-groups",
                                               account_program(TORVIN_HOST_BINARY), "check", "bbs"},
                                              h.top.dir());
  // Free space is blanked out because it may change between the two calls; the rest has to be the
  // same to the letter. The heading names the account, so it is compared as well.
  EXPECT_EQ(steady(as_nobody.out), steady(as_root.out));
  EXPECT_EQ(as_nobody.err, "");
  EXPECT_EQ(as_nobody.status, 1);
}

// Status 2 sets a wrong call apart from status 1, which means that the folder was judged and has a
// FAIL. No host folder is made here, so the errors must come from the arguments alone, and nothing
// may go to standard output.
TEST(HostCheck, AWrongCommandLineIsStatusTwo) {
  const TempFolder top;
  const struct {
    Words args;
    // Null means that the wording is left open and just the status and the empty output are
    // compared.
    const char* err;
  } cases[] = {
      {{"check"}, "torvin-host check: check takes one host folder (see torvin-host check --help)\n"},
      {{"check", "a", "b"}, "torvin-host check: check takes one host folder (see torvin-host check --help)\n"},
      {{"check", "bbs", "--user", "no-such-account"},
       "torvin-host check: no account named \"no-such-account\" (see torvin-host check --help)\n"},
      {{"check", "bbs", "--group", "x"}, nullptr},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run_host_tool(c.args, top.dir());
    // The last argument is printed to tell the cases apart when one fails.
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_EQ(r.out, "");
    if (c.err != nullptr) {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

// ---------------------------------------------------------------------------
// The file systems torvin writes on. Each case mounts a small tmpfs as the
// host folder, in a mount namespace of the test's own (so nothing is left
// mounted when the test ends), and fills it or makes it read-only.

// Why this process cannot mount file systems of its own, or nothing.
std::optional<std::string> cannot_mount() {
  // Looked at on each call, before the static below: a process without root or setpriv gets its
  // reason without its mount namespace being touched.
  if (!is_root()) return "mounting needs root";
  if (::access("/usr/bin/setpriv", X_OK) != 0) return "setpriv is not installed";
  // A static, so the namespace is split off once per process, on the first test that needs it, and
  // later tests get the same answer. The tools started by the tests inherit the namespace and so
  // see the mounts.
  static const std::optional<std::string> why = []() -> std::optional<std::string> {
    // This must succeed before the next call, which would otherwise change how mounts spread in
    // the namespace of the whole machine.
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    // A new namespace starts with copies of the old mounts, and where those are shared, new mounts
    // spread back to the machine. Making the whole tree private stops this.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("making / private: ") + std::strerror(errno);
    return std::nullopt;
  }();
  return why;
}

// Fills the file system of `dir` with a file, until no block is left.
void fill(const std::string& dir) {
  // The file stays on the file system as long as that is mounted, and this is what keeps it full.
  // Whatever a test needs there has to be written before the call.
  std::ofstream out(dir + "/filler", std::ios::binary);
  const std::string block(4096, 'f');
  // The flush sends each block to the file system at once, so the loop sees the failure; otherwise
  // the bytes could wait in the stream's buffer. On a 4 MiB file system it ends after at most 1024
  // blocks of 4096 bytes.
  while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
  }
}

// A second tmpfs of `size` mounted on the work folder of `h`, which keeps
// its files: the work folder and the mark on one file system, the import
// file on the host folder's.
std::unique_ptr<Tmpfs> work_folder_apart(const CheckedHost& h, const std::string& size) {
  // Moves just what is under TORVIN: .import.txt.torvin lies beside import.txt and so stays on the
  // host folder's file system. The caller must keep the result alive during its test and let it go
  // before the host, since this mount lies inside the host's.
  const std::string work = h.path("TORVIN");
  const std::string kept = h.path("TORVIN.kept");
  // The files are set aside by renaming, because a mount on the folder would hide them. They are
  // copied back once the new file system is in place, and need room on both until then.
  std::filesystem::rename(work, kept);
  std::filesystem::create_directory(work);
  // From here on `work` names the root of the new file system, so the later change of owner
  // applies to that and not to the folder under it.
  auto fs = std::make_unique<Tmpfs>(work, size);
  for (const auto& entry : std::filesystem::directory_iterator(kept))
    std::filesystem::copy(entry.path(), work + "/" + entry.path().filename().string());
  std::filesystem::remove_all(kept);
  // The new file system's root and the copies belong to root, who made them. Without this step the
  // account could not write its work folder, and the row would test owners instead of space.
  h.nobodys("TORVIN");
  for (const auto& entry : std::filesystem::directory_iterator(work))
    h.nobodys("TORVIN/" + entry.path().filename().string());
  return fs;
}

// The import file as `bytes` whole messages of its own, so that its last
// block has a known room left (a tmpfs block is 4096 bytes).
void import_of(const CheckedHost& h, size_t bytes) {
  // The head and tail make it a whole message, ending in "/EX", so the file does not look like one
  // with an unfinished answer. They take 28 + 5 = 33 bytes: for 3900 bytes there are 3867 of "x".
  // `bytes` must be at least 33, as the unsigned subtraction would wrap round below that.
  const std::string head = "SP Q7OLD\nAn earlier message\n";
  const std::string tail = "\n/EX\n";
  h.nobodys_file("import.txt", head + std::string(bytes - head.size() - tail.size(), 'x') + tail);
}

// Uses up the free inodes of the file system of `dir`.
void use_up_inodes(const std::string& dir) {
  // The files are empty, so they take inodes but no data blocks. The limit keeps the loop from
  // running on where a file system has very many inodes; with nr_inodes=64 it stops far earlier.
  for (int i = 0; i < 100000; ++i) {
    const std::string name = dir + "/inode." + std::to_string(i);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // The first failure is taken as "no inode left". The files already made stay, and so keep the
    // inodes in use.
    if (fd < 0) break;
    ::close(fd);
  }
}

// One file system to judge. Unlike BrokenCase it lists all the lines about file systems, so an
// extra one is an error too.
struct FileSystemCase : NamedRow {
  // Handed to Tmpfs as it is, so it may hold more mount options after the size.
  const char* size;
  // Damages the file system; gives a further mount that must last as long
  // as the host, or nothing.
  std::function<std::unique_ptr<Tmpfs>(const Tmpfs&, const CheckedHost&)> damage;
  std::vector<std::string> lines;  // the file systems' lines, in order; %T: the temporary folder
  int status;
  // Whether a run as the account answers there. Where it is false, the test also demands that the
  // run changed neither the import file nor the request.
  bool answers;
};

// Each test mounts its own file system through CheckedHost, so a full or read-only one is gone
// before the next begins.
class OnAFileSystem : public ::testing::TestWithParam<FileSystemCase> {};

TEST_P(OnAFileSystem, IsJudgedAsTheRunsMeetIt) {
  if (const auto why = cannot_mount()) TORVIN_SKIP_UNLESS_CI(*why);
  const FileSystemCase& c = GetParam();
  // The good folder is made on the small file system, so its own files already use some of the
  // space and inodes that the row allows.
  const CheckedHost h(c.size);
  const std::string request = "SP TORVIN < Q1ABC\n1\n";
  // Written before the damage, since afterwards there may be no room, no inode or no write access
  // for it. It is kept as a variable to be compared after the run.
  write_file(h.path("request.txt"), request);
  h.nobodys("request.txt");
  // Declared after `h`, so it is destroyed first: a mount on the work folder has to go before the
  // one on the host folder that it lies in.
  const std::unique_ptr<Tmpfs> further = c.damage(*h.tmpfs, h);
  // Read after the damage, because a row may put its own import file in place, and before the run
  // that is being judged.
  const std::string import_before = read_file(h.path("import.txt"));

  const ProcessResult r = h.check("nobody");
  std::vector<std::string> want;
  for (std::string line : c.lines) {
    replace_all(line, "%T", h.top.dir());
    want.push_back(line);
  }
  // The words " file system of " occur in the lines that judge a file system, while the fixes say
  // "file system mounted at". Comparing the whole list also checks that two folders on one file
  // system share a line.
  std::vector<std::string> got;
  for (const std::string& line : split_lines(steady(r.out)))
    if (line.find(" file system of ") != std::string::npos) got.push_back(line);
  EXPECT_EQ(got, want) << r.out;
  EXPECT_EQ(r.status, c.status) << r.out;

  // The run, as the account, in the same folder.
  const ProcessResult run = h.run_on_the_request("nobody");
  // The check's verdict and the real run are compared on the same damaged file system, so a row
  // cannot call it usable when the server fails there.
  EXPECT_EQ(answered(run), c.answers) << run.status << " " << run.err;
  // "Appends nothing" is a promise made in the expected lines, and this tests it: a run that fails
  // must leave no partial answer behind, and the request has to stay as it was.
  if (!c.answers) {
    EXPECT_EQ(read_file(h.path("import.txt")), import_before);
    EXPECT_EQ(read_file(h.path("request.txt")), request);
  }
}

// For rows where the size alone is the fault: 512 KiB is less than the 1.0 MiB that the check
// wants for torvin's own files.
std::unique_ptr<Tmpfs> no_damage(const Tmpfs&, const CheckedHost&) { return nullptr; }

// The test fills in %T after a line has been put together. As a plain array this cannot be added
// to another literal, so a std::string has to stand earlier in the sum, as kFull, kListing or
// kNoInodes does in the rows.
const char kMakeRoom[] = "; fix: make room on the file system mounted at %T/bbs";
// A warning and not a FAIL, since a run whose files are all there needs no new inode.
const std::string kNoInodes =
    "no free inodes for nobody: torvin cannot create a file there (a saved filter; its lock, mark or bookmark store "
    "when one is missing)";
const std::string kFull = "full, no space left for nobody: ";
// The rows go on with "158 bytes": 2 lines of 78 characters with a line end each, 2 * 79. Another
// message in set_up() would change both this text and that number.
const std::string kListing = "a listing of all 2 messages at 78 characters a line";

INSTANTIATE_TEST_SUITE_P(
    Mounts, OnAFileSystem,
    ::testing::Values(
        FileSystemCase{"read_only",
                       "4m",
                       [](const Tmpfs& fs, const CheckedHost&) {
                         // The file system holds the whole host folder, so neither the mark nor
                         // the answer can be written, however much room is left.
                         fs.read_only();
                         return std::unique_ptr<Tmpfs>();
                       },
                       {"FAIL    file system of import.txt and TORVIN: read-only (mounted at %T/bbs): every run fails "
                        "before its first byte and appends nothing; fix: mount -o remount,rw %T/bbs, or keep the "
                        "files on a writable file system"},
                       1,
                       false},
        // The mark, empty between runs, has no block to write into.
        FileSystemCase{"full",
                       "4m",
                       [](const Tmpfs&, const CheckedHost& h) {
                         // The request and the host's files are there already and keep their
                         // blocks. What is missing is a new block, which the empty mark needs for
                         // its first byte.
                         fill(h.dir);
                         return std::unique_ptr<Tmpfs>();
                       },
                       {"FAIL    file system of import.txt and TORVIN: " + kFull +
                        "every run fails before its first byte and appends nothing, since it cannot write its mark "
                        ".import.txt.torvin" +
                        kMakeRoom},
                       1,
                       false},
        // The import file on a full file system, the work folder apart:
        // the last block of import.txt would hold a short answer, but the
        // mark beside it, which every run writes first, has no block.
        FileSystemCase{"full_with_room_in_the_import_files_last_block_but_none_for_the_mark",
                       "4m",
                       [](const Tmpfs&, const CheckedHost& h) {
                         // The order is needed: the work folder is copied while there is still
                         // room, and the import file gets its size before the rest is filled. The
                         // 1 MiB for the work folder is partly used by its own files, so less than
                         // 1.0 MiB is free there and the second line is a warning.
                         auto work = work_folder_apart(h, "1m");
                         // 3900 bytes leave 196 in the file's one block of 4096. A short answer
                         // could go there without a new block, so the failure must come from the
                         // mark.
                         import_of(h, 4096 - 196);
                         fill(h.dir);
                         // Handed to the test, which keeps the mount until the run is over. If it
                         // ended here, the work folder would be the empty folder below it.
                         return work;
                       },
                       {"FAIL    file system of import.txt: " + kFull +
                            "every run fails before its first byte and appends nothing, since it cannot write its "
                            "mark .import.txt.torvin" +
                            kMakeRoom,
                        "warning file system of TORVIN: nearly full, only * free for nobody, less than the 1.0 MiB "
                        "for torvin's own files: a run that finds it full fails and appends nothing; fix: make room "
                        "on the file system mounted at %T/bbs/TORVIN"},
                       1,
                       false},
        FileSystemCase{"nearly_full",
                       "512k",
                       no_damage,
                       {"warning file system of import.txt and TORVIN: nearly full, only * free for nobody, less than "
                        "1.0 MiB (" +
                        kListing +
                        ", 158 bytes, and 1.0 MiB for torvin's own files): a run that finds it full fails and appends "
                        "nothing" +
                        kMakeRoom},
                       0,
                       true},
        // Every finding a line of its own: little room and no inode.
        FileSystemCase{"nearly_full_without_free_inodes",
                       "512k,nr_inodes=64",
                       [](const Tmpfs&, const CheckedHost& h) {
                         // Empty files use up the inodes and leave the blocks alone, so the two
                         // findings have separate causes. The run still answers, because the
                         // request, the mark, the lock and the bookmark store exist already.
                         use_up_inodes(h.dir);
                         return std::unique_ptr<Tmpfs>();
                       },
                       {"warning file system of import.txt and TORVIN: nearly full, only * free for nobody, less than "
                        "1.0 MiB (" +
                            kListing +
                            ", 158 bytes, and 1.0 MiB for torvin's own files): a run that finds it full fails and "
                            "appends nothing" +
                            kMakeRoom,
                        "warning file system of import.txt and TORVIN: " + kNoInodes + kMakeRoom},
                       0,
                       true},
        // Without free inodes, a run that needs no new file answers.
        FileSystemCase{"without_free_inodes",
                       "4m,nr_inodes=64",
                       [](const Tmpfs&, const CheckedHost& h) {
                         // With 4 MiB there is room enough and no warning about space, which
                         // leaves the line about inodes on its own. The limit of 64 also covers
                         // the folder and the files that set_up() made, so fewer than 64 new ones
                         // fit.
                         use_up_inodes(h.dir);
                         return std::unique_ptr<Tmpfs>();
                       },
                       {"warning file system of import.txt and TORVIN: " + kNoInodes + kMakeRoom},
                       0,
                       true}),
    ByName());

}  // namespace
}  // namespace torvin::test
