/*
 * Composes the text of a request message: send line, title, an optional "R:" line, body and the
 * closing "/EX". check_sender passes the same send line through the parser's scan_sender, so a
 * sender is accepted only if it reads back unchanged.
 */
#include "host/request_file.h"

#include <ctime>

#include "host/command_line.h"
#include "host/message.h"
#include "request/request_parser.h"

namespace torvin::host {

namespace {

std::string send_line(const std::string& from) { return "SP TORVIN < " + from + "\n"; }

}  // namespace

std::string read_sender(const std::string& from) { return scan_sender(send_line(from).c_str()); }

void check_sender(const std::string& from) {
  check_field(from, kMaxCall, "from");
  const std::string read = read_sender(from);
  if (read != from)
    throw UsageError("from \"" + from + "\" is not one word: torvin reads the sender \"" + read + "\" from it");
}

std::string request_file_text(const RequestText& r) {
  std::string text = send_line(r.from) + r.title + "\n";
  // Without a BBS there is no such line; time 1797144000 gives "R:261213/0640z".
  if (!r.bbs.empty()) {
    const std::time_t t = static_cast<std::time_t>(r.time);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char stamp[32];
    (void)std::strftime(stamp, sizeof stamp, "%y%m%d/%H%Mz", &tm);
    text += std::string("R:") + stamp + " @:" + r.bbs + "\n";
  }
  text += r.body;
  // Keeps "/EX" on a line of its own.
  if (!r.body.empty() && r.body.back() != '\n') text += '\n';
  return text + "/EX\n";
}

}  // namespace torvin::host
