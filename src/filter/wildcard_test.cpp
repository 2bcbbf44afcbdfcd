#include "filter/wildcard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace torvin {
namespace {

struct Case {
  const char* pattern;
  std::string text;
  int expected;  // what match_pattern gives: 1, 0 or -1
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << "pattern '" << c.pattern << "' text '" << c.text << "'";
}

const std::string kHigh(1, '\xFF');
const std::string kLow(1, '\x80');

const Case kCases[] = {
    {"Q1*", "Q1ABC", 1},   {"Q1*", "Q1", 1},      {"Q1*", "XQ1", 0},
    {"*", "", 1},          {"**", "ANY", 1},      {"***", "", 1},
    {"", "", 1},           {"", "A", 0},
    {"ALL", "ALL", 1},     {"ALL", "all", 0},     {"ALL", "ALLE", 0},   {"ALL", "AL", -1},
    {"?", "A", 1},         {"?", "AB", 0},        {"?", "", -1},
    {"A?C", "ABC", 1},     {"A?C", "AC", -1},
    {"AB*C", "ABC", 1},    {"AB*C", "ABXC", 1},   {"AB*C", "ABCX", -1},
    {"*X*X*", "AXBXC", 1}, {"*X*X*", "AXB", -1},  {"*A*B", "AAAAB", 1}, {"*A*B", "AAAA", -1},
    {"[^A-M]*", "NEWS", 1}, {"[^A-M]*", "KEPS", 0}, {"[^A-M]*", "MAIL", 0}, {"[^A-M]*", "", -1},
    {"[ABC]", "B", 1},     {"[ABC]", "D", 0},     {"[^ABC]", "D", 1},   {"[^ABC]", "B", 0},
    {"[]A]", "]", 1},      {"[]A]", "A", 1},      {"[]A]", "B", 0},
    {"[-A]", "-", 1},      {"[-A]", "A", 1},      {"[A-]", "-", 1},     {"[A-]", "A", 1},
    {"[^]]", "X", 1},      {"[^]]", "]", 0},      {"[^-]", "X", 1},     {"[^-]", "-", 0},
    {"[A-Z]", "M", 1},     {"[A-Z]", "5", 0},     {"[0-9A-Z]", "5", 1},
    {"[Z-A]", "Z", 1},     {"[Z-A]", "A", 0},     {"[Z-A]", "M", 0},
    {"[Z-A-C]", "Z", 1},   {"[Z-A-C]", "A", 1},   {"[Z-A-C]", "C", 1},  {"[Z-A-C]", "D", 0},
    {"[A-C-E]", "A", 1},   {"[A-C-E]", "D", 1},   {"[A-C-E]", "E", 1},  {"[A-C-E]", "F", 0},
    {"[A--]", "A", 1},     {"[A--]", "-", 0},     {"[A--]", "5", 0},
    {"[A-]]", "-]", 1},    {"[A-]]", "A]", 1},    {"[A-]]", "]", 0},
    {"[^-A-C]", "D", 1},   {"[^-A-C]", "B", 0},   {"[^-A-C]", "-", 0},
    {"[*]", "*", 1},       {"[*]", "A", 0},       {"[[]", "[", 1},      {"[\\]", "\\", 1},
    {"\\*", "*", 1},       {"\\*", "A", 0},       {"\\?", "?", 1},      {"\\?", "A", 0},
    {"\\[X", "[X", 1},
    {"A\\", "A", -1},      {"A\\", "A\\", 0},
    {"[QX]?[0-9]*", "QX0ABC", 1}, {"[QX]?[0-9]*", "Q4ABC", 0},
    {"[", "A", 0},         {"[", "", -1},         {"[^", "A", 1},       {"[^", "", -1},
    {"[]", "]", 1},        {"[]", "A", 0},
    {"[AB", "A", 1},       {"[AB", "B", 1},       {"[AB", "AX", 0},
    {"[A-", "A", 1},       {"[A-", "-", 1},       {"[A-", "B", 0},
    // Ranges compare bytes as signed values: 0x80 to 0xFF lie below ASCII.
    {"[A-\xFF]", "A", 1},  {"[A-\xFF]", "B", 0},  {"[A-\xFF]", kHigh, 0},
    {"[\x80-Z]", kLow, 1}, {"[\x80-Z]", kHigh, 1}, {"[\x80-Z]", "Z", 1}, {"[\x80-Z]", "a", 0},
    {"*\xE4*", "X\xE4Y", 1},
};

class MatcherCases : public ::testing::TestWithParam<Case> {};

TEST_P(MatcherCases, GiveTheirOutcome) {
  const Case& c = GetParam();
  EXPECT_EQ(match_pattern(c.text.c_str(), c.pattern), c.expected);
  EXPECT_EQ(wildcard_match(c.text.c_str(), c.pattern), c.expected == 1 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Wildcard, MatcherCases, ::testing::ValuesIn(kCases));

TEST(Wildcard, StarAloneMatchesWithoutReadingTheText) {
  // Not even a NUL-terminated text is needed behind the pointer.
  EXPECT_EQ(wildcard_match(nullptr, "*"), 1);
}

TEST(Wildcard, ManyStarsThatCannotMatchGiveUpQuickly) {
  // Each "*" run would multiply the tries without the abort outcome.
  const std::string text(61, 'A');
  const std::string pattern = "*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*B";
  EXPECT_EQ(match_pattern(text.c_str(), pattern.c_str()), kAbort);
}

// Undoes the escapes of the shared table of cases: \\ \t \n \r \xHH.
std::string unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char next = field[++i];
    switch (next) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'x':
        out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default: out += next; break;
    }
  }
  return out;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.push_back("");
  return fields;
}

// Cases gathered from the test suites of other wildcard matchers, each
// with the outcome this matcher's rules give.
TEST(Wildcard, AgreesWithTheSharedTableOfCases) {
  std::ifstream table(TORVIN_PEER_CASES);
  if (!table) GTEST_SKIP() << "no table of shared cases beside the project";
  std::string line;
  bool header_seen = false;
  int checked = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (!header_seen) {
      header_seen = true;  // the column names
      continue;
    }
    const std::vector<std::string> f = split_tabs(line);
    ASSERT_GE(f.size(), 3u) << line;
    const std::string pattern = unescape(f[0]);
    const std::string text = unescape(f[1]);
    EXPECT_EQ(wildcard_match(text.c_str(), pattern.c_str()), std::stoi(f[2]))
        << "pattern '" << f[0] << "' text '" << f[1] << "' " << (f.size() > 4 ? f[4] : "");
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace torvin
