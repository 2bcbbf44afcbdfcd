// The subcommands of torvin-host, one file each, and what they share.
//
// Each subcommand takes the words after its name and returns the exit
// status; a wrong command line throws UsageError (exit status 2), a fault
// of the host's files HostError (exit status 1).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/command_line.h"

namespace torvin::host {

struct Command {
  std::string_view name;
  std::string_view summary;  // one line for the tool's usage text
  std::string_view usage;    // the whole --help text of the subcommand
  int (*run)(std::span<const std::string> args);
  std::span<const OptionRule> options;  // what parse_args takes; the shell completion offers them
};

// The subcommands, each defined in its own file.
extern const Command kInitCommand;
extern const Command kPostCommand;
extern const Command kDumpCommand;
extern const Command kSendCommand;
extern const Command kExplainCommand;
extern const Command kCheckCommand;
extern const Command kLockedCommand;
extern const Command kReportCommand;

// The folder that holds the running torvin-host, from /proc/self/exe;
// empty when it cannot be told.
std::string program_dir();

// The sample host that "init --example" copies: the installed one
// (share/doc/torvin/examples/host beside the program's bin folder, or in
// the build folder beside the program). Empty when there is none.
std::string installed_example_host();

// The help text that "init" puts in a new host folder: the installed one
// (share/torvin/torvin.hlp beside the program's bin folder, or in the
// build folder beside the program). Empty when there is none.
std::string installed_help_text();

// Writes all of `bytes` to standard output.
void print(std::string_view bytes);

}  // namespace torvin::host
