// Faults of the environment.
//
// A file the run cannot do without that cannot be opened, read or written
// ends the run with one line on standard error and exit status 1. The line
// travels up to the driver as a FatalError, which undoes what the run
// appended to the import file, prints the line and returns the status.
#pragma once

#include <exception>
#include <string>

namespace torvin {

class FatalError : public std::exception {
 public:
  explicit FatalError(std::string line) : line_(std::move(line)) {}
  // The whole line for standard error, with its newline.
  const std::string& line() const { return line_; }
  const char* what() const noexcept override { return line_.c_str(); }

 private:
  std::string line_;
};

// The line of a file that the run cannot open or read:
// "Error <doing> <path>: #<errno>\n", `doing` being "opening" or "reading".
std::string file_error_line(const char* doing, const std::string& path, int error);

// Formats the line printf-style and throws it as a FatalError.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace torvin
