/*
 * Supplies the host binary and source folder to the process and file helpers.
 */
#include "tool.h"

namespace torvin::test {

ProcessResult run_host_tool(const std::vector<std::string>& args, const std::string& cwd, const std::string& input) {
  return run_program(TORVIN_HOST_BINARY, args, cwd, input);
}

// Adds the slash itself, so `rel` needs none in front.
std::string project_file(const std::string& rel) { return read_file(std::string(TORVIN_SOURCE_DIR) + "/" + rel); }

}  // namespace torvin::test
