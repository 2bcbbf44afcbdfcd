/*
 * Checks the filter line compiler from outside: the entries it builds, the exact error texts, the
 * numbering of filters and the limit on fields. Each test passes lines through compile(), which
 * turns a raised filter error into a string, so that success, a silent drop and an error can be
 * compared as plain values. The table tests take a fresh set for each row, which makes every line
 * filter #1 there; the numbering test keeps one set across its lines.
 */
#include "filter/filter_compile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/filter_section.h"
#include "filter/wildcard.h"

namespace torvin {
namespace {

// Compiles `line` into `set`; gives the result, or the error text.
struct Outcome {
  // Stays 0 when an error was raised, so 0 means success only while `error` is empty.
  int16_t result = 0;
  std::string error;
};

// `line` is taken by value because the compiler cuts its text into tokens in place; the caller's
// literal stays whole.
Outcome compile(FilterSet& set, std::string line) {
  Outcome o;
  try {
    o.result = compile_filter_line(set, line.data());
  } catch (const FilterError& e) {
    o.error = e.text();
  }
  return o;
}

struct Expected {
  EntryKind kind;
  // Written as a number in the rows: 0 reject, 1 accept, 2 exception.
  int16_t sense;
  ViewField field;
  std::string argument;
};

void expect_line(const FilterLine& line, const std::vector<Expected>& expected) {
  // Ends this function on a mismatch, so the loop never indexes past the shorter list.
  ASSERT_EQ(line.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(line[i].kind(), expected[i].kind) << "entry " << i;
    EXPECT_EQ(line[i].sense, expected[i].sense) << "entry " << i;
    EXPECT_EQ(line[i].field(), expected[i].field) << "entry " << i;
    EXPECT_EQ(line[i].argument, expected[i].argument) << "entry " << i;
  }
}

TEST(CompileFilterLine, BuildsEntries) {
  struct Row {
    const char* line;
    std::vector<Expected> entries;
  };
  // The "!" rows show its two roles: right after a pattern keyword it is the pattern, elsewhere it
  // adds no entry and only changes the sense of later ones. The literal with \xe4 is split because
  // "bc" would otherwise be read as more hex digits; that byte is no ASCII letter and stays as it
  // is.
  const Row rows[] = {
      {"+ > ALL\n", {{EntryKind::pattern, 1, ViewField::to, "ALL"}}},
      {"- s *sale*\n", {{EntryKind::pattern, 0, ViewField::title, "*SALE*"}}},
      {"+ > ALL ! < X1* ! $ *\n",
       {{EntryKind::pattern, 1, ViewField::to, "ALL"},
        {EntryKind::pattern, 2, ViewField::from, "X1*"},
        {EntryKind::pattern, 2, ViewField::bid, "*"}}},
      {"+ LOC\n", {{EntryKind::local, 1, ViewField::origin, ""}}},
      {"- 7P\n", {{EntryKind::flag, 0, ViewField::attributes, ""}}},
      {"+ S *x*\n", {{EntryKind::pattern, 1, ViewField::title, "*X*"}}},
      {"+ 7p loc\n", {{EntryKind::flag, 1, ViewField::attributes, ""}, {EntryKind::local, 1, ViewField::origin, ""}}},
      {"+ > !\n", {{EntryKind::pattern, 1, ViewField::to, "!"}}},
      {"+ > <\n", {{EntryKind::pattern, 1, ViewField::to, "<"}}},
      {"+ > ALL !\n", {{EntryKind::pattern, 1, ViewField::to, "ALL"}}},
      {"+\t@\tww\t<\tq1*\n",
       {{EntryKind::pattern, 1, ViewField::via, "WW"}, {EntryKind::pattern, 1, ViewField::from, "Q1*"}}},
      {"-x @ EU\n", {{EntryKind::pattern, 0, ViewField::via, "EU"}}},  // the sign token is skipped
      {"+ s \xe4"
       "bc\n",
       {{EntryKind::pattern, 1, ViewField::title,
         "\xe4"
         "BC"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    FilterSet set;
    const Outcome o = compile(set, row.line);
    ASSERT_EQ(o.error, "");
    ASSERT_EQ(o.result, 0);
    ASSERT_EQ(set.count(), 1);
    expect_line(set.lines[0], row.entries);
  }
}

TEST(CompileFilterLine, ReportsErrorsWithFilterAndFieldNumbers) {
  struct Row {
    const char* line;
    const char* error;
  };
  // In "+> ALL" the skipped sign token is "+>", so ALL stands where a keyword belongs, as field
  // #1. A "!" takes no field number: foo is field #2 both with and without it.
  const Row rows[] = {
      {"+>ALL\n", "Syntax error in filter #1. Actions need (space separated) arguments.\n"},
      {"+\n", "Syntax error in filter #1. Actions need (space separated) arguments.\n"},
      {"----\n", "Syntax error in filter #1. Actions need (space separated) arguments.\n"},
      {"+ \t \n", "Syntax error in filter #1. Actions need (space separated) arguments.\n"},
      {"+> ALL\n", "Invalid cmd in filter #1, field #1: ALL\n"},
      {"+ ! > ALL\n", "Syntax error in filter #1. Didn't expect a '!'\n"},
      {"+ foo\n", "Invalid cmd in filter #1, field #1: foo\n"},
      {"+ > ALL foo\n", "Invalid cmd in filter #1, field #2: foo\n"},
      {"+ > ALL ! foo\n", "Invalid cmd in filter #1, field #2: foo\n"},
      {"+ 7p7p\n", "Invalid cmd in filter #1, field #1: 7p7p\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    FilterSet set;
    EXPECT_EQ(compile(set, row.line).error, row.error);
    EXPECT_EQ(set.count(), 0);
  }
}

TEST(CompileFilterLine, FilterNumberCountsOnlyKeptLines) {
  FilterSet set;
  EXPECT_EQ(compile(set, "+ > ALL\n").result, 0);
  EXPECT_EQ(compile(set, "+ > ALL <\n").result, -1);  // dropped without a word
  EXPECT_EQ(compile(set, "- s\n").result, -1);
  EXPECT_EQ(set.count(), 1);
  // Four lines came before or are this one, but only the first was kept, so the number is 1 + 1 =
  // 2.
  EXPECT_EQ(compile(set, "+ ! x\n").error, "Syntax error in filter #2. Didn't expect a '!'\n");
}

TEST(CompileFilterLine, AllowsSixtyThreeFields) {
  std::string fields;
  for (int i = 0; i < 63; ++i) fields += " 7p";
  FilterSet set;
  EXPECT_EQ(compile(set, "+" + fields + "\n").result, 0);
  ASSERT_EQ(set.count(), 1);
  EXPECT_EQ(set.lines[0].size(), 63u);

  FilterSet second;
  // The 64th entry is refused by one of two checks with different texts: a keyword without a
  // pattern meets the one that names no filter, a pattern keyword the one that does.
  EXPECT_EQ(compile(second, "+" + fields + " 7p\n").error, "Too many fields on one line. (64 max.)\n");
  FilterSet third;
  EXPECT_EQ(compile(third, "+" + fields + " > X\n").error, "Too many fields in filter #1. (64 max.)\n");
  // The 64th keyword without its pattern only drops the line.
  FilterSet fourth;
  EXPECT_EQ(compile(fourth, "+" + fields + " >\n").result, -1);
}

}  // namespace
}  // namespace torvin
