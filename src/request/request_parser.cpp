#include "request/request_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/ascii.h"
#include "common/fatal.h"
#include "common/line_reader.h"

namespace torvin {
namespace {

constexpr size_t kMaxBbsName = 6;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string scan_sender(const char* line) {
  char sender[7] = {};
  (void)std::sscanf(line, "SP %*s < %6s", sender);  // no match leaves it empty
  return sender;
}

Title scan_title(const char* line) {
  Title title;
  const char* p = line;
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (!is_digit(*p)) {
    if (equals_ignoring_case(line, "HELP\n")) {
      title.number = Request::kHelp;
      title.kind = RunLogEntry::Title::kHelp;
    }
    return title;
  }

  // Saturates at the 32-bit limits instead of wrapping around.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; is_digit(*p); ++p) value = std::min(value * 10 + (*p - '0'), kLimit);
  if (negative) value = -value;
  value = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  title.number = static_cast<int32_t>(value);
  title.kind = RunLogEntry::Title::kNumber;

  char rest[21] = {};
  if (std::sscanf(p, " %20[^\n]", rest) != 1) return title;
  char reply_to[8] = {};
  char home_bbs[7] = {};
  if (std::sscanf(rest, "%7[^@]@%6s", reply_to, home_bbs) != 2) return title;
  if (char* blank = std::strchr(reply_to, ' ')) *blank = '\0';
  title.reply_to = reply_to;
  title.home_bbs = home_bbs;
  to_upper_ascii(title.reply_to);
  to_upper_ascii(title.home_bbs);
  return title;
}

RoutingLine scan_routing_line(const char* line, std::string& name) {
  if (std::strncmp(line, "R:", 2) != 0) return RoutingLine::other;
  const char* at = std::strchr(line, '@');
  if (at == nullptr) return RoutingLine::no_name;
  const char* start = at + 1;
  if (*start == ':') ++start;
  const char* stop = std::strpbrk(start, ".\t\n ");
  if (stop == nullptr) return RoutingLine::no_name;
  name.assign(start, std::min(static_cast<size_t>(stop - start), kMaxBbsName));
  return RoutingLine::name;
}

void parse_request(const std::string& path, Request& request, FilterRun& filter) {
  const Stream stream = open_or_die(path, "rt");
  LineBuffer line(LineEnds::crlf);
  line.read(stream);
  request.sender = scan_sender(line.c_str());
  // A reply to an empty callsign cannot be delivered: such a request is a
  // fault of the host's files, kept for the sysop to look at.
  if (request.sender.empty()) fail(FileAction::reading, path, "no sender on its first line");

  line.read(stream);  // a missing title reads as the empty line
  Title title = scan_title(line.c_str());
  request.request_number = title.number;
  request.title = title.kind;
  request.reply_to = std::move(title.reply_to);
  request.home_bbs = std::move(title.home_bbs);
  if (!request.numbered()) return;

  if (request.home_bbs.empty()) {
    // The last "R:" line that names a BBS decides.
    while (line.read(stream)) {
      std::string name;
      const RoutingLine kind = scan_routing_line(line.c_str(), name);
      if (kind == RoutingLine::other) {
        // The body starts here: go back to the start of its first line.
        stream.seek(stream.tell() - static_cast<long>(line.taken()));
        break;
      }
      if (kind == RoutingLine::no_name) break;
      request.home_bbs = std::move(name);
    }
  }

  parse_filter_section(filter, stream);
}

}  // namespace torvin
