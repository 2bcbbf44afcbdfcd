// A line of the run log "TORVIN/torvin.log" read back, for the report.
//
// torvin writes each line as key=value fields separated by one blank (see
// request/run_log.h). A value is either the bytes up to the next blank, or
// a double quote, the value with \" for a double quote and \\ for a
// backslash, and a double quote. The reader takes the fields in any order,
// passes over a field whose key it does not know, and takes a line only
// when it holds the fields that every version writes: time, sender, title,
// answer, status and ms, each with a value it can read. request= is read
// when it is there; lines of versions before it lack it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "request/run_log.h"

namespace torvin::host {

struct LogLine {
  int64_t time = 0;          // the run's start, in seconds since 1970, UTC
  bool has_request = false;  // the line names its request file
  std::string request;       // the request file's path, as the log gives it
  std::string sender;        // as the log gives it (control bytes are "." there)
  std::string title;         // the title's word: a number, "help", "unrecognised", "none"
  RunLogEntry::Answer answer = RunLogEntry::Answer::kNone;
  int64_t lines = 0;  // a listing's lines; 0 when not given
  bool saved = false;
  bool deleted = false;
  bool shown = false;
  bool interleaved = false;
  std::string recovery;   // the recovery's word; empty for none
  std::string undeleted;  // "FILE: #ERRNO"; empty for none
  int64_t status = 0;
  std::string error;  // the error line without its newline; empty for none
  int64_t ms = 0;     // the run's duration
};

// Reads `text`, one line without its newline, into `out`, whose strings
// keep their room from line to line. False when the line is not one of the
// run log (a field without "=", a quote that does not end, a value that
// cannot be read, a field missing that every line has); `out` is then
// unspecified.
bool parse_log_line(std::string_view text, LogLine& out);

// The seconds since 1970 of "YYYY-MM-DDTHH:MM:SSZ" as torvin writes it
// (also "@SECONDS", its form for a clock outside the calendar), or nothing.
std::optional<int64_t> parse_log_time(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ", as torvin writes a time; "@SECONDS" outside the
// years 0 to 9999.
std::string format_log_time(int64_t seconds);

}  // namespace torvin::host
