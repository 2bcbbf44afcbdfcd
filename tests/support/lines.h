// Texts cut into lines, as the tests read what a program printed or wrote.
#pragma once

#include <string>
#include <vector>

namespace torvin::test {

// The lines of `text` without their newlines; a last line without one
// counts too, and an empty text has no line.
std::vector<std::string> split_lines(const std::string& text);

}  // namespace torvin::test
