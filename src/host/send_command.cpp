// torvin-host send: a request to TORVIN, delivered the way the BBS does.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/append_mark.h"
#include "common/mark_path.h"
#include "common/work_folder.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/host_folder.h"
#include "host/request_file.h"
#include "host/whole_file.h"

namespace torvin::host {

constexpr std::string_view kUsage =
    "Usage: torvin-host send DIR --from CALL --title TITLE [--body FILE|-]\n"
    "                            [--bbs NAME] [--torvin PROGRAM]\n"
    "Writes a request file in the host folder DIR as the BBS writes a message to\n"
    "TORVIN (\"SP TORVIN < CALL\", the title, an R: line naming the BBS, the body,\n"
    "\"/EX\"), runs torvin in DIR on it, and prints the messages that torvin\n"
    "appended to the import file (all of its answer, also when it first took back\n"
    "a killed run's bytes). The exit status is torvin's; its error line, if\n"
    "any, is on standard error. The request file is removed after an answered\n"
    "request and kept (its name on standard error) after a failed one.\n"
    "Options:\n"
    "  --from CALL       the user who sends the request: at most 6 characters, one\n"
    "                    word (torvin reads the sender up to its first blank)\n"
    "  --title TITLE     what the user asks for: 4100, 0, \"4100 Q2XYZ @ Q8BBS\", HELP\n"
    "  --body FILE       the message text (\"-\": standard input), for example a\n"
    "                    filter section; none by default\n"
    "  --bbs NAME        the BBS named in the R: line (default: the hierarchical\n"
    "                    address in init.srv, else its callsign)\n"
    "  --torvin PROGRAM  the server to run (default: the torvin beside torvin-host,\n"
    "                    else the one on PATH)\n";

namespace {

// Where the answer of the run about to start will begin in the import
// file: its end, or the start of a dead run's bytes that the run will take
// back first (by the server's own rule). 0 when the file is missing.
off_t answer_start(const HostFolder& host) {
  // A look without the lock: what the run will find unless another
  // program comes first. The run takes over the mark that an older
  // version left in the work folder when its own is empty.
  std::string text;
  if (const std::string mark = import_mark_path(host.import_path); !mark.empty())
    (void)read_whole(mark, text);  // an unreadable mark is none
  if (text.empty()) (void)read_whole(host.path(kOlderMarkPath), text);
  const MarkOutcome next = mark_outcome(text, host.import_path);
  return static_cast<off_t>(next.recovery == Recovery::kTakeBack ? next.mark->start : next.import_size);
}

// The server to run: an absolute path, or a bare name for a PATH lookup.
std::string find_torvin(const std::string& given) {
  if (!given.empty()) {
    if (given.find('/') == std::string::npos) return given;
    return std::filesystem::absolute(given).string();
  }
  const std::string dir = program_dir();
  if (!dir.empty() && ::access((dir + "/torvin").c_str(), X_OK) == 0) return dir + "/torvin";
  return "torvin";
}

// Runs `program` in `dir` with the one argument; gives its exit status
// (128 + the signal when it was killed, 127 when it could not be run).
int run_in(const std::string& dir, const std::string& program, const std::string& argument) {
  (void)std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw HostError("cannot start torvin: " + error_words(errno));
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) {
      (void)std::fprintf(stderr, "torvin-host send: cannot enter %s: %s\n", dir.c_str(), error_words(errno).c_str());
      ::_exit(127);
    }
    const char* argv[] = {"torvin", argument.c_str(), nullptr};
    ::execvp(program.c_str(), const_cast<char* const*>(argv));
    (void)std::fprintf(stderr, "torvin-host send: cannot run %s: %s\n", program.c_str(), error_words(errno).c_str());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw HostError("lost torvin: " + error_words(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

}  // namespace

// The options of "send", for the command line and the shell completion.
constexpr OptionRule kOptions[] = {{"from", true},
                                   {"title", true},
                                   {"body", true, Completes::files},
                                   {"bbs", true},
                                   {"torvin", true, Completes::files}};

namespace {

int run_send(std::span<const std::string> args) {
  const ParsedArgs a = parse_args(args, kOptions);
  if (a.operands.size() != 1) throw UsageError("send takes one host folder");
  if (!a.has("from")) throw UsageError("send needs --from CALL");
  if (!a.has("title")) throw UsageError("send needs --title TITLE");
  RequestText request;
  request.from = a.value("from");
  request.title = a.value("title");
  for (const std::string* text : {&request.from, &request.title})
    if (text->find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos)
      throw UsageError("--from and --title must be one line");
  if (request.from.empty()) throw UsageError("--from must not be empty");
  check_sender(request.from);

  const HostFolder host = open_host_folder(a.operands[0]);
  request.bbs = a.value("bbs", host.address);
  if (request.bbs.empty()) request.bbs = host.callsign;
  if (a.has("body")) request.body = read_input(a.value("body"));
  request.time = static_cast<int64_t>(std::time(nullptr));

  const std::string name = "request-" + std::to_string(::getpid()) + ".txt";
  const std::string path = host.path(name);
  create_file(path, request_file_text(request));

  const off_t before = answer_start(host);
  const int status = run_in(host.dir, find_torvin(a.value("torvin")), name);
  std::string answer;
  (void)read_whole(host.import_path, answer, before);  // none when the import file cannot be read
  print(answer);
  (void)std::fflush(stdout);
  if (status == 0) {
    ::unlink(path.c_str());  // the BBS puts away what was answered
  } else if (::access(path.c_str(), F_OK) == 0) {
    (void)std::fprintf(stderr, "torvin-host send: torvin ended with status %d; the request stays in %s\n", status,
                       path.c_str());
  }
  return status;
}

}  // namespace

const Command kSendCommand{"send", "send a request to TORVIN and print its answer", kUsage, run_send, kOptions};

}  // namespace torvin::host
