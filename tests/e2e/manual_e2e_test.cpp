// The help text is the users' manual: every example in it goes through the
// built torvin and must do what the text says, so that a change to the
// text (or to the server) that breaks an example fails here. The examples
// are read out of the text itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e_expect.h"
#include "host.h"
#include "messages.h"
#include "support/lines.h"
#include "tool.h"

// Records are written with designated initializers: the fields left out
// keep their defaults, which is the point.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace torvin::test {
namespace {

using Lines = std::vector<std::string>;

// The file is read on the first call and kept until the program ends, so the returned reference
// stays valid and all the tests work on the same text.
const std::string& manual() {
  static const std::string text = project_file("doc/torvin.hlp");
  return text;
}

// Strips blanks only, not tabs or line ends. The early return matters: on a string of nothing but
// blanks, b is npos and substr(npos) would throw.
std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The lines of chapter `n`, from its heading to the next chapter's.
Lines chapter(int n) {
  const Lines all = split_lines(manual());
  // The blank after the dot and the match at the start of the line keep the numbers apart: "1. "
  // matches neither "11. " nor "1.1 ".
  const std::string head = std::to_string(n) + ". ";
  const std::string next = std::to_string(n + 1) + ". ";
  Lines out;
  bool in = false;
  for (size_t i = 0; i < all.size(); ++i) {
    // A numbered line counts as a heading only if the next line underlines it with dashes, so a
    // numbered line elsewhere neither starts nor ends a chapter. The last line of the text has no
    // line below it, hence the bound check first.
    const bool heading = i + 1 < all.size() && all[i + 1].starts_with("---");
    if (heading && all[i].starts_with(head))
      in = true;
    else if (heading && all[i].starts_with(next))
      break;
    // The heading and its underline are part of the result, and callers use the underline as a
    // marker. The last chapter runs to the end of the text; a chapter that isn't there gives an
    // empty result.
    if (in) out.push_back(all[i]);
  }
  return out;
}

// The lines after the first line that starts with `marker`, up to the
// next empty line.
Lines block_after(const Lines& lines, const std::string& marker, bool skip_blank = true) {
  // With skip_blank false the block has to follow the marker directly: an empty line there gives
  // an empty result. The tests use that for lists and tables that must stand right below their
  // head.
  Lines out;
  size_t i = 0;
  while (i < lines.size() && !lines[i].starts_with(marker)) ++i;
  // Steps over the marker line itself. If the marker was not found, i is now past the end, both
  // loops below stop at once and the result is empty, which the callers' size checks turn into a
  // failure.
  ++i;
  if (skip_blank)
    while (i < lines.size() && lines[i].empty()) ++i;
  for (; i < lines.size() && !lines[i].empty(); ++i) out.push_back(lines[i]);
  return out;
}

// The numbers of the listing lines of a reply, in order.
std::vector<int> listed_numbers(const std::string& reply) {
  std::vector<int> numbers;
  // A listing line is a number with optional blanks before it, one blank, one capital letter for
  // the type and another blank. The head of a reply, such as "SP Q1ABC", doesn't start with a
  // number and so is passed over.
  static const std::regex line("^ *([0-9]+) [A-Z] ");
  for (const std::string& l : split_lines(reply)) {
    std::smatch m;
    if (std::regex_search(l, m, line)) numbers.push_back(std::stoi(m[1]));
  }
  return numbers;
}

// ---------------------------------------------------------------- the text

// Every one of the manual's `examples` has its check among `checks` (a
// map from the example), and every check its example.
template <class Checks>
testing::AssertionResult OneCheckEach(std::vector<std::string> examples, const Checks& checks,
                                      const std::string& what) {
  std::vector<std::string> known;
  known.reserve(checks.size());
  // Assumes that `checks` iterates in key order, as a std::map does, so `known` comes out sorted.
  // Only the examples need sorting, and they are a copy, so the caller's list keeps the order of
  // the manual. An example that stands in the manual twice makes the lists differ as well, since a
  // map holds each key once.
  for (const auto& [example, check] : checks) known.push_back(example);
  std::sort(examples.begin(), examples.end());
  if (examples == known) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "a " << what << " without a check, or a check without one: the manual has "
                                     << testing::PrintToString(examples) << ", the checks are for "
                                     << testing::PrintToString(known);
}

TEST(Manual, IsPlainAsciiInLinesOfAtMost79Characters) {
  const std::string& text = manual();
  // An empty text would pass the loop below without a single check, so it has to stop the test
  // here.
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(text.ends_with("\n"));
  int number = 0;
  for (const std::string& line : split_lines(text)) {
    ++number;
    EXPECT_LE(line.size(), 79u) << "line " << number << ": " << line;
    // The two bounds also catch bytes above 0x7F whether char is signed or not: where it is
    // signed, 0xE4 is -28 and fails the lower bound; where it isn't, 228 fails the upper one. The
    // cast makes the message show 228 in both cases. Tabs fail too.
    for (const char c : line)
      EXPECT_TRUE(c >= 0x20 && c <= 0x7E)
          << "line " << number << " holds byte " << static_cast<int>(static_cast<unsigned char>(c));
  }
}

// The two copies must stay equal byte for byte, so an edit to one has to be made in the other.
TEST(Manual, IsTheHelpTextOfTheSampleHost) { EXPECT_EQ(project_file("examples/host/TORVIN/torvin.hlp"), manual()); }

// ---------------------------------------------------------------- 1. titles

TEST(Manual, TitleExamplesDoWhatTheySay) {
  // The keys are the titles exactly as the manual prints them, without the padding. Each check
  // builds its own Host, so nothing that one request leaves behind reaches another example.
  const std::map<std::string, std::function<void()>> examples = {
      {"4100",
       [] {
         const Host h;
         h.write_dirmes(
             {Msg{.number = 4099, .to = "ALL"}, Msg{.number = 4100, .to = "ALL"}, Msg{.number = 4101, .to = "ALL"}});
         const RunResult r = h.ask(request("Q1ABC", "4100"));
         ExpectAnswered(r);
         // The start number itself is included, 4099 is not, and the newest message comes first.
         EXPECT_EQ(listed_numbers(r.appended), (std::vector<int>{4101, 4100}));
       }},
      {"0",
       [] {
         // Both requests have to go to the same host, since the second answer depends on what the
         // server remembers of the first.
         const Host h;
         h.write_dirmes({Msg{.number = 1, .to = "ALL"}, Msg{.number = 2, .to = "ALL"}});
         // Never had a list: all messages.
         EXPECT_EQ(listed_numbers(h.ask(request("Q1ABC", "0")).appended), (std::vector<int>{2, 1}));
         // The directory is written whole again, with 1 and 2 still in it. Their absence from the
         // second reply therefore comes from the server's memory of the first request.
         h.write_dirmes({Msg{.number = 1, .to = "ALL"}, Msg{.number = 2, .to = "ALL"}, Msg{.number = 3, .to = "ALL"},
                         Msg{.number = 4, .to = "ALL"}});
         // Then what came in since.
         EXPECT_EQ(listed_numbers(h.ask(request("Q1ABC", "0")).appended), (std::vector<int>{4, 3}));
       }},
      {"4100 Q2XYZ @ Q8BBS",
       [] {
         const Host h;
         h.write_dirmes({Msg{.number = 4099, .to = "ALL"}, Msg{.number = 4100, .to = "ALL"}});
         // The second spelling, in small letters and without blanks around the "@", must lead to
         // the same address line as the first.
         for (const std::string title : {"4100 Q2XYZ @ Q8BBS", "4100 q2xyz@q8bbs"}) {
           const RunResult r = h.ask(request("Q1ABC", title, "R:261221/0915z @:Q9BBS.#XX\n"));
           ExpectAnswered(r);
           // The request comes from Q1ABC, but the reply must go to the address named in the
           // title.
           EXPECT_TRUE(r.appended.starts_with("#\nSP Q2XYZ @ Q8BBS < TORVIN\nTorVin reply\n")) << r.appended;
           EXPECT_EQ(listed_numbers(r.appended), std::vector<int>{4100});
         }
       }},
      {"HELP",
       [] {
         const Host h;
         h.write("TORVIN/torvin.hlp", manual());
         const RunResult r = h.ask(request("Q1ABC", "HELP"));
         ExpectAnswered(r);
         // The whole reply is compared. The manual ends with a line end of its own, so the "\n"
         // added after it shows up as an empty line before "/EX".
         EXPECT_EQ(r.appended, "SP Q1ABC\nTorVin help\n" + manual() + "\n/EX\n");
       }},
  };
  // The examples are the indented lines at the top of chapter 1, the title
  // in the first 19 columns.
  std::vector<std::string> titles;
  for (const std::string& line : block_after(chapter(1), "------------")) {
    // An example starts in the third column, after two blanks; a line indented further carries on
    // an explanation and is skipped. The size test comes first so that line[2] exists. The longest
    // title, "4100 Q2XYZ @ Q8BBS", has 18 characters and so fits the 19 that are cut out.
    if (line.size() > 2 && line[2] != ' ') titles.push_back(trim(line.substr(2, 19)));
  }
  // Has to be an ASSERT: with it passed, each title has its entry and the at() below can't throw.
  ASSERT_TRUE(OneCheckEach(titles, examples, "title example"));
  for (const std::string& title : titles) {
    SCOPED_TRACE("title " + title);
    examples.at(title)();
  }
}

// ---------------------------------------------------------------- 3. the list

// The messages of the example list, in the order of its lines.
// By the fields of their lines (messages.h).
const std::vector<Msg> kListed = {
    message('B', 4132, 24510, "ALL", "WW", "Q9BBS", "", "4132_Q9BBS", "7PLUS: BBS user guide, part 1 of 1", 1,
            1797328800),
    message('B', 4127, 2345, "WX", "OESTERREICH", "Q4DEF", "Q8BBS", "", "Snow report for the alpine passes", 0,
            1797144000),
    message('P', 4126, 540, "Q1ABC", "Q9BBS.#XX.EU", "Q2XYZ", "Q8BBS", "", "73 and thanks for the QSO", 0, 1797104000),
    message('B', 4124, 2604, "KEPS", "AMSAT.WW", "Q5RST", "Q6BBS", "", "2Line Orbital Elements 352.AMSAT", 0,
            1797066000),
    message('B', 4116, 655, "ALL", "", "Q9BBS", "", "", "BBS maintenance on Saturday 08:00-10:00", 0, 1796904000),
};

TEST(Manual, ListExampleIsWhatTheServerSends) {
  const Lines ch = chapter(3);
  // The list has to start right under the ruler of digits, so blank lines are not skipped here.
  const Lines example = block_after(ch, "123456789", false);
  // Stops the test on a mismatch, because the loop further down uses the same index for example
  // and kListed.
  ASSERT_EQ(example.size(), kListed.size());

  const Host h;
  // kListed is in the order of the listing, newest first; the directory is written with rising
  // numbers, so it is turned round.
  std::vector<Msg> directory(kListed.rbegin(), kListed.rend());
  h.write_dirmes(directory);
  // 4116 is the lowest number of the five, so all of them are asked for.
  const RunResult r = h.ask(request("Q1ABC", "4116"));
  ExpectAnswered(r);
  std::string lines;
  for (const std::string& l : example) lines += l + "\n";
  // Compares the full reply with the lines taken from the manual, so a single blank too many in
  // the text or in the server's format fails.
  EXPECT_EQ(r.appended, "#\nSP Q1ABC < TORVIN\nTorVin reply\n" + lines + "/EX\n");

  // The ruler above the lines counts the columns the table names.
  const Lines rulers = block_after(ch, "Each line of the list");
  ASSERT_GE(rulers.size(), 2u);
  std::string ruler;
  // The last digit of each column number, 1 to 78: "1234567890123..." up to a final 8.
  for (int i = 1; i <= 78; ++i) ruler += static_cast<char>('0' + i % 10);
  EXPECT_EQ(rulers[1], ruler);

  // Each row of the column table, against each line of the example and the
  // message it shows.
  struct Row {
    // Columns count from 1 and both ends are included, as in the manual's table.
    size_t first;
    size_t last;  // 0: to the end of the line
  };
  std::vector<Row> rows;
  // Takes three forms of a row: "8" has only the first group, "1 - 6" has all of them, and "47 - "
  // leaves the last group empty. They become {8, 8}, {1, 6} and {47, 0}.
  static const std::regex row("^ +([0-9]+)( - +([0-9]*))? +[^ ]");
  for (const std::string& l : block_after(ch, "  Columns  Content", false)) {
    std::smatch m;
    // Lines of the table that don't start with column numbers are running text and carry no row of
    // their own.
    if (!std::regex_search(l, m, row)) continue;
    const size_t first = std::stoul(m[1]);
    size_t last = first;
    if (m[2].matched) last = m[3].length() ? std::stoul(m[3]) : 0;
    rows.push_back({first, last});
  }
  // The checks below take the rows by index, 0 to 9, so a row added to or removed from the table
  // has to be matched there.
  ASSERT_EQ(rows.size(), 10u);
  // Turns columns that count from 1 into an offset and a length: {3, 5} becomes substr(2, 3). A
  // line that ends before the column in front of the first one makes substr throw.
  auto cut = [](const std::string& s, Row c) {
    return c.last == 0 ? s.substr(c.first - 1) : s.substr(c.first - 1, c.last - c.first + 1);
  };
  // The dates of kListed as yymmdd, in the same order. The first, 1797328800 seconds after the
  // start of 1970, is 15 December 2026, 10:00 UTC, hence 261215.
  static const char* const kDates[] = {"261215", "261213", "261212", "261212", "261210"};
  for (size_t i = 0; i < kListed.size(); ++i) {
    const Msg& m = kListed[i];
    const std::string& l = example[i];
    SCOPED_TRACE(l);
    // The area is the part before the first dot, cut to six characters: "AMSAT.WW" gives "AMSAT"
    // and "OESTERREICH" gives "OESTER". Without a dot find returns npos, and min falls back to 6.
    const std::string area = m.via.substr(0, std::min(m.via.find('.'), size_t{6}));
    EXPECT_EQ(trim(cut(l, rows[0])), std::to_string(m.number));
    EXPECT_EQ(cut(l, rows[1]), std::string(1, m.type));
    EXPECT_EQ(trim(cut(l, rows[2])), std::to_string(m.size));
    EXPECT_EQ(trim(cut(l, rows[3])), m.to);
    // The "@" is shown only with an area; message 4116 has none, so its column must be blank.
    EXPECT_EQ(trim(cut(l, rows[4])), area.empty() ? "" : "@" + area);
    EXPECT_EQ(trim(cut(l, rows[5])), m.from);
    // From here on the columns are compared without trimming, so a value that is off by one column
    // fails.
    EXPECT_EQ(cut(l, rows[6]), kDates[i]);
    EXPECT_EQ(cut(l, rows[7]), (m.attributes & 1) ? "D" : " ");
    EXPECT_EQ(cut(l, rows[8]), m.origin.empty() ? "L" : " ");
    // 46 columns come before the title, which leaves 32 of the 78. "BBS maintenance on Saturday
    // 08:00-10:00" is thus cut to "BBS maintenance on Saturday 08:0".
    EXPECT_EQ(cut(l, rows[9]), m.title.substr(0, 78 - 46));
  }
  // "(32 characters with the default line length of 78)"
  std::smatch width;
  std::string table;
  // The lines are joined with blanks so that the phrase is found even if it breaks across two
  // lines.
  for (const std::string& l : ch) table += l + " ";
  ASSERT_TRUE(std::regex_search(table, width, std::regex("\\(([0-9]+) characters with the")));
  EXPECT_EQ(std::stoi(width[1]), 78 - 46);
}

// ---------------------------------------------------------------- 6. filter lines

// The bulletins that every filter example is tried on, and a personal
// message to the user, which every filter lets through.
const std::vector<Msg> kBoard = {
    Msg{.number = 1, .origin = "Q8BBS", .via = "EU", .from = "Q7UVW", .to = "SALE", .title = "Rotator for sale"},
    Msg{.number = 2, .origin = "Q6BBS", .via = "WW", .from = "Q6MNO", .to = "ALL", .title = "Test please ignore"},
    Msg{.number = 3, .origin = "Q8BBS", .via = "DL.EU", .from = "Q3KLM", .to = "ALL", .title = "Christmas net on 80 m"},
    Msg{.number = 4, .origin = "Q6BBS", .via = "NA", .from = "Q6MNO", .to = "DX", .title = "Island expedition"},
    Msg{.number = 5, .origin = "Q8BBS", .via = "NA", .from = "Q2XYZ", .to = "DX", .title = "Beacon on 6 m"},
    message('B', 6, 0, "KEPS", "AMSAT.WW", "Q5RST", "Q6BBS", "", "7PLUS: keps.zip", 1),
    Msg{.number = 7, .from = "Q9BBS", .to = "ALL", .title = "BBS maintenance"},
    message('B', 8, 0, "KEPS", "AMSAT.WW", "Q5RST", "Q6BBS", "", "2Line Orbital Elements"),
    Msg{.type = 'P', .number = 9, .origin = "Q8BBS", .from = "Q2XYZ", .to = "Q1ABC", .title = "73"},
};

// What each example lists of kBoard, newest first.
const std::map<std::string, std::vector<int>> kFilterExamples = {
    {"- > SALE", {9, 8, 7, 6, 5, 4, 3, 2}},
    {"+ > ALL ! s *TEST*", {9, 8, 7, 6, 5, 4, 3, 1}},
    {"- @ NA ! < Q2*", {9, 8, 7, 6, 5, 3, 2, 1}},
    {"- 7p loc", {9, 8, 5, 4, 3, 2, 1}},
    {"+ > KEPS\n- > *", {9, 8, 6}},
};

TEST(Manual, FilterLineExamplesDoWhatTheySay) {
  // An example is a filter line in the first 25 columns; one whose words end
  // in "..." goes on with the next.
  std::vector<std::string> examples;
  bool continued = false;
  for (const std::string& l : block_after(chapter(6), "Examples:")) {
    // Filter lines have their sign in the third column; the rest of the block is explanation.
    // Skipped lines leave `continued` as it is, so explanation may stand between the two halves of
    // an example.
    if (l.size() < 3 || (l[2] != '+' && l[2] != '-')) continue;
    const std::string line = trim(l.substr(2, 25));
    // back() is valid here because `continued` is set only after an example has been stored. The
    // halves are joined with a line end, which makes them two filter lines, as in the key "+ >
    // KEPS\n- > *".
    if (continued)
      examples.back() += "\n" + line;
    else
      examples.push_back(line);
    continued = l.ends_with("...");
  }
  ASSERT_TRUE(OneCheckEach(examples, kFilterExamples, "filter example"));

  for (const std::string& filter : examples) {
    SCOPED_TRACE(filter);
    const Host h;
    h.write_dirmes(kBoard);
    // Start number 1 covers the whole board, so a number that is absent from the reply was dropped
    // by the filter.
    const RunResult r = h.ask(request("Q1ABC", "1", "-----\n" + filter + "\n-----\n"));
    ExpectAnswered(r);
    // A match after the "!" turns the sign of the line round. With "- @ NA ! < Q2*", 4 is dropped
    // but 5, from Q2XYZ, stays; with "+ > ALL ! s *TEST*", message 2 is dropped although the line
    // starts with a plus. Message 9 is personal and is in every expected list.
    EXPECT_EQ(listed_numbers(r.appended), kFilterExamples.at(filter)) << r.appended;
  }
}

// The quoted fields of chapters 6 and 7, each with titles or addresses it
// finds and does not find.
struct FieldCase {
  std::string quote;  // as the manual writes it, quotes included
  // The numbers must differ across both lists of a case, as the expected listing is worked out by
  // number.
  std::vector<Msg> found;
  std::vector<Msg> not_found;
};

TEST(Manual, QuotedPatternsFindWhatTheySay) {
  // Each helper sets one field besides the number and the addressee, so only the field under test
  // can tell the messages of a case apart.
  auto via = [](int n, const std::string& v) { return Msg{.number = n, .via = v, .to = "ALL"}; };
  auto from = [](int n, const std::string& f) { return Msg{.number = n, .from = f, .to = "ALL"}; };
  auto title = [](int n, const std::string& t) { return Msg{.number = n, .to = "ALL", .title = t}; };
  const std::vector<FieldCase> cases = {
      {"\"@ AMSAT\" does not find it", {}, {via(1, "AMSAT.WW")}},
      {"\"@ AMSAT*\" does", {via(1, "AMSAT.WW")}, {via(2, "AMSA")}},
      {"\"@ WW\" finds an address of just WW", {via(1, "WW")}, {via(2, "WW.EU")}},
      {"\"< Q1ABC\" finds Q1ABC only", {from(1, "Q1ABC")}, {from(2, "Q1ABCD"), from(3, "Q1AB")}},
      {"\"< Q1*\" every sender", {from(1, "Q1ABC"), from(2, "Q1")}, {from(3, "Q2ABC")}},
      {"\"s *test*\" finds \"Test\", \"TEST\" and \"a test\"",
       {title(1, "Test"), title(2, "TEST"), title(3, "a test")},
       {title(4, "tset")}},
      {"\"s *FOR?SALE*\"", {title(1, "Rig for sale")}, {title(2, "for  sale")}},
      {"\"s *[TEST*\" finds the titles that end in T, E,",
       {title(1, "A test"), title(2, "Yes"), title(3, "Stars *")},
       {title(4, "[TEST] 2"), title(5, "Test!")}},
      {"\"s *\\[TEST*\" finds the titles that hold \"[TEST\"", {title(1, "News [test] 1")}, {title(2, "A test")}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.quote);
    // Searched in the text as it stands, without joining lines, so each quote has to fit on one
    // line of the manual.
    ASSERT_NE(manual().find(c.quote), std::string::npos);
    // The field is what stands between the first two quotation marks. In "\"< Q1*\" every sender"
    // the second mark is at index 6, so substr(1, 5) gives "< Q1*". Later quoted words in the same
    // phrase are not used.
    const std::string field = c.quote.substr(1, c.quote.find('"', 1) - 1);
    std::vector<Msg> board = c.found;
    board.insert(board.end(), c.not_found.begin(), c.not_found.end());
    // Sorted by rising number for the directory; the loop below walks it backwards to get the
    // newest-first order of a listing.
    std::sort(board.begin(), board.end(), [](const Msg& a, const Msg& b) { return a.number < b.number; });
    std::vector<int> expected;
    for (auto it = board.rbegin(); it != board.rend(); ++it) {
      // Only messages from `found` are expected. For "s *[TEST*" that gives 3, 2, 1: the open
      // bracket is read as a set of the characters T, E, S and *, of which the title must end in
      // one. "A test", "Yes" and "Stars *" do; "[TEST] 2" and "Test!" don't.
      for (const Msg& f : c.found)
        if (f.number == it->number) expected.push_back(f.number);
    }
    const Host h;
    h.write_dirmes(board);
    // "+ field" above "- > *": listed exactly when the field matches.
    const RunResult r = h.ask(request("Q1ABC", "1", "-----\n+ " + field + "\n- > *\n-----\n"));
    ExpectAnswered(r);
    EXPECT_EQ(listed_numbers(r.appended), expected) << r.appended;
  }
}

// ---------------------------------------------------------------- the rules

// The manual with every run of blanks and line ends as one blank, so that a
// sentence can be found wherever its lines break.
std::string flowing(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n';
    // Drops a blank at the very start or after another blank, so "one\n  two" becomes "one two".
    // One blank may remain at the end of the text, which does no harm to a search inside it.
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// A sentence of the manual and a run that shows it holds.
struct Rule {
  // Compared after flowing() on both sides, so line breaks don't matter, but each word and
  // punctuation mark does. Rewording the manual means changing the sentence here too.
  std::string sentence;
  std::function<void()> check;
};

// A host with the bulletins 1 SALE, 2 ALL and 3 DX (title of 61 characters)
// and a personal message 4 to Q1ABC, asked `title` with `body`.
RunResult ask_board(const Host& h, const std::string& title, const std::string& body) {
  // The same board is written on each call, so a test can ask one host several times and only the
  // saved files and the server's memory carry over. The title of 3 is 56 + 5 = 61 characters, and
  // its distinct end shows whether it was cut.
  h.write_dirmes({
      Msg{.number = 1, .origin = "Q8BBS", .from = "Q7UVW", .to = "SALE", .title = "Rotator"},
      Msg{.number = 2, .origin = "Q8BBS", .from = "Q3KLM", .to = "ALL", .title = "Net"},
      Msg{.number = 3, .origin = "Q8BBS", .from = "Q6MNO", .to = "DX", .title = std::string(56, 'D') + " 61ch"},
      Msg{.type = 'P', .status = 'Y', .number = 4, .origin = "Q8BBS", .from = "Q2XYZ", .to = "Q1ABC", .title = "73"},
      Msg{.status = 'K', .number = 5, .origin = "Q8BBS", .to = "ALL", .title = "killed"},
      Msg{.status = 'A', .number = 6, .origin = "Q8BBS", .to = "ALL", .title = "archived"},
  });
  RunResult r = h.ask(request("Q1ABC", title, body));
  // This holds for filter errors as well, as is_filter_error() asks through here: the user's
  // mistake is reported in the reply, not by the exit status or on the error output.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  return r;
}

// Uses a new host each time, so no saved filter can affect the result. Rules about saved filters
// call ask_board() on a host of their own.
std::vector<int> listed(const std::string& body) {
  const Host h;
  return listed_numbers(ask_board(h, "1", body).appended);
}

bool is_filter_error(const std::string& body) {
  // The error must be the very start of the reply, addressed to the sender, and not something that
  // follows a list.
  const Host h;
  return ask_board(h, "1", body).appended.starts_with("SP Q1ABC\nTorVin: Filter error\n");
}

using Numbers = std::vector<int>;

TEST(Manual, RulesHoldAsWritten) {
  const std::vector<Rule> rules = {
      {"\"HELP\" must stand alone in the title; any mix of capitals and small letters will do.",
       [] {
         const Host h;
         h.write("TORVIN/torvin.hlp", "the manual\n");
         // The help comes from the file on the host: the short text written above is what gets
         // sent.
         EXPECT_EQ(h.ask(request("Q1ABC", "hElP")).appended, "SP Q1ABC\nTorVin help\nthe manual\n\n/EX\n");
         EXPECT_EQ(h.ask(request("Q1ABC", "HELP me")).appended, "SP Q1ABC\nTorVin error\n" + kHint + "/EX\n");
       }},
      {"Any other title is answered with a short error message.",
       [] {
         const Host h;
         EXPECT_EQ(h.ask(request("Q1ABC", "list please")).appended, "SP Q1ABC\nTorVin error\n" + kHint + "/EX\n");
       }},
      {"Killed and archived messages are never listed.",
       [] {
         // Without a filter everything is listed except 5 and 6, which have status K and A.
         EXPECT_EQ(listed(""), (Numbers{4, 3, 2, 1}));
       }},
      {"Every other message (for example a personal message, type P) is listed only for its "
       "sender and its addressee, always, whatever your filter says.",
       [] {
         // The filter drops all bulletins; only 4, addressed to the asker, is left.
         EXPECT_EQ(listed("-----\n- > *\n-----\n"), Numbers{4});
         const Host h;
         // Called only to write the board; its reply is not looked at. The next request comes from
         // Q3KLM, who is neither sender nor addressee of 4 and so gets the three bulletins alone.
         ask_board(h, "1", "");
         EXPECT_EQ(listed_numbers(h.ask(request("Q3KLM", "1")).appended), (Numbers{3, 2, 1}));
       }},
      {"Anything else may follow the dashes on these lines.",
       [] {
         // The closing line also shows that more than five dashes still make a dash line.
         EXPECT_EQ(listed("----- my filter\n- > SALE\n-------- end\n"), (Numbers{4, 3, 2}));
       }},
      {"Lines before the first and after the second dash line are not read, so R: lines, "
       "greetings and your name do no harm.",
       [] {
         // An unknown word such as "frobnicate" inside the section would give a filter error, so a
         // normal list proves that the line after the section was not read.
         EXPECT_EQ(listed("Hello, + and - to all\n-----\n- > SALE\n-----\nfrobnicate\n"), (Numbers{4, 3, 2}));
       }},
      {"Empty lines inside the section are skipped.",
       [] {
         EXPECT_EQ(listed("-----\n\n- > SALE\n\n-----\n"), (Numbers{4, 3, 2}));
       }},
      {"A line holding only \"/EX\" ends your message, and the section with it.",
       [] {
         // If reading went on after "/EX", the line "- > ALL" would drop message 2 as well.
         EXPECT_EQ(listed("-----\n- > SALE\n/EX\n- > ALL\n-----\n"), (Numbers{4, 3, 2}));
       }},
      {"A line of four dashes \"----\" is therefore a filter line, and a faulty one.",
       [] { EXPECT_TRUE(is_filter_error("-----\n----\n-----\n")); }},
      {"If anything in the section is wrong, you get the message \"TorVin: Filter error\" with "
       "the reason instead of the list. Nothing is then saved or deleted.",
       [] {
         const Host h;
         h.write("TORVIN/Q1ABC.flt", "-----\n- > DX\n");
         // "save", and "delete" in the next request, stand before the faulty line. The old file
         // survives only if the whole section is checked before any command is carried out.
         EXPECT_TRUE(ask_board(h, "1", "-----\n- > SALE\nsave\nbogus\n-----\n")
                         .appended.starts_with("SP Q1ABC\nTorVin: Filter error\n"));
         EXPECT_TRUE(ask_board(h, "1", "-----\ndelete\nbogus\n-----\n")
                         .appended.starts_with("SP Q1ABC\nTorVin: Filter error\n"));
         EXPECT_EQ(h.read("TORVIN/Q1ABC.flt"), "-----\n- > DX\n");
       }},
      {"Commands may be written in capitals or small letters.",
       [] { EXPECT_EQ(listed("-----\nMAXLINES 1\n-----\n"), Numbers{4}); }},
      // A line of 254 characters is one line; one of 262 whose 255th
      // character starts "- > ALL" gives that piece a filter line of its own.
      {"A line may be at most 254 characters long. A longer one is read as several lines of at most "
       "255 characters each, and a piece that starts with \"+\" or \"-\" is then a filter line of its own",
       [] {
         // 10 + 237 + 7 = 254 characters. "> SALE" is at the very end, so message 1 is dropped
         // only if the line is read to its last character.
         const std::string line254 = "- < NOBODY" + std::string(237, ' ') + " > SALE";
         // 10 + 245 = 255 characters fill the first piece, which matches no message on the board.
         // The rest, "- > ALL", then acts by itself and drops message 2.
         const std::string line262 = "- < NOBODY" + std::string(245, ' ') + "- > ALL";
         ASSERT_EQ(line254.size(), 254u);
         ASSERT_EQ(line262.size(), 262u);
         EXPECT_EQ(listed("-----\n" + line254 + "\n-----\n"), (Numbers{4, 3, 2}));
         EXPECT_EQ(listed("-----\n" + line262 + "\n-----\n"), (Numbers{4, 3, 1}));
       }},
      {"The title gets N - 46 characters; with 46 no title is shown.",
       [] {
         const Host h;
         const std::string reply = ask_board(h, "3", "-----\nlinelen 50\n-----\n").appended;
         // 50 - 46 = 4, so four characters of the title are left. The message is given no date and
         // is shown with the first day of 1970.
         EXPECT_NE(reply.find("Q6MNO  700101    DDDD\n"), std::string::npos) << reply;
         const std::string bare = ask_board(h, "3", "-----\nlinelen 46\n-----\n").appended;
         // With no room for a title the line still keeps the blanks in front of its column.
         EXPECT_NE(bare.find("Q6MNO  700101    \n"), std::string::npos) << bare;
       }},
      {"Titles have at most 61 characters, so more than 107 gains nothing.",
       [] {
         const Host h;
         const std::string at107 = ask_board(h, "3", "-----\nlinelen 107\n-----\n").appended;
         // 107 - 46 = 61, just enough for the whole title of message 3, so its last word ends the
         // line.
         EXPECT_NE(at107.find(" 61ch\n"), std::string::npos) << at107;
         EXPECT_EQ(ask_board(h, "3", "-----\nlinelen 200\n-----\n").appended, at107);
       }},
      {"maxlines N send at most N lines; 0 means no limit (the default).",
       [] {
         // The limit cuts off the oldest messages, since the list starts with the newest.
         EXPECT_EQ(listed("-----\nmaxlines 2\n-----\n"), (Numbers{4, 3}));
         EXPECT_EQ(listed("-----\nmaxlines 0\n-----\n"), (Numbers{4, 3, 2, 1}));
       }},
      {"\"linelen\" and \"maxlines\" need their number.",
       [] {
         EXPECT_TRUE(is_filter_error("-----\nlinelen\n-----\n"));
         EXPECT_TRUE(is_filter_error("-----\nmaxlines\n-----\n"));
       }},
      {"The sign must stand alone: write \"+ > ALL\", not \"+> ALL\".",
       [] {
         EXPECT_TRUE(is_filter_error("-----\n+> ALL\n- > *\n-----\n"));
         // The same filter with the blank in place is accepted and lets through only 2 and the
         // personal message 4.
         EXPECT_EQ(listed("-----\n+ > ALL\n- > *\n-----\n"), (Numbers{4, 2}));
       }},
      {"The keywords may be written in capitals or small letters.",
       [] {
         // Message 1 is dropped through its title "Rotator", which shows that a capital "S" is
         // taken as the keyword and that the pattern ignores case.
         EXPECT_EQ(listed("-----\n- S ROT* $ nothing\n-----\n"), (Numbers{4, 3, 2}));
       }},
      {"A keyword whose pattern is missing at the end of a line makes TorVin drop that whole "
       "line without a message.",
       [] {
         // Message 1 is still listed: the complete field "> SALE" is dropped along with the
         // unfinished one.
         EXPECT_EQ(listed("-----\n- > SALE <\n-----\n"), (Numbers{4, 3, 2, 1}));
       }},
      {"The fields of a line (before any \"!\") are alternatives: one match is enough.",
       [] {
         // 1 goes because of its addressee and 3 because of its sender; neither matches both
         // fields.
         EXPECT_EQ(listed("-----\n- > SALE < Q6MNO\n-----\n"), (Numbers{4, 2}));
       }},
      {"The lines below it are not looked at.",
       [] {
         // The first line that matches decides, so 1 is kept although the second line would drop
         // it.
         EXPECT_EQ(listed("-----\n+ > SALE\n- > SALE\n-----\n"), (Numbers{4, 3, 2, 1}));
       }},
      {"\"save\" keeps the whole section of this message as your saved filter and replaces an "
       "earlier one. Empty lines and lines that are just \"save\" or \"show\" are not kept. You "
       "get a short confirmation.",
       [] {
         const Host h;
         h.write("TORVIN/Q1ABC.flt", "-----\n- > DX\n");
         const std::string reply =
             ask_board(h, "1", "----- mine\nlinelen 70\n\n- > SALE\nSave\nshow\n-----\n").appended;
         EXPECT_NE(reply.find("TorVin: command confirmation\nYour filter has been saved.\n"), std::string::npos);
         // The word after the dashes, the empty line, "Save" and "show" are gone, and so is the
         // old "- > DX". The commands and filter lines that remain keep their order, and no
         // closing dash line is written.
         EXPECT_EQ(h.read("TORVIN/Q1ABC.flt"), "-----\nlinelen 70\n- > SALE\n");
       }},
      {"The commands of the saved filter are carried out after those of your request, so the "
       "saved filter wins when both set the same thing. A request with filter lines of its own "
       "uses only those.",
       [] {
         const Host h;
         h.write("TORVIN/Q1ABC.flt", "-----\nmaxlines 1\n- > SALE\n");
         // The saved limit of 1 beats the 3 of the request.
         EXPECT_EQ(listed_numbers(ask_board(h, "1", "-----\nmaxlines 3\n-----\n").appended), Numbers{4});
         // Three lines come back and 1 is among them, so neither the saved limit nor the saved "-
         // > SALE" was applied. Both requests rely on the file written above, which neither of
         // them changes.
         EXPECT_EQ(listed_numbers(ask_board(h, "1", "-----\n- > DX\n-----\n").appended), (Numbers{4, 2, 1}));
       }},
      {"With \"save\" and \"delete\" in one section, the filter is deleted and nothing is saved.",
       [] {
         const Host h;
         h.write("TORVIN/Q1ABC.flt", "-----\n- > DX\n");
         const std::string reply = ask_board(h, "1", "-----\n- > SALE\nsave\ndelete\n-----\n").appended;
         EXPECT_NE(reply.find("Your filter has been deleted.\n"), std::string::npos) << reply;
         EXPECT_FALSE(h.exists("TORVIN/Q1ABC.flt"));
       }},
      {"\"show\" sends you your saved filter as it stands after this request, or \"No filter "
       "found.\"",
       [] {
         const Host h;
         EXPECT_TRUE(ask_board(h, "1", "-----\nshow\n-----\n")
                         .appended.ends_with("TorVin: your current filter\nNo filter found.\n/EX\n"));
         // The filter shown is the one saved by this same request, so showing has to come after
         // saving. The check is on the end of the reply because the list comes before it.
         EXPECT_TRUE(ask_board(h, "1", "-----\n- > SALE\nsave\nshow\n-----\n")
                         .appended.ends_with("TorVin: your current filter\n-----\n- > SALE\n/EX\n"));
       }},
  };
  const std::string text = flowing(manual());
  for (const Rule& rule : rules) {
    SCOPED_TRACE(rule.sentence);
    // Ends the test at the first sentence that is gone from the manual, whereas a failed EXPECT in
    // a check lets the remaining rules run.
    ASSERT_NE(text.find(flowing(rule.sentence)), std::string::npos) << "not in the manual";
    rule.check();
  }
}

// ---------------------------------------------------------------- 9. an example

TEST(Manual, TheWholeExampleDoesWhatItSays) {
  const Lines ch = chapter(9);
  const Lines title_block = block_after(ch, "A message to TORVIN with the title");
  ASSERT_EQ(title_block.size(), 1u);
  const std::string title = trim(title_block[0]);
  std::string body;
  // Takes off the two columns of indentation, so each line of the example needs at least two
  // characters. The text ends at the first empty line.
  for (const std::string& l : block_after(ch, "and this text:")) body += l.substr(2) + "\n";

  std::string promise;
  for (const std::string& l : ch) promise += l + " ";
  std::smatch width;
  ASSERT_TRUE(std::regex_search(promise, width, std::regex("with titles of ([0-9]+) +characters")));
  // The width is taken from what the manual promises, so a line length in the example that doesn't
  // match the promise fails below.
  const size_t title_width = std::stoul(width[1]);

  const Host h;
  std::vector<Msg> board = {
      Msg{.number = 4099, .to = "ALL", .title = "Below the start"},
      Msg{.number = 4100, .from = "Q7UVW", .to = "SALE", .title = "Rotator for sale"},
      Msg{.number = 4101, .from = "Q6MNO", .to = "ALL", .title = "TEST please ignore"},
      Msg{.number = 4102, .from = "Q3KLM", .to = "ALL", .title = "Christmas net on 80 m, 24 December 16:00 local time"},
      Msg{.type = 'P', .number = 4103, .from = "Q2XYZ", .to = "Q1ABC", .title = "73 and thanks"},
      Msg{.type = 'P', .number = 4104, .from = "Q2XYZ", .to = "Q3KLM", .title = "Not yours"},
  };
  h.write_dirmes(board);
  const RunResult first = h.ask(request("Q1ABC", title, body));
  ExpectAnswered(first);
  // The other four are each left out for their own reason: 4099 lies below the start, 4100 and
  // 4101 are dropped by the example's filter, and 4104 is personal mail between two other users.
  EXPECT_EQ(listed_numbers(first.appended), (std::vector<int>{4103, 4102}));
  const std::string cut_title = board[3].title.substr(0, title_width);
  // The line end in the search text proves that the title stops at the promised width; without it
  // a longer title would pass too.
  EXPECT_NE(first.appended.find(" " + cut_title + "\n"), std::string::npos) << first.appended;
  EXPECT_NE(first.appended.find("\nYour filter has been saved.\n"), std::string::npos);

  // From now on "0" without a filter of its own gets the same filter.
  board.push_back(Msg{.number = 4105, .to = "SALE", .title = "Wanted: crystal filters"});
  board.push_back(Msg{.number = 4106, .to = "ALL", .title = "another test"});
  // Has to be the last one added, as the title check at the end uses board.back().
  board.push_back(Msg{.number = 4107, .to = "ALL", .title = "Field day results for all bands, with maps"});
  h.write_dirmes(board);
  // Sent without a body, so only the filter saved by the first request can apply, and "0" starts
  // after the messages already covered. Of the three new ones, that filter drops 4105 and 4106.
  const RunResult later = h.ask(request("Q1ABC", "0"));
  ExpectAnswered(later);
  EXPECT_EQ(listed_numbers(later.appended), std::vector<int>{4107});
  EXPECT_NE(later.appended.find(" " + board.back().title.substr(0, title_width) + "\n"), std::string::npos)
      << later.appended;
}

}  // namespace
}  // namespace torvin::test
