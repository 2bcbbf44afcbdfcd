#include "common/line_reader.h"

#include <cerrno>

#include "common/fatal.h"

namespace torvin {

File open_file(const std::string& path, const char* mode) {
  return File(std::fopen(path.c_str(), mode));
}

File open_or_die(const std::string& path, const char* mode) {
  File f = open_file(path, mode);
  if (!f) fatal("Error opening %s: #%d\n", path.c_str(), errno);
  return f;
}

bool LineBuffer::read(std::FILE* stream) {
  if (std::fgets(text_, kSize, stream) == nullptr) {
    text_[0] = '\0';
    return false;
  }
  return true;
}

bool LineBuffer::equals_ignoring_case(std::string_view line) const {
  return torvin::equals_ignoring_case(view(), line);
}

void to_upper_ascii(std::string& text) {
  for (char& c : text) c = to_upper_ascii(c);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (to_upper_ascii(a[i]) != to_upper_ascii(b[i])) return false;
  return true;
}

}  // namespace torvin
