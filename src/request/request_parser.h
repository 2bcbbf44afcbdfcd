// The request file: the message the host received for the server.
//
//   SP TORVIN < Q1ABC            the send line: "SP", a word, "<", sender
//   350 Q2XYZ @ Q9BBS            the title: a number, optionally a reply-to
//   R:261201/1200z @:Q9BBS.EU    routing lines, newest hop first
//   ...                          the body, which may hold a filter section
//
// A title that does not start with a number is "HELP" (the whole line, any
// case) or unrecognised; for such a title nothing after it is read. Every
// line may end in CR LF, as a host that writes DOS text files ends them:
// the carriage return is then part of the line end (LineEnds::crlf).
#pragma once

#include <cstdint>
#include <string>

#include "filter/filter_section.h"
#include "request/run_log.h"

namespace torvin {

// The incoming request, as parsed from the request file.
struct Request {
  // Reserved request numbers of a title that does not start with a number.
  static constexpr int32_t kHelp = -2;
  static constexpr int32_t kUnrecognised = -1;

  std::string sender;    // at most 6 characters, exactly as written
  std::string reply_to;  // at most 7 characters, upper case; may be empty
  std::string home_bbs;  // at most 6 characters; may be empty
  int32_t request_number = kUnrecognised;
  // What the title is; kNotRead until its line is read.
  RunLogEntry::Title title = RunLogEntry::Title::kNotRead;
  // The title started with a number: the request is answered in full and
  // its file is deleted once the replies are in the import file.
  bool numbered() const { return title == RunLogEntry::Title::kNumber; }
};

// The sender's callsign from the send line, read as "SP %*s < %6s": the
// first at most 6 non-blank characters after the "<"; empty when the line
// has another form.
std::string scan_sender(const char* line);

// What a title line asks for.
struct Title {
  int32_t number = Request::kUnrecognised;  // or Request::kHelp
  // kNumber when the line starts with a number, else kHelp or kUnrecognised
  RunLogEntry::Title kind = RunLogEntry::Title::kUnrecognised;
  std::string reply_to;  // the reply-to callsign, upper case, or empty
  std::string home_bbs;  // the reply-to BBS, upper case, or empty
  bool numbered() const { return kind == RunLogEntry::Title::kNumber; }
};

// Reads a title line. A number (optional sign, after optional white space)
// beyond the 32-bit range reads as the nearest 32-bit value. After it, up to
// 20 further characters may hold a reply-to part "CALL@BBS": at most 7
// characters before the "@" (cut at the first blank), at most 6 non-blank
// characters after it; a rest of any other form is ignored.
Title scan_title(const char* line);

// What a line after the title gives as a home BBS.
enum class RoutingLine {
  other,    // not an "R:" line: the body starts here
  no_name,  // an "R:" line without a name: the scan stops after it
  name,     // an "R:" line naming a BBS
};

// Reads one "R:" line: the name is the text after its first "@" (and one
// ":" right after it) up to the first ".", tab, newline or blank, cut to 6
// characters. It keeps its case.
RoutingLine scan_routing_line(const char* line, std::string& name);

// Reads the request file at `path` into `request`, and writes no file. For
// a numbered title it goes on with the "R:" lines (when the title named no
// BBS) and reads the filter section into `filter` (parse_filter_section);
// what the section asks of the saved filter is left to the caller. Throws
// the fatal lines "Error opening <path>: #<errno>\n" and "Error reading
// <path>: #<errno>\n" for a request file that cannot be opened or read, and
// "Error reading <path>: no sender on its first line\n" when scan_sender
// finds none there (an empty file too); then nothing after that line is
// read.
void parse_request(const std::string& path, Request& request, FilterRun& filter);

}  // namespace torvin
