// torvin-host init: a new host folder with everything the server reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/dir_record.h"
#include "common/mark_path.h"
#include "common/posix_io.h"
#include "host/accounts.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/host_folder.h"
#include "host/whole_file.h"
#include "request/host_config.h"

namespace torvin::host {

constexpr std::string_view kUsage =
    "Usage: torvin-host init DIR [--bbs CALL] [--address ADDRESS] [--help-text FILE]\n"
    "                            [--log]\n"
    "       torvin-host init --example DIR [--log]\n"
    "       torvin-host init --log DIR\n"
    "Makes the host folder DIR (created when missing, refused when it already\n"
    "holds init.srv, dirmes.sys or TORVIN/torvin.hlp) with\n"
    "  init.srv           the host's configuration: 14 settings with comments; the\n"
    "                     5th names the folder of dirmes.sys (\"./\"), the 14th the\n"
    "                     import file (\"import.txt\")\n"
    "  dirmes.sys         the message directory, holding only its header record\n"
    "  TORVIN/torvin.hlp  the help text that TORVIN sends for HELP\n"
    "Options:\n"
    "  --bbs CALL         the callsign of the BBS (default MYBBS)\n"
    "  --address ADDRESS  its hierarchical address, which \"send\" puts in the\n"
    "                     R: line of a request (default: the callsign)\n"
    "  --help-text FILE   the help text to copy (default: the installed one)\n"
    "  --example          make DIR a copy of the installed sample host instead: the\n"
    "                     BBS Q9BBS with 40 messages, its help text and two\n"
    "                     request files (share/doc/torvin/examples/host)\n"
    "  --log              make the run log TORVIN/torvin.log too, empty, owned like\n"
    "                     TORVIN and writable by whoever may write TORVIN, and the\n"
    "                     import file's mark .NAME.torvin beside the import file\n"
    "                     NAME, empty, with the owner and group of TORVIN, mode\n"
    "                     0660 (a mark that is there stays as it is). In a folder\n"
    "                     that already holds init.srv (the BBS's own) it makes only\n"
    "                     these, and TORVIN when it is missing (owned like DIR); it\n"
    "                     refuses a log that is there already.\n";

namespace {

// One line of init.srv: the value padded to 19 places, a blank, the number, then the remark. The
// blank after the padding is there even for a longer value, so the first word is still the value
// alone. snprintf would cut a line of 160 bytes or more and lose its newline, joining two
// settings; the limit of 40 in is_bbs_word keeps the variable values well below that.
std::string setting(const std::string& value, int n, const char* what) {
  char line[160];
  (void)std::snprintf(line, sizeof line, "%-19s %-2d %s\n", value.c_str(), n, what);
  return line;
}

// Refuses a folder that already is a host folder, before anything is made.
void check_new_host(const std::string& dir) {
  for (const std::string_view name : {std::string_view(kHostConfig), kDirmesName, std::string_view(kHelpPath)}) {
    const std::string path = dir + "/" + std::string(name);
    // In a folder that does not exist, access fails for each name and the check passes, so it can
    // run before the folder is made.
    if (::access(path.c_str(), F_OK) == 0)
      throw HostError(dir + " already holds " + std::string(name) + "; init makes a new host folder");
  }
}

// A folder that is there already is no error, and its mode is left alone. Only the last part of
// the path is made, so the parent has to exist; the umask narrows the 0777.
void make_folder(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
    throw HostError("cannot create the folder " + dir + ": " + error_words(errno));
}

// Copies the installed sample host into `dir`, file by file; the copies
// belong to the user and can be changed.
void copy_example(const std::string& dir) {
  const std::string example = installed_example_host();
  if (example.empty())
    throw HostError("the sample host is not installed (share/doc/torvin/examples/host); is /usr/share/doc left out?");
  // The whole sample is listed before anything is made, so a listing that fails leaves no
  // half-made host folder behind.
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::error_code ec;
  // A failed open or step sets ec and ends the loop; the check after the loop tells that from a
  // normal end.
  for (auto it = std::filesystem::recursive_directory_iterator(example, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Relative names serve twice: joined to the sample folder to read a file and to the new folder
    // to write it.
    const std::string rel = std::filesystem::relative(it->path(), example).string();
    (it->is_directory() ? folders : files).push_back(rel);
  }
  if (ec) throw HostError("cannot read the sample host " + example + ": " + ec.message());
  // A parent sorts before its children ("a" before "a/b"), which make_folder needs because it
  // makes one level at a time.
  std::sort(folders.begin(), folders.end());
  // Directory order is unspecified; sorting gives the same order of copying, and the same closing
  // message, on each run.
  std::sort(files.begin(), files.end());

  check_new_host(dir);
  make_folder(dir);
  const std::filesystem::path to(dir);
  for (const std::string& rel : folders) make_folder((to / rel).string());
  std::string made;
  for (const std::string& rel : files) {
    create_file((to / rel).string(),
                read_file((std::filesystem::path(example) / rel).string(), "the sample host's file"));
    if (!made.empty()) made += ", ";
    made += rel;
  }
  print("made the host folder " + dir + " from the sample host: " + made + "\n");
}

// Whether the text can stand as a value in init.srv, where a blank ends the value and a newline
// would add a line and shift the later settings. "Q9BBS" passes, "MY BBS" fails at its blank.
bool is_bbs_word(const std::string& text) {
  // A setting that began with "#" would be read as a comment.
  if (text.empty() || text.size() > 40 || text[0] == '#') return false;
  // The cast matters where char is signed: without it, bytes from 0x80 up would be negative and be
  // refused as control characters.
  for (char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
  return true;
}

// The mode of the mark that init makes: the owner and the group of the
// work folder read and write it.
constexpr mode_t kMarkMode = 0660;

// Gives the new `path` (open as `fd`, or -1 for a folder) the owner and
// group of the folder `like`, and `file_mode`, or when that is 0 the
// folder's access without its search bits: whoever may write the folder
// may write the file.
void own_like(int fd, const std::string& path, const struct stat& like, mode_t file_mode = 0) {
  const mode_t mode = fd < 0 ? (like.st_mode & 07777) : (file_mode != 0 ? file_mode : like.st_mode & 0666);
  struct stat st {};
  const bool ok = (fd < 0 ? ::stat(path.c_str(), &st) : ::fstat(fd, &st)) == 0;
  if (ok && (st.st_uid != like.st_uid || st.st_gid != like.st_gid) &&
      (fd < 0 ? ::chown(path.c_str(), like.st_uid, like.st_gid) : ::fchown(fd, like.st_uid, like.st_gid)) != 0)
    throw HostError("cannot give " + path + " the owner of its folder: " + error_words(errno));
  if ((fd < 0 ? ::chmod(path.c_str(), mode) : ::fchmod(fd, mode)) != 0)
    throw HostError("cannot set the mode of " + path + ": " + error_words(errno));
}

struct stat folder_stat(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) throw HostError("cannot examine " + dir + ": " + error_words(errno));
  // stat follows links, so a link to a folder counts as one. make_run_log relies on this test,
  // since mkdir also reports EEXIST when a plain file has the name.
  if (!S_ISDIR(st.st_mode)) throw HostError(dir + " is not a folder");
  return st;
}

// Makes the empty file `path` for the account that owns the folder
// `like`: with its owner and group, and `mode` (or the folder's access
// without its search bits when `mode` is 0). False when something stands
// at `path` already, which is left as it is. Any other failure throws,
// and leaves no file.
bool make_owned_like(const std::string& path, const struct stat& like, mode_t mode) {
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    if (errno == EEXIST) return false;
    throw HostError("cannot create " + path + ": " + error_words(errno));
  }
  try {
    own_like(fd.get(), path, like, mode);
  } catch (const HostError&) {
    ::unlink(path.c_str());
    throw;
  }
  return true;
}

std::string mode_words(mode_t mode) {
  char text[8];
  (void)std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

// Makes the empty run log in the work folder of the host folder `dir`,
// owned like the work folder, which is made (owned like `dir`) when it is
// missing, and the mark beside the import file that init.srv names, empty,
// with the work folder's owner and group and mode 0660, so that the
// account that owns the work folder can use it whoever may create files
// beside the import file. Refuses a log that is there already, before
// anything is made; a mark that is there already is left as it is (it may
// hold a killed run's mark). Gives the line that says what was made.
std::string make_run_log(const std::string& dir) {
  const HostFolder host = open_host_folder(dir);
  const std::string log = path_in(dir, kLogPath);
  struct stat st {};
  if (::lstat(log.c_str(), &st) == 0) throw HostError(dir + " already has a run log, " + std::string(kLogPath));
  const std::string work = path_in(dir, kWorkDir);
  std::string made = "made ";
  if (::mkdir(work.c_str(), 0777) == 0) {
    own_like(-1, work, folder_stat(dir));
    made += "the work folder " + work + ", owned like " + dir + ", and ";
  } else if (errno != EEXIST) {
    throw HostError("cannot create the folder " + work + ": " + error_words(errno));
  }
  const struct stat like = folder_stat(work);
  if (!make_owned_like(log, like, 0)) throw HostError(dir + " already has a run log, " + std::string(kLogPath));
  const std::string owners = user_name(like.st_uid) + ":" + group_name(like.st_gid);
  made +=
      "the run log " + log + ", owned like " + work + " (" + owners + ", mode " + mode_words(like.st_mode & 0666) + ")";

  const std::string mark = import_mark_path(host.import_path);
  if (mark.empty()) {
    const int error = errno;
    ::unlink(log.c_str());
    throw HostError("cannot look at the import file " + host.import_path + ": " + error_words(error));
  }
  try {
    if (make_owned_like(mark, like, kMarkMode))
      return made + ", and the mark of the import file, " + mark + " (" + owners + ", mode " + mode_words(kMarkMode) +
             ")\n";
  } catch (const HostError&) {
    ::unlink(log.c_str());
    throw;
  }
  return made + "; the mark of the import file, " + mark + ", is there already and stays as it is\n";
}

}  // namespace

// The init.srv of a new host folder for `bbs`.
std::string make_init_srv(const std::string& bbs, const std::string& address) {
  // The order of the setting() calls is what counts: the numbers passed are only remarks in the
  // file. A line put in between 4 and 5 would make "./" the sixth setting. Both arguments must
  // have passed is_bbs_word.
  std::string t;
  t += "# init.srv - configuration of the mailbox " + bbs + "\n";
  t += "#\n";
  t += "# A line that starts with \"#\" is a comment. Every other line is a setting,\n";
  t += "# and the settings are known by their place: the first non-comment line is\n";
  t += "# setting 1, the next one setting 2, and so on. An empty line counts as a\n";
  t += "# setting too, so use \"#\" lines to space things out. Only the first word of\n";
  t += "# a setting is its value; whatever follows a blank is a remark.\n";
  t += "#\n";
  t += "# The list server TORVIN reads two settings: 5, the folder of dirmes.sys\n";
  t += "# (ending in \"/\"), and 14, the file it appends its answers to.\n";
  t += "#\n# --- station -------------------------------------------------------------\n";
  t += setting(bbs, 1, "callsign of this mailbox");
  t += setting(address, 2, "hierarchical address of this mailbox");
  t += setting("WW", 3, "default flood area for new bulletins");
  t += setting("./users/", 4, "directory of the user files");
  t += "#\n# --- message store -------------------------------------------------------\n";
  // Settings 5 and 14 are relative, so the host folder can be moved without a change to init.srv.
  t += setting("./", 5, "directory of the message directory file dirmes.sys");
  t += setting("./msg/", 6, "directory of the message texts");
  t += setting("./fwd/", 7, "directory of the forward files");
  t += setting("30", 8, "days a bulletin is kept");
  t += setting("60", 9, "days a personal message is kept");
  t += setting("250000", 10, "largest message accepted, in bytes");
  t += "#\n# --- users ---------------------------------------------------------------\n";
  t += setting("500", 11, "most users in the user file");
  t += setting("20", 12, "most lines of a user's list before a pause");
  t += "#\n# --- servers -------------------------------------------------------------\n";
  t += setting("TORVIN", 13, "names of the list servers, separated by commas");
  t += setting("import.txt", 14, "file the servers write their answers to");
  return t;
}

// The options of "init", for the command line and the shell completion.
constexpr OptionRule kOptions[] = {
    {"bbs", true}, {"address", true}, {"help-text", true, Completes::files}, {"example", false}, {"log", false}};

namespace {

int run_init(std::span<const std::string> args) {
  const ParsedArgs a = parse_args(args, kOptions);
  if (a.operands.size() != 1) throw UsageError("init takes one folder");
  const std::string& dir = a.operands[0];
  const bool log = a.has("log");
  if (log && ::access((dir + "/" + kHostConfig).c_str(), F_OK) == 0) {
    // The BBS's own host folder: only the log is added.
    if (a.has("example") || a.has("bbs") || a.has("address") || a.has("help-text"))
      throw UsageError(dir + " already holds init.srv: --log alone adds the run log to it");
    print(make_run_log(dir));
    return 0;
  }
  if (a.has("example")) {
    if (a.has("bbs") || a.has("address") || a.has("help-text"))
      throw UsageError("--example takes no --bbs, --address or --help-text: the sample host has its own");
    copy_example(dir);
    if (log) print(make_run_log(dir));
    return 0;
  }
  const std::string bbs = a.value("bbs", "MYBBS");
  const std::string address = a.value("address", bbs);
  if (!is_bbs_word(bbs)) throw UsageError("--bbs must be one word, not \"" + bbs + "\"");
  if (!is_bbs_word(address)) throw UsageError("--address must be one word, not \"" + address + "\"");

  std::string help_path = a.value("help-text");
  if (help_path.empty()) help_path = installed_help_text();
  if (help_path.empty()) throw HostError("no installed help text (share/torvin/torvin.hlp); give one with --help-text");
  const std::string help = read_file(help_path, "the help text");

  make_folder(dir);
  check_new_host(dir);
  create_file(dir + "/" + kHostConfig, make_init_srv(bbs, address));
  create_file(dir + "/" + std::string(kDirmesName), std::string(dirmes::kRecordSize, '\0'));
  make_folder(dir + "/" + kWorkDir);
  create_file(dir + "/" + kHelpPath, help);
  if (log) (void)make_run_log(dir);
  print("made the host folder " + dir + " for " + bbs + ": init.srv, dirmes.sys (no messages yet), TORVIN/torvin.hlp" +
        (log ? ", TORVIN/torvin.log (the run log), .import.txt.torvin (the import file's mark)" : "") + "\n");
  return 0;
}

}  // namespace

// Ties the name, the summary, the usage text, the function and the options together; kOptions is
// the same table that run_init parses with.
const Command kInitCommand{"init", "make a host folder: init.srv, an empty dirmes.sys, the help text", kUsage, run_init,
                           kOptions};

}  // namespace torvin::host
