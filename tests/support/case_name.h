// The names of the rows of the tests' tables: every parameterised test is
// named by its row, as CaseName spells the row's name.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace torvin::test {

// A test name made of `text`: letters and digits as they are, every other
// byte "_"; "empty" for an empty text.
std::string CaseName(std::string_view text);

// Names a parameterised test after its row: the row's `name`, or the row
// itself when it is a text.
//   INSTANTIATE_TEST_SUITE_P(Runs, Bookmark, ::testing::ValuesIn(kCases), ByName());
struct ByName {
  template <class Info>
  std::string operator()(const Info& info) const {
    if constexpr (std::is_convertible_v<decltype(info.param), std::string_view>)
      return CaseName(info.param);
    else
      return CaseName(info.param.name);
  }
};

// A row of a table, named. A row type made on it shows in gtest's
// messages as its name ("GetParam() = <name>"), not as its bytes:
//   struct LogCase : NamedRow { std::string request; std::string line; };
//   LogCase{"help", "SP TORVIN < Q1ABC\nHELP\n", "time=* sender=Q1ABC ..."}
//
// Its constructors are not explicit, so that the row's first value, its
// name, makes the base as it would make a first member, without the
// braces that a base of an aggregate would else want.
struct NamedRow {
  NamedRow() = default;
  NamedRow(const char* row_name) : name(row_name) {}
  NamedRow(std::string row_name) : name(std::move(row_name)) {}
  std::string name;
};
// A template, as gtest's own PrintTo is, which would else be the better
// match for a row type than a function of its base.
template <class Row>
requires std::is_base_of_v<NamedRow, Row>
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

}  // namespace torvin::test
