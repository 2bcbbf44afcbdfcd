// The names of the rows of the tests' tables: every parameterised test is
// named by its row, as CaseName spells the row's name.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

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
//   struct BookmarkCase : NamedRow { std::string request; ... };
//   {"no_store_yet", "SP TORVIN < Q1ABC\n...", ...}
struct NamedRow {
  std::string name;
};
inline void PrintTo(const NamedRow& row, std::ostream* os) { *os << row.name; }

}  // namespace torvin::test
