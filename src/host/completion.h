// The bash completion of torvin-host, made from its table of commands.
#pragma once

#include <span>
#include <string>

#include "host/commands.h"

namespace torvin::host {

// A bash script that completes torvin-host's command names and its own
// options (--help, --version, --bash-completion), then each command's
// options exactly as `commands` gives them (with --help); after an option
// that takes a value what the option's rule says (file names, account
// names, or nothing), and file names for the operands. Sourced by bash, it
// defines the function _torvin_host and binds it to torvin-host.
std::string bash_completion(std::span<const Command* const> commands);

}  // namespace torvin::host
