// The names of the rows of the tests' tables: every parameterised test is
// named by its row, as CaseName spells the row's name.
#pragma once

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

}  // namespace torvin::test
