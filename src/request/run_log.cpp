#include "request/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string_view>

#include "common/printable.h"
#include "common/work_folder.h"

namespace torvin {
namespace {

// `value` as `width` digits at least, with leading zeros.
void append_padded(std::string& out, long value, size_t width) {
  const std::string digits = std::to_string(value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

// "2026-12-24T22:58:01Z": the UTC time, to the second.
std::string iso_time(std::chrono::system_clock::time_point when) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
  const auto as_time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  // Out of the calendar's range: the seconds since 1970 stand instead.
  std::string out;
  if (::gmtime_r(&as_time, &utc) == nullptr) {
    out = '@';
    out += std::to_string(seconds);
    return out;
  }
  append_padded(out, long{utc.tm_year} + 1900, 4);
  out += '-';
  append_padded(out, utc.tm_mon + 1, 2);
  out += '-';
  append_padded(out, utc.tm_mday, 2);
  out += 'T';
  append_padded(out, utc.tm_hour, 2);
  out += ':';
  append_padded(out, utc.tm_min, 2);
  out += ':';
  append_padded(out, utc.tm_sec, 2);
  out += 'Z';
  return out;
}

bool needs_quotes(std::string_view value) {
  return value.empty() || value.find_first_of(" =\"\\") != std::string_view::npos;
}

// " key=value", the value made printable and quoted when it has to be.
void append_field(std::string& out, std::string_view key, std::string_view value) {
  out += ' ';
  out += key;
  out += '=';
  const std::string shown = printable_text(value);
  if (!needs_quotes(shown)) {
    out += shown;
    return;
  }
  out += '"';
  for (const char c : shown) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// A text without the newline that ends it.
std::string_view without_newline(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

std::string title_word(const RunLogEntry& entry) {
  switch (entry.title) {
    case RunLogEntry::Title::kNumber:
      return std::to_string(entry.number);
    case RunLogEntry::Title::kHelp:
      return "help";
    case RunLogEntry::Title::kUnrecognised:
      return "unrecognised";
    case RunLogEntry::Title::kNotRead:
      break;
  }
  return "none";
}

}  // namespace

const char* answer_word(RunLogEntry::Answer answer) {
  switch (answer) {
    case RunLogEntry::Answer::kListing:
      return "listing";
    case RunLogEntry::Answer::kHelp:
      return "help";
    case RunLogEntry::Answer::kRequestError:
      return "request-error";
    case RunLogEntry::Answer::kFilterError:
      return "filter-error";
    case RunLogEntry::Answer::kNone:
      break;
  }
  return "none";
}

std::string format_run_log_line(const RunLogEntry& entry) {
  std::string line = "time=" + iso_time(entry.started);
  append_field(line, "request", entry.request);
  append_field(line, "sender", entry.sender);
  line += " title=" + title_word(entry);
  if (entry.title == RunLogEntry::Title::kNumber && entry.number == 0 && entry.start) {
    line += " start=" + std::to_string(*entry.start);
  }
  line += " answer=";
  line += answer_word(entry.answer);
  if (entry.answer == RunLogEntry::Answer::kListing) line += " lines=" + std::to_string(entry.lines);
  if (!entry.filter_error.empty()) append_field(line, "filter", without_newline(entry.filter_error));
  if (entry.saved) line += " saved=yes";
  if (entry.deleted) line += " deleted=yes";
  if (entry.shown) line += " shown=yes";
  if (entry.interleaved) line += " interleaved=yes";
  if (entry.recovery) {
    line += " recovery=";
    line += recovery_word(*entry.recovery);
  }
  if (!entry.undeleted.empty())
    append_field(line, "undeleted", entry.undeleted + ": #" + std::to_string(entry.undeleted_error));
  line += " status=" + std::to_string(entry.status);
  if (!entry.error_line.empty()) append_field(line, "error", without_newline(entry.error_line));
  line += " ms=" + std::to_string(entry.duration.count());
  line += '\n';
  return line;
}

void append_run_log(const std::string& line) noexcept {
  const int saved_errno = errno;
  // Without O_CREAT the log exists only when the sysop made it; O_NONBLOCK
  // makes a FIFO without a reader fail the open instead of waiting for one.
  int fd;
  while ((fd = ::open(kLogPath, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) < 0 && errno == EINTR) {
  }
  if (fd >= 0) {
    // One write, so that the lines of runs at the same time never mix; a
    // short write is not continued, which would split the line.
    while (::write(fd, line.data(), line.size()) < 0 && errno == EINTR) {
    }
    (void)::close(fd);
  }
  errno = saved_errno;
}

}  // namespace torvin
