/*
 * Spells a text as a test name byte by byte, so "a-b" and "a b" both give "a_b".
 */
#include "support/case_name.h"

namespace torvin::test {

std::string CaseName(std::string_view text) {
  std::string name;
  for (const char c : text) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += kept ? c : '_';
  }
  return name.empty() ? std::string("empty") : name;
}

}  // namespace torvin::test
