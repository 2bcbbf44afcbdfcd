// Faults of the environment.
//
// A file the run cannot do without that cannot be opened, read or written
// ends the run with one line on standard error and exit status 1. The line
// travels up to the driver as a FatalError, which undoes what the run
// appended to the import file, prints the line and returns the status.
#pragma once

#include <exception>
#include <string>
#include <string_view>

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

// What a run could not do with a file it needs.
enum class FileAction { opening, reading, writing };

// "Error <opening|reading|writing> <path>: #<error>\n": the one form of the
// line of a file that the run cannot do without.
std::string file_error_line(FileAction action, std::string_view path, int error);

// The same line with `reason` in place of "#<errno>", for a file that is
// there but does not hold what the run needs:
// "Error reading init.srv: no import file on data line 14\n".
std::string file_error_line(FileAction action, std::string_view path, std::string_view reason);

// Throws file_error_line() as a FatalError.
[[noreturn]] void fail(FileAction action, std::string_view path, int error);
[[noreturn]] void fail(FileAction action, std::string_view path, std::string_view reason);

// The line of a run that the machine's memory cannot hold.
inline constexpr char kOutOfMemory[] = "Out of memory.\n";

}  // namespace torvin
