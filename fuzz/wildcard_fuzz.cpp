// Fuzzes the wildcard matcher against a plain dynamic-programming matcher
// of the same pattern language, which tries every split and so shows that
// giving up early never changes an outcome; and the compiled pattern of the
// filter against the matcher. Input: pattern NUL text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filter/wildcard.h"

namespace {

// A second, plainer model of a character class.
struct Class {
  bool negated = false;
  std::vector<char> members;
  std::vector<std::pair<int8_t, int8_t>> ranges;
  bool accepts(char c) const {
    bool found = false;
    for (char m : members) found = found || m == c;
    for (auto [lo, hi] : ranges) found = found || (lo <= static_cast<int8_t>(c) && static_cast<int8_t>(c) <= hi);
    return found != negated;
  }
};

Class parse_class(const std::string& p, size_t& i) {
  Class k;
  if (i < p.size() && p[i] == '^') {
    k.negated = true;
    ++i;
  }
  bool have_last = false;
  char last = 0;  // the character a "-" would start a range from
  if (i < p.size() && (p[i] == ']' || p[i] == '-')) {
    k.members.push_back(p[i]);
    last = p[i++];
    have_last = true;
  }
  while (i < p.size() && p[i] != ']') {
    if (p[i] == '-' && have_last && i + 1 < p.size() && p[i + 1] != ']') {
      k.ranges.emplace_back(static_cast<int8_t>(last), static_cast<int8_t>(p[i + 1]));
      last = p[i + 1];
      i += 2;
      continue;
    }
    k.members.push_back(p[i]);
    last = p[i++];
    have_last = true;
  }
  if (i < p.size()) ++i;
  return k;
}

// Pattern elements: '*', '?', a class, or a literal byte.
struct Element {
  enum Kind { star, any, klass, literal } kind;
  char byte = 0;
  Class k;
};

std::vector<Element> elements(const std::string& p, bool& never) {
  std::vector<Element> out;
  never = false;
  size_t i = 0;
  while (i < p.size()) {
    const char c = p[i++];
    if (c == '*')
      out.push_back({Element::star, 0, {}});
    else if (c == '?')
      out.push_back({Element::any, 0, {}});
    else if (c == '[')
      out.push_back({Element::klass, 0, parse_class(p, i)});
    else if (c == '\\') {
      if (i == p.size())
        never = true;  // a final backslash matches nothing
      else
        out.push_back({Element::literal, p[i++], {}});
    } else {
      out.push_back({Element::literal, c, {}});
    }
  }
  return out;
}

bool reference_match(const std::string& text, const std::string& pattern) {
  bool never = false;
  const std::vector<Element> e = elements(pattern, never);
  if (never) return false;
  const size_t n = text.size(), m = e.size();
  // ok[i][j]: text from i matches elements from j.
  std::vector<std::vector<char>> ok(n + 1, std::vector<char>(m + 1, 0));
  ok[n][m] = 1;
  for (size_t j = m; j-- > 0;)
    for (size_t i = n + 1; i-- > 0;) {
      const Element& el = e[j];
      if (el.kind == Element::star) {
        ok[i][j] = static_cast<char>(ok[i][j + 1] || (i < n && ok[i + 1][j]));
      } else if (i < n) {
        const bool one = el.kind == Element::any || (el.kind == Element::literal && el.byte == text[i]) ||
                         (el.kind == Element::klass && el.k.accepts(text[i]));
        ok[i][j] = static_cast<char>(one && ok[i + 1][j + 1]);
      }
    }
  return ok[0][0] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  if (nul == std::string::npos) return 0;
  const std::string pattern = input.substr(0, nul);
  std::string text = input.substr(nul + 1);
  text = text.substr(0, text.find('\0'));
  if (pattern.size() > 64 || text.size() > 64) return 0;
  const int got = torvin::wildcard_match(text.c_str(), pattern.c_str());
  if (got != (reference_match(text, pattern) ? 1 : 0)) std::abort();
  const int outcome = torvin::match_pattern(text.c_str(), pattern.c_str());
  const torvin::CompiledPattern compiled(pattern.c_str());
  if (compiled.matches(text) != (outcome == torvin::kMatch)) std::abort();
  return 0;
}
