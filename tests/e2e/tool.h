// Running torvin-host (or any program) in a folder of a test's own, and
// reading the files of the project that the tests hold the programs to.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace torvin::test {

// A fresh, empty temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& rel) const { return dir_ + "/" + rel; }

 private:
  std::string dir_;
};

struct ToolResult {
  int status = -1;         // exit status; -1 when it did not exit normally
  std::string out;         // standard output
  std::string err;         // standard error
  bool timed_out = false;  // killed when its time was up
};

// Runs `program` with `args` in the folder `cwd`, `input` on standard input.
// With a `time_limit`, a program that has not ended by then is killed.
ToolResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                       const std::string& input = "", std::chrono::milliseconds time_limit = {});

// Runs the built torvin-host.
ToolResult run_host_tool(const std::vector<std::string>& args, const std::string& cwd, const std::string& input = "");

// The bytes of a file, or "<missing PATH>" when it cannot be read.
std::string file_bytes(const std::string& path);
// Writes (replaces) a file.
void write_file(const std::string& path, const std::string& bytes);
// The bytes of a file of the project, by its path from the project's top.
std::string project_file(const std::string& rel);
// The names below `dir`, sorted, folders with a trailing "/".
std::vector<std::string> tree(const std::string& dir);

}  // namespace torvin::test
