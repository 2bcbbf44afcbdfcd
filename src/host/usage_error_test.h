// For the unit tests of torvin-host: what a call refuses.
#pragma once

#include <string>

#include "host/command_line.h"

namespace torvin::host {

// The text of the UsageError that `f` throws; empty when it throws none.
template <typename F>
std::string usage_error(F&& f) {
  try {
    f();
  } catch (const UsageError& e) {
    return e.text();
  }
  return "";
}

}  // namespace torvin::host
