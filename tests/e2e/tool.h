// Running the built torvin-host in a folder of a test's own, and reading
// the files of the project that the tests hold the programs to.
#pragma once

#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace torvin::test {

// Runs the built torvin-host with `args` in the folder `cwd`, `input` on
// standard input.
ProcessResult run_host_tool(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& input = "");

// The bytes of a file of the project, by its path from the project's top.
std::string project_file(const std::string& rel);

}  // namespace torvin::test
