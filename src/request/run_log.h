// The run log: one line per run for the sysop, in "TORVIN/torvin.log".
//
// The sysop turns the log on by creating the file (or a FIFO, or a link to
// one); the system never creates it. A run that read init.srv appends one
// line, with one write, once its answer is in or its failure is known.
// A log that cannot be opened or written changes nothing else in the run,
// and without the file not one byte of what the run does changes.
//
// A line is key=value fields separated by one blank, always in this order;
// the fields in brackets stand only when they apply:
//
//   time=2026-12-24T22:58:01Z   the run's start, UTC, to the second
//   request=m1.txt              the request file, as the host named it
//   sender=Q1ABC                the sender as the request file gave it
//   title=4100                  the title: its number, "help" for HELP,
//                               "unrecognised" for any other title, or
//                               "none" when the run ended before it had read
//                               the request to its end and settled its
//                               filter (saved, deleted or loaded it)
//   [start=4100]                title 0: the start its bookmark gave
//   answer=listing              what the user got: "listing", "help",
//                               "request-error", "filter-error", or "none"
//                               when the run failed before its answer was in
//   [lines=12]                  a listing: the number of its lines
//   [filter="..."]              the filter error the run recorded
//   [saved=yes]                 the run saved the sender's filter
//   [deleted=yes]               the run deleted the sender's filter
//                               (these three only with a title read)
//   [shown=yes]                 the run sent the sender's current filter
//   [interleaved=yes]           another program's bytes landed between two
//                               writes of the answer (it does not take the
//                               import file's lock)
//   [recovery=taken-back]       what the run did with a mark that a run left
//                               which died while appending: "taken-back"
//                               (its bytes were cut off the import file), or
//                               why they stay: "nothing-left" (the file was
//                               emptied or replaced, or none of them got
//                               in), "other-bytes" (other bytes stand at
//                               their start), "interleaved", "appended-after"
//                               (another program appended after them; a half
//                               answer stays before its bytes), or
//                               "whole-message" (the file ends in a whole
//                               message where the mark names no end)
//   [undeleted="m1.txt: #13"]   the request file that is still there after
//                               its answer went in, and why it could not be
//                               deleted (the error number)
//   status=0                    the exit status
//   [error="..."]               the line the run wrote on standard error
//   ms=3                        the run's duration in milliseconds
//
// In the request's path, the sender and the texts every byte below 0x20,
// and 0x7F, is written as "." (the texts' own trailing newline is left
// out), so one run is one line; bytes from 0x80 up stay as they are. A value that is empty or holds
// a blank, "=", a double quote or a backslash is written in double quotes,
// with \" for a double quote and \\ for a backslash; every other value
// stands as it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/append_mark.h"

namespace torvin {

// What a run reports. The driver fills it as the run goes: the start and
// the request's path first, the recovery once the import file is open, the
// title and the filter's fields once the request is read and its filter
// settled, the answer's fields as it is written; once the run has ended,
// the sender (as far as it was read), the import file's own account (an
// answer that did not get in is kNone; interleaved), the status, the error
// line and the duration.
struct RunLogEntry {
  enum class Title {
    kNotRead,       // the run ended before the title was read
    kNumber,        // a number, in `number` ("-2" and "-1" too)
    kHelp,          // "HELP"
    kUnrecognised,  // neither a number nor "HELP"
  };
  enum class Answer {
    kNone,  // nothing answered: the run failed, or had not got that far
    kListing,
    kHelp,
    kRequestError,
    kFilterError,
  };

  std::chrono::system_clock::time_point started{};  // the wall clock at the run's start
  std::string request;                              // the request file's path, as the host gave it
  std::string sender;                               // raw: any bytes, may be empty
  Title title = Title::kNotRead;
  int32_t number = 0;            // the title's number, for kNumber
  std::optional<int32_t> start;  // title 0: the bookmark's start, once it was loaded
  Answer answer = Answer::kNone;
  int lines = 0;                          // kListing: the listing's lines
  std::string filter_error;               // the recorded filter error, as recorded; empty for none
  bool saved = false;                     // the sender's filter was saved
  bool deleted = false;                   // the sender's filter was deleted
  bool shown = false;                     // the current-filter reply was sent
  bool interleaved = false;               // another program wrote between the answer's writes
  std::optional<Recovery> recovery;       // what became of a dead run's bytes, when a mark was found
  std::string undeleted;                  // the answered request file that could not be deleted; empty for none
  int undeleted_error = 0;                // and the error number of its deletion
  int status = 0;                         // the exit status
  std::string error_line;                 // the line on standard error, with its newline; empty for none
  std::chrono::milliseconds duration{0};  // from the run's start to its line
};

// The entry's line, ending in "\n", as drawn above. `request` is always
// written (as "" when empty); `filter_error`, `undeleted` and `error_line`
// only when they are not empty, `lines` only for a listing and `start`
// only for the title 0 once it is known.
std::string format_run_log_line(const RunLogEntry& entry);

// The word of answer= for `answer`: "listing", "help", "request-error",
// "filter-error" or "none".
const char* answer_word(RunLogEntry::Answer answer);

// Appends `line` to "TORVIN/torvin.log" with one write, when that file
// exists. The file is never created, and a FIFO without a reader is passed
// by at once. Nothing is reported: a log that cannot be opened or written is
// done without, and errno is left as it was.
void append_run_log(const std::string& line) noexcept;

}  // namespace torvin
