/*
 * Feeds section texts from memory to parse_filter_section and single lines to apply_command, then
 * compares options, counts, error texts and kept lines with literal expectations. The two paths
 * report faults differently: apply_command lets a FilterError out, which command_error catches,
 * while parse_filter_section catches it and leaves the text in the run. The run goes into parse()
 * and comes back in Parsed, so a test can hand one parse's outcome to the next and see what
 * carries over and what is set anew.
 */
#include "filter/filter_section.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace torvin {
namespace {

// Parses `text` as a saved filter would be parsed (nothing is saved or
// removed), from a stream in memory.
struct Parsed {
  int16_t result;
  FilterRun run;
};

Parsed parse(const std::string& text, FilterRun run = {}) {
  // fmemopen takes a writable buffer and reads from it directly, so the copy is declared before
  // the stream and outlives it. The size, not a NUL, marks the end, which lets a text with a NUL
  // byte through whole.
  std::string copy = text;
  const Stream stream(fmemopen(copy.data(), copy.size(), "r"), "TORVIN/Q1ABC.flt");
  const int16_t result = parse_filter_section(run, stream);
  // The move is needed because a parameter named inside a braced result would otherwise be copied.
  return {result, std::move(run)};
}

// An accepted line gives the empty text, so a row that expects an error also fails when nothing is
// thrown.
std::string command_error(const char* line) {
  RequestOptions options;
  try {
    apply_command(options, line);
  } catch (const FilterError& e) {
    return e.text();
  }
  return "";
}

TEST(ApplyCommand, SetsOptions) {
  struct Row {
    const char* line;
    int16_t linelen, maxlines, show, save, remove;
  };
  // Numbers end at the first character that is no digit: "60abc" gives 60 and "abc" gives 0, which
  // maxlines takes as no limit. 65582 - 65536 = 46, just the least line length allowed.
  const Row rows[] = {
      {"LineLen 60\n", 60, 0, 0, 0, 0},       {"linelen 46\n", 46, 0, 0, 0, 0},
      {"linelen 65582\n", 46, 0, 0, 0, 0},  // wraps around in 16 bits
      {"linelen 32767\n", 32767, 0, 0, 0, 0}, {"linelen +70\n", 70, 0, 0, 0, 0},
      {"linelen 60abc\n", 60, 0, 0, 0, 0},    {"maxlines 5\n", 78, 5, 0, 0, 0},
      {"maxlines abc\n", 78, 0, 0, 0, 0},     {"maxlines 0\n", 78, 0, 0, 0, 0},
      {"show me\n", 78, 0, 1, 0, 0},          {"SAVE\n", 78, 0, 0, 1, 0},
      {"\tdelete\n", 78, 0, 0, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Fresh options for each row, so the columns a line does not set must show the defaults, 78
    // and zeros.
    RequestOptions o;
    apply_command(o, row.line);
    EXPECT_EQ(o.linelen, row.linelen);
    EXPECT_EQ(o.maxlines, row.maxlines);
    EXPECT_EQ(o.show, row.show);
    EXPECT_EQ(o.save, row.save);
    EXPECT_EQ(o.remove, row.remove);
  }
}

TEST(ApplyCommand, ReportsFaults) {
  struct Row {
    const char* line;
    const char* error;
  };
  // An unknown command is quoted by its first nine characters at most, hence "maxlines9" for
  // "maxlines99". In 16 bits 65535 becomes -1 and 40000 becomes -25536, so both fall below their
  // minimum.
  const Row rows[] = {
      {"shows\n", "Invalid command: shows\n"},
      {"maxlines99\n", "Invalid command: maxlines9\n"},
      {"Frobnicate all\n", "Invalid command: Frobnicat\n"},
      {"linelen\n", "`linelen' requires an argument.\n"},
      {"LINELEN\n", "`LINELEN' requires an argument.\n"},
      {"linelen 45\n", "Minimum value for argument of `linelen' is 46.\n"},
      {"linelen abc\n", "Minimum value for argument of `linelen' is 46.\n"},
      {"linelen 65535\n", "Minimum value for argument of `linelen' is 46.\n"},
      {"maxlines -3\n", "Minimum value for argument of `maxlines' is 0.\n"},
      {"maxlines 40000\n", "Minimum value for argument of `maxlines' is 0.\n"},
  };
  for (const Row& row : rows) EXPECT_EQ(command_error(row.line), row.error) << row.line;
}

TEST(ParseFilterSection, ReadsOnlyTheSection) {
  const Parsed p = parse(
      "+ > ignored before the section\n"
      "linelen 50\n"
      "----- filter\n"
      "\n"
      "linelen 60\n"
      "  \t \r\n"  // white space only: skipped
      "+ > ALL\n"
      "----\n"  // four dashes: a filter line, a faulty one
      "------\n");
  // The faulty line is #2 because the filter line before the marker is not counted. The linelen
  // run before the error stays in force.
  EXPECT_EQ(p.result, -1);
  EXPECT_EQ(p.run.error_text, "Syntax error in filter #2. Actions need (space separated) arguments.\n");
  EXPECT_EQ(p.run.options.linelen, 60);

  // Two filter lines stand in the section but one is kept, and the result counts kept lines.
  // "linelen 10" would be an error if it were run, so the empty error text shows that reading
  // ended at the closing marker.
  const Parsed q = parse("-----\nmaxlines 3\n- > KEPS\n+ > ALL <\n----- end\nlinelen 10\n+ foo\n");
  EXPECT_EQ(q.result, 1);
  EXPECT_EQ(q.run.options.maxlines, 3);
  EXPECT_EQ(q.run.error_text, "");
}

TEST(ParseFilterSection, StopsAtExAndAtTheEnd) {
  // "/EX" ends the reading even before a section has opened. Only the upper-case form does so;
  // "/ex" is run as a command.
  EXPECT_EQ(parse("/EX\n-----\n+ foo\n").result, 0);
  EXPECT_EQ(parse("-----\n+ > ALL\n/EX\n+ foo\n").result, 1);
  EXPECT_EQ(parse("-----\n+ > ALL\n- s X").result, 2);  // the file's end closes it
  EXPECT_EQ(parse("").result, 0);
  EXPECT_EQ(parse("-----\n/ex\n").run.error_text, "Invalid command: /ex\n");
}

TEST(ParseFilterSection, KeepsAtMost499Lines) {
  std::string section = "-----\n";
  for (int i = 0; i < 499; ++i) section += "+ > A" + std::to_string(i) + "\n";
  const Parsed ok = parse(section);
  EXPECT_EQ(ok.result, 499);
  // Asserted, not just expected: with fewer lines the index 498 below would be out of range.
  ASSERT_EQ(ok.run.filters.count(), 499);
  EXPECT_EQ(ok.run.filters.lines[498][0].argument, "A498");

  const Parsed full = parse(section + "+ > ALL <\n+ > ONE\n");
  EXPECT_EQ(full.result, -1);
  EXPECT_EQ(full.run.error_text, "Too many filter lines. (500 max.)\n");
}

TEST(ParseFilterSection, CutsLongErrorTextsKeepingTheNewline) {
  const std::string token(200, 'x');
  const Parsed p = parse("-----\n+ > ALL " + token + "\n");
  const std::string head = "Invalid cmd in filter #1, field #2: ";
  // The head has 36 characters, so 42 of the 200 "x" fit before the newline: 36 + 42 + 1 = 79.
  EXPECT_EQ(p.run.error_text, head + std::string(78 - head.size(), 'x') + "\n");
}

TEST(ParseFilterSection, ReadsLongLinesInPieces) {
  // 300 characters: the second piece begins with the 256th character.
  std::string line = "linelen 60" + std::string(245, ' ') + "shows\n";
  const Parsed p = parse("-----\n" + line);
  EXPECT_EQ(p.run.error_text, "Invalid command: shows\n");
  EXPECT_EQ(p.run.options.linelen, 60);
}

TEST(ParseFilterSection, ASecondParseOverwritesTheFirstsOptions) {
  Parsed first = parse("-----\nlinelen 60\nmaxlines 4\nshow\n");
  ASSERT_EQ(first.result, 0);
  // Only linelen is named again, so it changes from 60 to 50 while maxlines and show keep what the
  // first parse set.
  const Parsed second = parse("-----\nlinelen 50\n+ > ALL\n", std::move(first.run));
  EXPECT_EQ(second.result, 1);
  EXPECT_EQ(second.run.options.linelen, 50);
  EXPECT_EQ(second.run.options.maxlines, 4);
  EXPECT_EQ(second.run.options.show, 1);
}

TEST(ParseFilterSection, GathersTheLinesASaveKeeps) {
  struct Row {
    const char* name;
    std::string text;
    std::string kept;
  };
  const std::string piece = "linelen 60" + std::string(245, ' ');  // a whole piece of 255 characters
  // The NUL row states its lengths (6 for the marker line + 8 = 14) because a string made from a
  // bare literal would stop at the NUL.
  const Row rows[] = {
      {"no section", "+ > ALL\nlinelen 60\n", ""},
      {"only the section's own lines", "+ > A\n----- mine\n+ > B\n-----\n+ > C\n", "+ > B\n"},
      {"to /EX", "-----\nmaxlines 3\n/EX\n+ > C\n", "maxlines 3\n"},
      {"to the file's end, a last line without its newline", "-----\n+ > B\n- s X", "+ > B\n- s X"},
      {"SAVE and SHOW left out in any case, show with a word kept", "-----\nSave\nshow\nSHOW me\n+ > B\n",
       "SHOW me\n+ > B\n"},
      {"empty lines left out, white space kept", "-----\n\n \t\n\r\n+ > B\n", " \t\n+ > B\n"},
      {"CR LF ends as its newline alone, a lone CR kept", "-----\r\n+ > B\r\n- s \rX\r\n", "+ > B\n- s \rX\n"},
      {"a NUL byte kept", std::string("-----\n+ > B\0C\n", 14), std::string("+ > B\0C\n", 8)},
      {"a long line's pieces kept as read", "-----\n" + piece + "maxlines 4\n", piece + "maxlines 4\n"},
      {"a piece that is SHOW left out", "-----\n" + piece + "show\n", piece},
      {"a piece that starts with five dashes closes the section", "-----\n" + piece + "-----\n+ > C\n", piece},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Parsed p = parse(row.text);
    EXPECT_EQ(p.run.kept_lines, row.kept);
    // This shortcut holds while five dashes occur in a row's text only if a section opens there; a
    // row with them in mid-line or after "/EX" would need its own expected value.
    EXPECT_EQ(p.run.section_found, row.text.find("-----") != std::string::npos);
  }
  // A second parse, of the saved filter, gathers its own lines.
  const Parsed again = parse("-----\nlinelen 50\n", parse("-----\nsave\n+ > B\n").run);
  EXPECT_EQ(again.run.kept_lines, "linelen 50\n");
  // The flag must fall back to false, since save_or_delete stores kept lines only when it is set.
  EXPECT_EQ(parse("+ > A\n", parse("-----\n+ > B\n").run).run.section_found, false);
}

}  // namespace
}  // namespace torvin
