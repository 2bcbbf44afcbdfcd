/*
 * Renders messages and bookmarks in two forms. The column form passes its texts through
 * printable_text, which loses the exact control bytes, while the JSON form passes them through
 * json_string, which keeps every byte recoverable. Both forms take their date text from utc_date,
 * and each record ends with one newline.
 */
#include "host/dump_format.h"

#include <cstdio>
#include <ctime>

#include "common/printable.h"

namespace torvin::host {
namespace {

// A text for a column: control bytes as ".", the empty text as "-".
std::string shown(std::string_view text) { return text.empty() ? "-" : printable_text(text); }

// The view has a length of one, so a zero byte is still a character here and not an empty text.
std::string shown_char(char c) { return shown(std::string_view(&c, 1)); }

}  // namespace

// Seconds are cut off, not rounded, and negative values fall before 1970: -1 gives 1969-12-31
// 23:59.
std::string utc_date(int32_t seconds) {
  const std::time_t t = seconds;
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[32];
  (void)std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

// The spacing follows the widths in message_line's format; change the two together.
std::string message_header() {
  return "number T S   size to     via          from   origin bid          D date (UTC)"
         "       title\n";
}

// The widths are minimums, so a longer text pushes the later columns right. The title is appended
// outside the fixed buffer, so its length is not bound by it.
std::string message_line(const Message& m) {
  char head[256];
  (void)std::snprintf(head, sizeof head, "%6d %s %s %6d %-6s %-12s %-6s %-6s %-12s %c %s ", m.number,
                      shown_char(m.type).c_str(), shown_char(m.status).c_str(), m.size, shown(m.to).c_str(),
                      shown(m.via).c_str(), shown(m.from).c_str(), m.origin.empty() ? "local" : shown(m.origin).c_str(),
                      shown(m.bid).c_str(), (m.attributes & 1) ? 'D' : '-', utc_date(m.date).c_str());
  return head + printable_text(m.title) + "\n";
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      char esc[8];
      (void)std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string message_json(const Message& m) {
  std::string j = "{\"number\":" + std::to_string(m.number);
  j += ",\"type\":" + json_string(std::string_view(&m.type, 1));
  j += ",\"status\":" + json_string(std::string_view(&m.status, 1));
  j += ",\"size\":" + std::to_string(m.size);
  j += ",\"to\":" + json_string(m.to);
  j += ",\"via\":" + json_string(m.via);
  j += ",\"from\":" + json_string(m.from);
  j += ",\"origin\":" + json_string(m.origin);
  j += std::string(",\"local\":") + (m.origin.empty() ? "true" : "false");
  j += ",\"bid\":" + json_string(m.bid);
  j += ",\"title\":" + json_string(m.title);
  j += ",\"attributes\":" + std::to_string(m.attributes);
  // Bit 0 of the attributes is repeated as a boolean; the full number stands before it, so the
  // other bits are not lost.
  j += std::string(",\"7plus\":") + ((m.attributes & 1) ? "true" : "false");
  j += ",\"date\":" + std::to_string(m.date);
  j += ",\"date_utc\":" + json_string(utc_date(m.date));
  return j + "}\n";
}

std::string bookmark_header() { return "callsign next\n"; }

std::string bookmark_line(const BookmarkRecord& record) {
  char line[64];
  (void)std::snprintf(line, sizeof line, "%-8s %d\n", shown(record.callsign()).c_str(), record.next_number());
  return line;
}

std::string bookmark_json(const BookmarkRecord& record) {
  return "{\"callsign\":" + json_string(record.callsign()) +
         ",\"next_number\":" + std::to_string(record.next_number()) + "}\n";
}

}  // namespace torvin::host
