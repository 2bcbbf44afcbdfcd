#include "filter/wildcard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace torvin {
namespace {

// One row of the table. The text is a std::string so that a row can also take kHigh or kLow.
struct Case {
  const char* pattern;
  std::string text;
  int expected;  // what match_pattern gives: 1, 0 or -1
};

// GoogleTest prints a parameter through this operator, so a failing row shows its pattern and text
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << "pattern '" << c.pattern << "' text '" << c.text << "'";
}

// These two must stand before kCases, which copies them: objects of one source file are
// initialized in the order of their definitions.
const std::string kHigh(1, '\xFF');
const std::string kLow(1, '\x80');

// The outcome -1 means that the text ended while the pattern still wanted a character, 0 that a
// character was refused or left over: "ALL" gives -1 on "AL" and 0 on "ALLE". In a set, the end of
// one range can start the next, so "[A-C-E]" takes D. A range that runs downwards takes just its
// first character, so "[Z-A]" takes Z but neither A nor M.
const Case kCases[] = {
    {"Q1*", "Q1ABC", 1},
    {"Q1*", "Q1", 1},
    {"Q1*", "XQ1", 0},
    {"*", "", 1},
    {"**", "ANY", 1},
    {"***", "", 1},
    {"", "", 1},
    {"", "A", 0},
    {"ALL", "ALL", 1},
    {"ALL", "all", 0},
    {"ALL", "ALLE", 0},
    {"ALL", "AL", -1},
    {"?", "A", 1},
    {"?", "AB", 0},
    {"?", "", -1},
    {"A?C", "ABC", 1},
    {"A?C", "AC", -1},
    {"AB*C", "ABC", 1},
    {"AB*C", "ABXC", 1},
    {"AB*C", "ABCX", -1},
    {"*X*X*", "AXBXC", 1},
    {"*X*X*", "AXB", -1},
    {"*A*B", "AAAAB", 1},
    {"*A*B", "AAAA", -1},
    {"[^A-M]*", "NEWS", 1},
    {"[^A-M]*", "KEPS", 0},
    {"[^A-M]*", "MAIL", 0},
    {"[^A-M]*", "", -1},
    {"[ABC]", "B", 1},
    {"[ABC]", "D", 0},
    {"[^ABC]", "D", 1},
    {"[^ABC]", "B", 0},
    {"[]A]", "]", 1},
    {"[]A]", "A", 1},
    {"[]A]", "B", 0},
    {"[-A]", "-", 1},
    {"[-A]", "A", 1},
    {"[A-]", "-", 1},
    {"[A-]", "A", 1},
    {"[^]]", "X", 1},
    {"[^]]", "]", 0},
    {"[^-]", "X", 1},
    {"[^-]", "-", 0},
    {"[A-Z]", "M", 1},
    {"[A-Z]", "5", 0},
    {"[0-9A-Z]", "5", 1},
    {"[Z-A]", "Z", 1},
    {"[Z-A]", "A", 0},
    {"[Z-A]", "M", 0},
    {"[Z-A-C]", "Z", 1},
    {"[Z-A-C]", "A", 1},
    {"[Z-A-C]", "C", 1},
    {"[Z-A-C]", "D", 0},
    {"[A-C-E]", "A", 1},
    {"[A-C-E]", "D", 1},
    {"[A-C-E]", "E", 1},
    {"[A-C-E]", "F", 0},
    {"[A--]", "A", 1},
    {"[A--]", "-", 0},
    {"[A--]", "5", 0},
    {"[A-]]", "-]", 1},
    {"[A-]]", "A]", 1},
    {"[A-]]", "]", 0},
    {"[^-A-C]", "D", 1},
    {"[^-A-C]", "B", 0},
    {"[^-A-C]", "-", 0},
    {"[*]", "*", 1},
    {"[*]", "A", 0},
    {"[[]", "[", 1},
    {"[\\]", "\\", 1},
    {"\\*", "*", 1},
    {"\\*", "A", 0},
    {"\\?", "?", 1},
    {"\\?", "A", 0},
    {"\\[X", "[X", 1},
    {"A\\", "A", -1},
    {"A\\", "A\\", 0},
    {"[QX]?[0-9]*", "QX0ABC", 1},
    {"[QX]?[0-9]*", "Q4ABC", 0},
    {"[", "A", 0},
    {"[", "", -1},
    {"[^", "A", 1},
    {"[^", "", -1},
    {"[]", "]", 1},
    {"[]", "A", 0},
    {"[AB", "A", 1},
    {"[AB", "B", 1},
    {"[AB", "AX", 0},
    {"[A-", "A", 1},
    {"[A-", "-", 1},
    {"[A-", "B", 0},
    // Ranges compare bytes as signed values: 0x80 to 0xFF lie below ASCII.
    {"[A-\xFF]", "A", 1},
    {"[A-\xFF]", "B", 0},
    {"[A-\xFF]", kHigh, 0},
    {"[\x80-Z]", kLow, 1},
    {"[\x80-Z]", kHigh, 1},
    {"[\x80-Z]", "Z", 1},
    {"[\x80-Z]", "a", 0},
    {"*\xE4*", "X\xE4Y", 1},
};

class MatcherCases : public ::testing::TestWithParam<Case> {};

TEST_P(MatcherCases, GiveTheirOutcome) {
  const Case& c = GetParam();
  EXPECT_EQ(match_pattern(c.text.c_str(), c.pattern), c.expected);
  EXPECT_EQ(wildcard_match(c.text.c_str(), c.pattern), c.expected == 1 ? 1 : 0);
  EXPECT_EQ(CompiledPattern(c.pattern).matches(c.text), c.expected == kMatch);
}

INSTANTIATE_TEST_SUITE_P(Wildcard, MatcherCases, ::testing::ValuesIn(kCases));

TEST(Wildcard, StarAloneMatchesWithoutReadingTheText) {
  // Not even a NUL-terminated text is needed behind the pointer.
  EXPECT_EQ(wildcard_match(nullptr, "*"), 1);
}

// (*A)^k*B against a text of "A"s: each "*" run would multiply the tries
// without the abort outcome. The steps stay those of "*B" alone, and one
// more for each character of the pattern.
TEST(Wildcard, ManyStarsThatCannotMatchGiveUpQuickly) {
  const std::string text(61, 'A');
  size_t single = 0;
  EXPECT_EQ(match_pattern(text.c_str(), "*B", single), kAbort);
  EXPECT_EQ(single, text.size());  // each place of the "*", no test of "B"
  for (int stars = 1; stars <= 30; ++stars) {
    std::string pattern;
    for (int k = 0; k < stars; ++k) pattern += "*A";
    pattern += "*B";
    size_t steps = 0;
    EXPECT_EQ(match_pattern(text.c_str(), pattern.c_str(), steps), kAbort);
    ASSERT_LE(steps, single + pattern.size()) << stars << " stars";
  }
}

using Form = CompiledPattern::Form;

// The form is checked apart from the outcomes, because a pattern sorted into the general form
// could still give the right answers.
struct FormCase {
  const char* pattern;
  Form form;
  // The outcomes the generated texts bring out, as "M" (kMatch), "N"
  // (kNoMatch) and "A" (kAbort): a pattern that starts with "*" never
  // gives kNoMatch, and a final backslash never lets a text match.
  const char* outcomes;
};

// A run of stars counts as one star, and an escaped character as a plain one: "A\\*B" is exact and
// "*B\\*" a suffix. A "?", a set, a star between two literals or a final backslash makes the form
// general.
const FormCase kFormCases[] = {
    {"*", Form::any, "M"},
    {"***", Form::any, "M"},
    {"", Form::exact, "MN"},
    {"AB", Form::exact, "MNA"},
    {"A\\*B", Form::exact, "MNA"},
    {"AB*", Form::prefix, "MNA"},
    {"A**", Form::prefix, "MNA"},
    {"\\?A*", Form::prefix, "MNA"},
    {"*AB", Form::suffix, "MA"},
    {"**BA", Form::suffix, "MA"},
    {"*AA", Form::suffix, "MA"},
    {"*B\\*", Form::suffix, "MA"},
    {"*AB*", Form::contains, "MA"},
    {"*A*", Form::contains, "MA"},
    {"**ABA**", Form::contains, "MA"},
    {"A*B", Form::general, "MNA"},
    {"*A*B", Form::general, "MA"},
    {"*A*B*", Form::general, "MA"},
    {"A*B*A", Form::general, "MNA"},
    {"?", Form::general, "MNA"},
    {"A?B*", Form::general, "MNA"},
    {"*?A*", Form::general, "MA"},
    {"*[AB]B", Form::general, "MA"},
    {"[^A]*B", Form::general, "MNA"},
    {"*[A-B]?*A", Form::general, "MA"},
    {"A\\", Form::general, "NA"},
    {"*B\\", Form::general, "A"},
    {"[]-]*A", Form::general, "MNA"},
    {"[A-", Form::general, "MNA"},
    {"*[^-B]A*?", Form::general, "MA"},
    {"*A*A*A*B", Form::general, "MA"},
    {"\\A*[\x80-A]", Form::general, "MNA"},
    {"A?[AB]", Form::general, "MNA"},
    {"[^A]?", Form::general, "MNA"},
};

// Every text of up to `length` characters over `alphabet`.
std::vector<std::string> all_texts(const std::string& alphabet, size_t length) {
  // The empty text is the seed from which the longer ones grow. For the alphabet "AB" and length 2
  // the result is "", A, B, AA, AB, BA, BB.
  std::vector<std::string> texts{""};
  for (size_t from = 0, l = 0; l < length; ++l) {
    // The texts from `from` up to `to` are those of the previous length. The end is taken before
    // the loop, because the loop appends to the vector it reads.
    const size_t to = texts.size();
    for (size_t i = from; i < to; ++i)
      for (char c : alphabet) texts.push_back(texts[i] + c);
    from = to;
  }
  return texts;
}

// The compiled pattern against match_pattern, over every short text of the
// characters its pattern names and a few it does not.
TEST(CompiledPattern, GivesWhatTheMatcherGivesForEveryShortText) {
  const std::vector<std::string> texts = all_texts(std::string("AB-]?\x80*"), 6);
  for (const FormCase& c : kFormCases) {
    const CompiledPattern compiled(c.pattern);
    EXPECT_EQ(compiled.form(), c.form) << c.pattern;
    int seen[3] = {0, 0, 0};
    for (const std::string& text : texts) {
      const int expected = match_pattern(text.c_str(), c.pattern);
      ++seen[expected + 1];
      ASSERT_EQ(compiled.matches(text), expected == kMatch) << "pattern '" << c.pattern << "' text '" << text << "'";
    }
    std::string outcomes;
    if (seen[kMatch + 1] > 0) outcomes += 'M';
    if (seen[kNoMatch + 1] > 0) outcomes += 'N';
    if (seen[kAbort + 1] > 0) outcomes += 'A';
    EXPECT_EQ(outcomes, c.outcomes) << c.pattern;
  }
}

// Longer texts and patterns drawn at random, against the same matcher.
TEST(CompiledPattern, GivesWhatTheMatcherGivesForDrawnPatterns) {
  const char pieces[][4] = {"A", "B", "*", "**", "?", "[AB", "]", "-", "^", "\\", "\x80", "C"};
  uint32_t seed = 12345;
  auto draw = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  for (int round = 0; round < 4000; ++round) {
    std::string pattern;
    for (uint32_t i = 0, n = draw(9); i < n; ++i) pattern += pieces[draw(std::size(pieces))];
    const CompiledPattern compiled(pattern.c_str());
    for (int t = 0; t < 40; ++t) {
      std::string text;
      for (uint32_t i = 0, n = draw(14); i < n; ++i) text += "ABC-]\x80"[draw(6)];
      const int expected = match_pattern(text.c_str(), pattern.c_str());
      ASSERT_EQ(compiled.matches(text), expected == kMatch) << "pattern '" << pattern << "' text '" << text << "'";
    }
  }
}

// Texts as long as a title, where the search for a segment goes eight
// places at a time, with the segment at every place, across word edges and
// at the very end.
TEST(CompiledPattern, GivesWhatTheMatcherGivesForTitleLongTexts) {
  const char* const patterns[] = {"*B*", "*AB*", "*ABA*", "*BAAAAAAAB*", "*AB", "*A*B*A", "*A?B*", "*[B]A*", "A*B*"};
  uint32_t seed = 777;
  auto draw = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text(draw(62), 'A');
    // A few "B"s, now and then none.
    for (uint32_t i = 0, n = draw(4); i < n && !text.empty(); ++i) text[draw(static_cast<uint32_t>(text.size()))] = 'B';
    for (const char* pattern : patterns) {
      const int expected = match_pattern(text.c_str(), pattern);
      const CompiledPattern compiled(pattern);
      ASSERT_EQ(compiled.matches(text), expected == kMatch) << "pattern '" << pattern << "' text '" << text << "'";
    }
  }
}

// The compiled (*A)^k*B against a text of "A"s takes no more steps than
// "*A*B", whatever the number of stars; (*A)^k* against many "B"s and then
// "A"s no more than "*A*A*" and one step for each further "A": each search
// starts where the one before it ended.
TEST(CompiledPattern, ManyStarsStayCheap) {
  const std::string text(100, 'A');
  const size_t single = CompiledPattern("*A*B").steps(text);
  EXPECT_GT(single, 0u);
  const std::string late = std::string(100, 'B') + std::string(30, 'A');
  const size_t single_late = CompiledPattern("*A*A*").steps(late);
  for (int stars = 2; stars <= 30; ++stars) {
    std::string pattern;
    for (int k = 0; k < stars; ++k) pattern += "*A";
    const CompiledPattern never((pattern + "*B").c_str());
    EXPECT_FALSE(never.matches(text));
    ASSERT_LE(never.steps(text), single) << stars << " stars";
    const CompiledPattern found((pattern + "*").c_str());
    EXPECT_TRUE(found.matches(late));
    ASSERT_LE(found.steps(late), single_late + static_cast<size_t>(stars)) << stars << " stars";
  }
}

// Undoes the escapes of the shared table of cases: \\ \t \n \r \xHH.
std::string unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash at the very end of a field has nothing to escape and is kept as it is.
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char next = field[++i];
    switch (next) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x':
        // Here i stands on the "x", so the two digits start at i + 1: "\x41" gives "A". The step
        // of 2 puts i on the last digit, and the loop moves on from there.
        out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default:
        out += next;
        break;
    }
  }
  return out;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  // getline gives no field for what follows a final tab, so the empty last field is added here:
  // "a" and a tab give two fields, "a" and "".
  if (!line.empty() && line.back() == '\t') fields.push_back("");
  return fields;
}

// Cases gathered from the test suites of other wildcard matchers, each
// with the outcome this matcher's rules give.
TEST(Wildcard, AgreesWithTheSharedTableOfCases) {
  std::ifstream table(TORVIN_PEER_CASES);
  ASSERT_TRUE(table) << "cannot read " << TORVIN_PEER_CASES;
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
    if (text.find('\0') == std::string::npos) {
      EXPECT_EQ(CompiledPattern(pattern.c_str()).matches(text), match_pattern(text.c_str(), pattern.c_str()) == kMatch)
          << "pattern '" << f[0] << "' text '" << f[1] << "'";
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace torvin
