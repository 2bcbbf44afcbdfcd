// The bash completion of torvin-host, made from its table of commands.
#pragma once

#include <span>
#include <string>

#include "host/commands.h"

namespace torvin::host {

// A bash script that completes torvin-host's command names, then each
// command's options exactly as `commands` gives them (with --help), file
// names for an option's value and for the operands. Sourced by bash, it
// defines the function _torvin_host and binds it to torvin-host.
std::string bash_completion(std::span<const Command> commands);

}  // namespace torvin::host
