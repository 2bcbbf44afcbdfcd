/*
 * Builds the line for a file failure and throws it as a FatalError; the error-number form only
 * makes the reason, such as "#2", and hands it to the text form.
 */
#include "common/fatal.h"

namespace torvin {

std::string file_error_line(FileAction action, std::string_view path, std::string_view reason) {
  // Indexed by the enumerator's value, so the order must match FileAction: writing is 2 and picks
  // "writing".
  static constexpr const char* kDoing[] = {"opening", "reading", "writing"};
  std::string line = "Error ";
  line += kDoing[static_cast<int>(action)];
  line += ' ';
  line += path;
  line += ": ";
  line += reason;
  line += '\n';
  return line;
}

std::string file_error_line(FileAction action, std::string_view path, int error) {
  // Built by appending: g++ 12 sees an overlap in "#" + to_string() that
  // is not there.
  std::string reason(1, '#');
  reason += std::to_string(error);
  return file_error_line(action, path, reason);
}

void fail(FileAction action, std::string_view path, int error) {
  throw FatalError(file_error_line(action, path, error));
}

void fail(FileAction action, std::string_view path, std::string_view reason) {
  throw FatalError(file_error_line(action, path, reason));
}

}  // namespace torvin
