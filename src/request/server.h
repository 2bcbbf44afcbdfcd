// One run of the server: one request read, answered and put away.
//
// The host starts the program once per request, in its own folder, with
// the path of the request file. Every answer is a message appended to the
// host's import file in "SP" form:
//   #                      (listing, confirmation and current filter only)
//   SP CALL[ @ BBS][ < TORVIN]
//   title line
//   body lines
//   /EX
#pragma once

#include <optional>
#include <string>

#include "common/import_file.h"
#include "common/records.h"
#include "filter/filter_eval.h"
#include "filter/filter_section.h"
#include "listing/bookmarks.h"
#include "request/run_log.h"

namespace torvin {

// Everything one run learns, filled once and read by the later steps.
struct Run {
  std::string request_path;
  HostPaths paths;
  Request request;
  FilterRun filter;
  MessageView view;
  // The bookmark store, open from before the answer of a numbered title.
  std::optional<BookmarkStore> store;
  // What the run log says of the run.
  RunLogEntry log;
};

// The whole run for the command line; returns the exit status: 0 after
// any reply, 1 after a fault of the environment (one line on standard
// error; nothing appended to the import file, and the request file kept
// so that the host can run it again; the one exception is a bookmark store
// that fails after the answer is in). "--help", "-h" and "--version" alone
// print the banner on standard output and give 0.
int run_server(int argc, const char* const* argv);

// The help reply: "TORVIN/torvin.hlp" verbatim, to the sender.
void send_help(ImportFile& out, const Request& request);
// The reply to a title that is neither a number nor "HELP".
void send_request_error(ImportFile& out, const Request& request);
// The filter-error reply, when the run recorded a filter error; returns
// whether it was sent.
bool send_filter_error(ImportFile& out, const Request& request, const std::string& error_text);

}  // namespace torvin
