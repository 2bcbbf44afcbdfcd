// The lines of "torvin-host dump": readable columns and JSON lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/bookmark_record.h"
#include "host/message.h"

namespace torvin::host {

// The head line over message_line's columns.
std::string message_header();
// One message, every field the server reads, in columns, with "\n".
std::string message_line(const Message& m);
// One message as a JSON object on one line, with "\n".
std::string message_json(const Message& m);

std::string bookmark_header();
std::string bookmark_line(const BookmarkRecord& record);
std::string bookmark_json(const BookmarkRecord& record);

// `text` as a JSON string with its quotes; a byte from 0x80 up is read as
// the Latin-1 character of that value.
std::string json_string(std::string_view text);

// "YYYY-MM-DD HH:MM" in UTC.
std::string utc_date(int32_t seconds);

}  // namespace torvin::host
