/*
 * Turns the command line of torvin-host into an exit status. The first word is either a general
 * option, answered here, or a name looked up in the command table; the command found gets the
 * remaining words, and its return value or exception decides the status. Commands write through
 * print(), which drops write failures, so run_host() must look at the stream once the command has
 * returned. The folder of the running program is the base for finding installed files.
 */
#include "host/torvin_host.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/fatal.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/completion.h"
#include "torvin_version.h"

namespace torvin::host {
namespace {

// One table serves the lookup, the help text and the bash completion, so an entry here reaches all
// three; the help lists commands in this order.
const Command* const kCommands[] = {&kInitCommand,    &kPostCommand,  &kDumpCommand,   &kSendCommand,
                                    &kExplainCommand, &kCheckCommand, &kLockedCommand, &kReportCommand};

void print_usage(std::FILE* out) {
  (void)std::fputs(
      "Usage: torvin-host COMMAND DIR [OPTION...]\n"
      "A stand-in for the BBS that runs the list server torvin: it keeps a host\n"
      "folder, posts messages, sends requests and shows the answers.\n\nCommands:\n",
      out);
  // The precision bounds how much is read, so neither text needs a closing NUL; "send" is padded
  // with four blanks to 8 columns.
  for (const Command* c : kCommands)
    (void)std::fprintf(out, "  %-8.*s %.*s\n", static_cast<int>(c->name.size()), c->name.data(),
                       static_cast<int>(c->summary.size()), c->summary.data());
  (void)std::fputs(
      "\n\"torvin-host COMMAND --help\" tells more. Exit status: 0 done, 1 a fault of\n"
      "the host's files, 2 a wrong command line; \"send\" ends with torvin's own.\n"
      "\"torvin-host --version\" prints the version, \"torvin-host --bash-completion\"\n"
      "the completion script for bash.\n",
      out);
}

}  // namespace

void print(std::string_view bytes) {
  // A failed write leaves the stream's error indicator set, which the
  // tool reports when the command has ended.
  (void)std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

std::string program_dir() {
  std::error_code ec;
  // The error_code overload reports an unreadable link through `ec` instead of throwing; the empty
  // result then means "folder unknown".
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return exe.parent_path().string();
}

namespace {

// `rel` under share/ of the installation (../share beside the program's
// folder) or of the build folder (share beside the program), when readable.
std::string installed_file(const std::string& rel) {
  const std::string dir = program_dir();
  if (dir.empty()) return "";
  // The installed layout is tried first: from /usr/bin, "/usr/bin/../share/" is returned as
  // "/usr/share/".
  for (const char* share : {"/../share/", "/share/"}) {
    std::string path = dir;
    path.append(share).append(rel);
    if (::access(path.c_str(), R_OK) == 0) return std::filesystem::path(path).lexically_normal().string();
  }
  return "";
}

}  // namespace

std::string installed_help_text() { return installed_file("torvin/torvin.hlp"); }

std::string installed_example_host() { return installed_file("doc/torvin/examples/host"); }

int run_host(int argc, const char* const* argv) {
  // Skips the program name, and copes with an argc of 0, where there is none to skip.
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (words.empty()) {
    (void)std::fputs("torvin-host: no command given (see torvin-host --help)\n", stderr);
    return 2;
  }
  const std::string& name = words[0];
  if (name == "--help" || name == "-h" || name == "help") {
    print_usage(stdout);
    return 0;
  }
  if (name == "--bash-completion") {
    print(bash_completion(kCommands));
    return 0;
  }
  if (name == "--version") {
    (void)std::fputs("torvin-host " TORVIN_VERSION "\n", stdout);
    return 0;
  }
  const Command* command = nullptr;
  for (const Command* c : kCommands)
    if (c->name == name) command = c;
  if (command == nullptr) {
    (void)std::fprintf(stderr, "torvin-host: unknown command \"%s\" (see torvin-host --help)\n", name.c_str());
    return 2;
  }
  const std::span<const std::string> args(words.data() + 1, words.size() - 1);
  // Help is looked for before the command parses anything, so "send --help" works without a folder
  // or --from. Words after "--" are left to the command.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      print(command->usage);
      return 0;
    }
  }
  // Each handler flushes standard output first, so that what the command already printed comes
  // before the error line. Other exception types pass to the caller.
  try {
    const int status = command->run(args);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      (void)std::fprintf(stderr, "torvin-host %s: cannot write standard output\n", name.c_str());
      // A failing command keeps its own status: 3 stays 3, while 0 becomes 1.
      return status != 0 ? status : 1;
    }
    return status;
  } catch (const UsageError& e) {
    (void)std::fflush(stdout);
    // One line: what is wrong, and where the command's options are told.
    (void)std::fprintf(stderr, "torvin-host %s: %s (see torvin-host %s --help)\n", name.c_str(), e.text().c_str(),
                       name.c_str());
    return 2;
  } catch (const HostError& e) {
    (void)std::fflush(stdout);
    (void)std::fprintf(stderr, "torvin-host %s: %s\n", name.c_str(), e.text().c_str());
    return 1;
  } catch (const FatalError& e) {
    // A fault of the host's files met through the server's own readers: its
    // line, which ends in a newline, says what and where.
    (void)std::fflush(stdout);
    (void)std::fprintf(stderr, "torvin-host %s: %s", name.c_str(), e.line().c_str());
    return 1;
  }
}

}  // namespace torvin::host
