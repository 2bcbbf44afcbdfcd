// Saved filters: "TORVIN/<CALL>.flt", one per sender.
//
// A saved filter file is text: the line "-----", then the lines of the
// section that saved it, in order and as read, less empty lines and lines
// that are "SAVE" or "SHOW" (in any case). Loading it parses it like a
// request's section that ends with the file.
//
// Only a sender that is a plain callsign (1 to 6 ASCII letters, digits or
// "-") has a saved filter, so nothing a user writes can name another file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "common/line_reader.h"
#include "filter/filter_section.h"

namespace torvin {

// True for 1 to 6 ASCII letters, digits or "-".
bool is_plain_callsign(std::string_view callsign);

// "TORVIN/" + callsign + ".flt".
std::string saved_filter_path(const std::string& callsign);

// Copies the section that starts at the position of `request` into the
// sender's saved filter, replacing it whole: the copy is written to a new
// file that takes the old one's place only when it is complete. Raises
// "Can't save filter in <path>: err #<errno>\n" when that fails (EINVAL for
// a sender that is not a plain callsign); the earlier file is then kept.
void save_filter(std::FILE* request, const std::string& sender);

// Removes the sender's saved filter. A missing file is no error.
void delete_filter(const std::string& sender);

// Parses the sender's saved filter, if there is one, into `run`, without
// saving or removing anything. A filter error in it lands in
// run.error_text.
void load_saved_filter(FilterRun& run, const std::string& sender);

// Opens the sender's saved filter for reading; empty when there is none.
File open_saved_filter(const std::string& sender);

}  // namespace torvin
