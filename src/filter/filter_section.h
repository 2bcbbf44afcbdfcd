// The filter section of a request or a saved filter, and its commands.
//
// A filter section is the run of lines between two section markers, a
// marker being any line that begins with "-----". Inside it, lines that
// begin with "+" or "-" are filter lines; every other line is a command:
//   delete        remove the sender's saved filter
//   linelen N     listing line length, at least kFixedColumns (default 78)
//   maxlines N    most listing lines, 0 for no limit
//   save          keep this section as the sender's saved filter
//   show          send the saved filter back after the listing
// Whatever is wrong in a section is a filter error: its text is recorded
// and the user gets the filter-error reply instead of the listing.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "common/line_reader.h"
#include "common/request_options.h"
#include "filter/filter_compile.h"

namespace torvin {

// What the sections of one run set up for the listing.
struct FilterRun {
  RequestOptions options;
  FilterSet filters;
  // The one filter error of the run, at most 79 characters ending with
  // "\n"; empty when there was none.
  std::string error_text;
  // The stream last read held a section.
  bool section_found = false;
  // The lines of that section that a save keeps, in order, each with every
  // byte that was read (a NUL byte too; a CR LF line end as its newline
  // alone): all but the empty lines and the lines "SAVE" and "SHOW" (in any
  // case), a line of white space too. Gathered up to a filter error.
  std::string kept_lines;
  // What the request's section did to the sender's saved filter.
  bool saved = false;
  bool deleted = false;
};

// Reads `stream` from its position to its end, to "/EX\n", or to the line
// that closes the section (a line may end in CR LF: LineEnds::crlf),
// running the section's commands into run.options, compiling its filter
// lines into run.filters and gathering its lines into run.kept_lines (which
// it sets anew, with run.section_found); it writes no file. Returns the
// number of filter lines kept, or -1 after a filter error, which is then in
// run.error_text; after an error nothing more is read or compiled. A failed
// read of the stream is no filter error: its fatal line ("Error reading
// <path>: #<errno>\n") goes through.
int16_t parse_filter_section(FilterRun& run, const Stream& stream);

// Runs one command line of a section. Faults raise filter errors.
void apply_command(RequestOptions& options, const char* line);

// A filter error on its way to the running parse_filter_section, the only
// place that catches it.
class FilterError : public std::exception {
 public:
  explicit FilterError(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// The longest filter error text; a longer one keeps its first 78
// characters and its final newline. Before that newline, every control
// byte of the text (printable.h) is written as ".".
inline constexpr size_t kMaxFilterErrorLength = 79;

// A filter error's text, formatted printf-style and made as above.
std::string filter_error_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats a filter error as filter_error_text does and throws it. Callable
// only below parse_filter_section.
[[noreturn]] void raise_filter_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The filter's memory: reserves room for `n` items, or raises
// "OOPS-ERROR: Out of memory (malloc)\n".
template <typename Vector>
void filter_alloc(Vector& v, size_t n) {
  try {
    v.reserve(n);
  } catch (const std::bad_alloc&) {
    raise_filter_error("OOPS-ERROR: Out of memory (malloc)\n");
  }
}

// Gives back the room a vector does not use, or raises
// "OOPS-ERROR: Out of memory (realloc)\n".
template <typename Vector>
void filter_realloc(Vector& v) {
  try {
    v.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    raise_filter_error("OOPS-ERROR: Out of memory (realloc)\n");
  }
}

}  // namespace torvin
