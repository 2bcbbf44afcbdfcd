#include "common/fatal.h"

#include <cstdarg>
#include <cstdio>

namespace torvin {

std::string file_error_line(const char* doing, const std::string& path, int error) {
  return std::string("Error ") + doing + " " + path + ": #" + std::to_string(error) + "\n";
}

void fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  (void)std::vsnprintf(line.data(), line.size() + 1, format, again);  // measured above
  va_end(again);
  throw FatalError(std::move(line));
}

}  // namespace torvin
