// Fuzzes the readers of the host's and the user's text: init.srv, the
// send line, the title and the routing lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "request/host_config.h"
#include "request/request_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!text.empty()) {
    const torvin::Stream stream(fmemopen(text.data(), text.size(), "r"), "init.srv");
    if (stream) torvin::read_host_paths(stream);
  }
  // Each line as the line reader would hand it over: at most 255 bytes.
  const std::string line = text.substr(0, 255);
  if (torvin::scan_sender(line.c_str()).size() > 6) std::abort();
  const torvin::Title title = torvin::scan_title(line.c_str());
  if (title.reply_to.size() > 7 || title.home_bbs.size() > 6) std::abort();
  std::string name;
  torvin::scan_routing_line(line.c_str(), name);
  if (name.size() > 6) std::abort();
  return 0;
}
