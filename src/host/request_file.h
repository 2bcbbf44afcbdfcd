// The request file: a message to TORVIN as the BBS hands it over.
#pragma once

#include <cstdint>
#include <string>

namespace torvin::host {

struct RequestText {
  std::string from;   // the user
  std::string title;  // the message title
  std::string bbs;    // named in the R: line; none when empty
  std::string body;   // the message text, as given
  int64_t time = 0;   // when the BBS received it, for the R: line
};

// The sender as torvin reads it from the send line "SP TORVIN < FROM".
std::string read_sender(const std::string& from);

// Throws UsageError unless `from` is a sender that torvin reads back
// unchanged from the send line "SP TORVIN < FROM": a callsign as post takes
// one (at most 6 characters, no NUL, tab or line end) and one word, since
// the sender ends at the first blank.
void check_sender(const std::string& from);

// The file's text:
//   SP TORVIN < FROM
//   TITLE
//   R:yymmdd/hhmmz @:BBS        (UTC; left out without a BBS)
//   body lines                  (a last line without "\n" gets one)
//   /EX
std::string request_file_text(const RequestText& request);

}  // namespace torvin::host
