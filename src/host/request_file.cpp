#include "host/request_file.h"

#include <ctime>

namespace torvin::host {

std::string request_file_text(const RequestText& r) {
  std::string text = "SP TORVIN < " + r.from + "\n" + r.title + "\n";
  if (!r.bbs.empty()) {
    const std::time_t t = static_cast<std::time_t>(r.time);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char stamp[32];
    (void)std::strftime(stamp, sizeof stamp, "%y%m%d/%H%Mz", &tm);
    text += std::string("R:") + stamp + " @:" + r.bbs + "\n";
  }
  text += r.body;
  if (!r.body.empty() && r.body.back() != '\n') text += '\n';
  return text + "/EX\n";
}

}  // namespace torvin::host
