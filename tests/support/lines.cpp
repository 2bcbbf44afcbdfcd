/*
 * Cuts text at newlines in one forward pass.
 */
#include "support/lines.h"

namespace torvin::test {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    // With end at npos the count overshoots, and substr clamps it.
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

}  // namespace torvin::test
