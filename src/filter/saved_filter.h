// Saved filters: "TORVIN/<CALL>.flt", one per sender.
//
// A saved filter file is text: the line "-----", then the lines of the
// section that saved it, in order and as read, less empty lines and lines
// that are "SAVE" or "SHOW" (in any case). Loading it parses it like a
// request's section that ends with the file, CR LF line ends included.
//
// Only a sender that is a plain callsign (1 to 6 ASCII letters, digits or
// "-") has a saved filter, so nothing a user writes can name another file.
#pragma once

#include <string>
#include <string_view>

#include "common/line_reader.h"
#include "common/work_folder.h"
#include "filter/filter_section.h"

namespace torvin {

// True for 1 to 6 ASCII letters, digits or "-".
bool is_plain_callsign(std::string_view callsign);

// Writes "-----\n" and `lines`, the kept lines of a request's section
// (FilterRun::kept_lines), as the sender's saved filter, replacing the file
// whole: the copy is written to a new file of this run's own (created
// exclusively, never through a link), forced to the disk, and takes the old
// one's place only when it is complete. Returns the filter error "Can't
// save filter in <path>: err #<errno>\n" when that fails (EINVAL for a
// sender that is not a plain callsign), and the empty text when it did not;
// the earlier file is then kept and the new one removed. A new file left by
// a run that was killed is never read, and the sender's next save removes
// it.
std::string save_filter(std::string_view lines, const std::string& sender);

// Removes the sender's saved filter and forces the work folder to the disk
// (a failure of that sync is not reported: the file is removed). A missing
// file is no error; a file that cannot be removed gives the filter error
// "Can't delete filter in <path>: err #<errno>\n", so that nobody is told a
// filter still in force is gone. The empty text when there was no error.
std::string delete_filter(const std::string& sender);

// What the request's section, read into `run`, asks of the sender's saved
// filter: "delete" removes the file, else "save" stores the section's kept
// lines ("delete" wins). Sets run.deleted or run.saved, or puts the
// failure in run.error_text. Does nothing after a filter error.
void save_or_delete(FilterRun& run, const std::string& sender);

// Which filter the listing of a request applies, from its section as read
// into `run` (and, for the server, once save_or_delete is done).
enum class AppliedFilter {
  kSection,       // the section's own filter lines, or its filter error
  kSavedFilter,   // the sender's saved filter, as it is
  kSavedSection,  // the section, without filter lines, that its "save" keeps
  kNone,          // none: the section's "delete" removes the saved filter
};
AppliedFilter applied_filter(const FilterRun& run);

// Parses the sender's saved filter, if there is one, into `run`; true when
// there was one. A filter error in it lands in run.error_text; a file that
// exists but cannot be opened or read is a fault of the host's files and
// throws its fatal line.
bool load_saved_filter(FilterRun& run, const std::string& sender);

// Opens the sender's saved filter for reading; empty when there is none
// (no file, or a sender that is not a plain callsign). Throws
// "Error opening <path>: #<errno>\n" when it exists but cannot be opened.
Stream open_saved_filter(const std::string& sender);

}  // namespace torvin
