// A message of the host's directory as torvin-host writes and shows it.
//
// The byte layout is the server's own (common/dir_record.h); this file only
// fills a record from named fields and takes one apart again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/dir_record.h"

namespace torvin::host {

struct Message {
  char type = 'B';    // 'B' bulletin, 'P' personal message, ...
  char status = 'N';  // 'K' killed and 'A' archived are never listed
  int32_t number = 0;
  int32_t size = 0;
  std::string origin;  // the BBS it came from; empty: entered at this host
  std::string via;     // routing address, "AMSAT.WW"
  std::string from;
  std::string to;
  std::string bid;
  std::string title;
  uint8_t attributes = 0;  // bit 0: the message carries a 7plus file
  int32_t date = 0;        // seconds since 1970-01-01 00:00:00 UTC

  friend bool operator==(const Message&, const Message&) = default;
};

// The longest text each field takes; a longer one is refused, never cut.
inline constexpr size_t kMaxOrigin = dirmes::kOriginWidth - 1;
inline constexpr size_t kMaxVia = dirmes::kViaWidth - 1;
inline constexpr size_t kMaxCall = dirmes::kFromWidth - 1;
inline constexpr size_t kMaxBid = dirmes::kBidWidth - 1;
inline constexpr size_t kMaxTitle = dirmes::kTitleWidth;  // may fill its field

// Throws UsageError naming the first field that does not fit its room or
// holds a NUL, tab or line end.
void check_message(const Message& message);

// Throws UsageError, naming the field as `what`, when `text` is longer than
// `most` characters or holds a NUL, tab or line end: the check of each
// text field of check_message.
void check_field(std::string_view text, size_t most, std::string_view what);

using RecordBytes = std::array<unsigned char, dirmes::kRecordSize>;

// The 194 bytes of `message` (which check_message accepted): texts ended by
// a NUL where they leave room, every byte that is not read left 0.
RecordBytes encode_message(const Message& message);

// The fields of a record, texts as far as the server reads them; `origin`
// is the text at its field (empty for a local message).
Message decode_message(const DirRecord& record);

// The fields that a message line's columns and post's options set, in the
// order of the columns.
inline constexpr std::string_view kFieldNames[] = {"type", "status", "to",   "via",  "from",      "origin",
                                                   "bid",  "title",  "size", "date", "attributes"};

// Sets field `field` (an index of kFieldNames) of `message` from `text`:
// the type and status one character (not a NUL or tab), the origin "local"
// for a message entered at this host, the size a 32-bit number, the date
// as parse_date reads it, the attributes a number from 0 to 255; the texts
// as they are (check_message judges them). Throws UsageError naming the
// field as `what`.
void set_field(Message& message, size_t field, std::string_view text, std::string_view what);

// One line of a message list for "post --from-file": tab-separated
//   type status to via from origin bid title size date attributes
// where an empty or missing column keeps the value of `defaults`. Throws
// UsageError for a column that does not parse and for a message that
// check_message refuses.
Message parse_message_line(std::string_view line, const Message& defaults);

}  // namespace torvin::host
