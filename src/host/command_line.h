// The command line of torvin-host: options and operands of a subcommand.
//
// An option is "--name" or "--name VALUE" (also "--name=VALUE"); "--" ends
// the options, and "-" alone is an operand (standard input). A wrong
// command line throws UsageError, which the tool reports with exit status 2.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::host {

// A fault of the command line: one sentence, without the program's name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  std::string text() const { return what(); }
};

// A fault of the host's files or of the data given: one sentence; the tool
// reports it with exit status 1.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  std::string text() const { return what(); }
};

// errno as words, for the sentence of a HostError: "No such file or
// directory (errno 2)".
std::string error_words(int error);

// What the shell completion offers for an option's value.
enum class Completes {
  nothing,   // a callsign, a title, a number: nothing to offer
  files,     // a file name
  accounts,  // an account of the user database
};

struct OptionRule {
  std::string_view name;  // without the leading "--"
  bool takes_value;
  Completes completes = Completes::nothing;
};

struct ParsedArgs {
  std::map<std::string, std::string, std::less<>> options;  // flags map to ""
  std::vector<std::string> operands;

  bool has(std::string_view name) const { return options.find(name) != options.end(); }
  // The option's value, or `fallback` when it was not given.
  std::string value(std::string_view name, const std::string& fallback = "") const;
};

// Splits `args` by the option `rules`. Throws UsageError for an unknown option, an
// option given twice, or a value missing at the end.
ParsedArgs parse_args(std::span<const std::string> args, std::span<const OptionRule> rules);

// The whole text as a decimal 32-bit number (an optional "-" first), or
// UsageError naming `what`.
int32_t parse_int32(std::string_view text, std::string_view what);

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM" (also with "T" between) in UTC, or
// "@SECONDS", as seconds since 1970-01-01 00:00:00 UTC in 32 bits. Throws
// UsageError naming `what` for anything else.
int32_t parse_date(std::string_view text, std::string_view what);

}  // namespace torvin::host
