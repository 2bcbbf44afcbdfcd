#include "request/server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "common/fatal.h"
#include "common/import_file.h"
#include "common/line_reader.h"
#include "common/posix_io.h"
#include "common/printable.h"
#include "common/replies.h"
#include "common/work_folder.h"
#include "filter/filter_eval.h"
#include "filter/filter_section.h"
#include "filter/saved_filter.h"
#include "listing/bookmarks.h"
#include "listing/listing.h"
#include "request/host_config.h"
#include "request/request_parser.h"
#include "request/run_log.h"
#include "torvin_version.h"

namespace torvin {
namespace {

constexpr char kBanner[] = "TORVIN v" TORVIN_VERSION " - list server of the BBS. Usage: torvin <request file>\n";

// Everything one run learns, filled once and read by the later steps.
struct Run {
  HostPaths paths;
  Request request;
  FilterRun filter;
  MessageView view;
  // The bookmark store, open from before the answer of a numbered title.
  std::optional<BookmarkStore> store;
  // The run's line in the run log, filled by each step as it is done (the
  // request file's path in log.request); what the import file did with
  // the answer is added once the run has ended.
  RunLogEntry log;
};

// The words that ask for the banner on standard output. The host never
// names a request file so.
bool is_banner_option(std::string_view word) { return word == "--help" || word == "-h" || word == "--version"; }

// Holds the run's exclusive lock on "TORVIN/torvin.lck", so that runs at
// the same time take their turns. The lock is required: a run that cannot
// take it could not tell its own answer from another run's.
class RunLock {
 public:
  // Opens the lock file for reading (all that flock needs), creating it
  // when missing, and waits for the lock. Throws
  // "Error opening TORVIN/torvin.lck: #<errno>\n", and "Error reading
  // TORVIN/torvin.lck: not a regular file\n" for a pipe or a device there.
  void acquire() {
    fd_ = open_regular(kLockPath, O_RDONLY | O_CREAT, 0666);
    if (!fd_ || !lock_exclusive(fd_.get())) fail(FileAction::opening, kLockPath, errno);
  }

 private:
  UniqueFd fd_;
};

// The address part of a send line: "CALL" or "CALL @ BBS". Control bytes
// of the request's callsigns are written as ".": a carriage return would
// end the send line on a host that ends lines there.
std::string address(const std::string& callsign, const std::string& home_bbs) {
  return printable_text(home_bbs.empty() ? callsign : callsign + " @ " + home_bbs);
}

// Listings and the replies that follow them go to the reply-to callsign
// when the title named one; error and help replies always to the sender.
std::string listing_address(const Request& request) {
  return address(request.reply_to.empty() ? request.sender : request.reply_to, request.home_bbs);
}

void send_confirmation(ImportFile& out, const Run& run) {
  const RequestOptions& options = run.filter.options;
  out.print(kConfirmation, listing_address(run.request).c_str(), options.remove ? "delet" : "sav");
}

// The saved filter as this run left it, byte for byte.
void send_current_filter(ImportFile& out, const Run& run) {
  out.print(kCurrentFilterHead, listing_address(run.request).c_str());
  const Stream saved = open_saved_filter(run.request.sender);
  if (saved) {
    // The user's own lines, sent back; no byte of them may end or break a
    // line but their newlines. "/EX" must start a line of its own, or the
    // host reads on past it.
    const char last = copy_stream(saved, [&out](std::string_view bytes) {
      for (const char c : bytes) out.write(printable_in_lines(c));
    });
    if (last != '\n') out.write('\n');
  } else {
    out.write(kNoFilterFound);
  }
  out.write(kMessageEnd);
}

// The replies are written: close the import file (which forces it to the
// disk and reports a failed write); once they are safely in, put the
// answered request away.
void finish(ImportFile& out, Run& run) {
  out.close();
  // The answer is in: a request that cannot be removed now is at worst
  // answered twice, which is better than a success reported as a failure.
  // The run log names it, for the sysop to put away.
  if (run.request.numbered() && std::remove(run.log.request.c_str()) != 0) {
    const int error = errno;
    if (error != ENOENT) {
      run.log.undeleted = run.log.request;
      run.log.undeleted_error = error;
    }
  }
}

// The help reply: "TORVIN/torvin.hlp" verbatim, to the sender.
void send_help(ImportFile& out, const Request& request) {
  out.print(kHelpHead, address(request.sender, request.home_bbs).c_str());
  // A missing help text is answered; one that is there but cannot be read
  // is a fault of the host's files.
  const Stream help = open_if_present(kHelpPath, "r");
  if (help) {
    copy_stream(help, [&out](std::string_view bytes) { out.write(bytes); });
  } else {
    out.write(missing_help_text());
  }
  out.write(kHelpEnd);
}

// The reply to a title that is neither a number nor "HELP".
void send_request_error(ImportFile& out, const Request& request) {
  out.print(kRequestErrorReply, address(request.sender, request.home_bbs).c_str(), kHelpHint);
}

// The filter-error reply, when the run recorded a filter error; returns
// whether it was sent.
bool send_filter_error(ImportFile& out, const Request& request, const std::string& error_text) {
  if (error_text.empty()) return false;
  out.print(kFilterErrorReply, address(request.sender, request.home_bbs).c_str(), error_text.c_str(), kHelpHint);
  return true;
}

// Does what the request's section asks of the sender's saved filter, then
// loads the saved filter unless the section's own applies: as the save or
// the delete left it (the section again, or no file).
void settle_filter(FilterRun& filter, const std::string& sender) {
  save_or_delete(filter, sender);
  if (applied_filter(filter) != AppliedFilter::kSection) load_saved_filter(filter, sender);
}

void answer(ImportFile& out, Run& run) {
  Request& request = run.request;
  int32_t start = request.request_number;
  if (request.numbered()) {
    // Opened before the first byte: a store that cannot be written shows
    // before anything is appended, not after the answer is in.
    run.store.emplace(BookmarkStore::open());
  }
  switch (start) {
    case Request::kHelp:
      run.log.answer = RunLogEntry::Answer::kHelp;
      send_help(out, request);
      return finish(out, run);
    case Request::kUnrecognised:
      run.log.answer = RunLogEntry::Answer::kRequestError;
      send_request_error(out, request);
      return finish(out, run);
    case 0:
      start = load_bookmark(*run.store, request.sender);
      run.log.start = start;
      break;
    default:
      break;
  }
  if (send_filter_error(out, request, run.filter.error_text)) {
    run.log.answer = RunLogEntry::Answer::kFilterError;
    return finish(out, run);
  }

  out.print(kListingHead, listing_address(request).c_str());
  run.log.answer = RunLogEntry::Answer::kListing;
  const ListingRequest listing{run.paths.dirmes_path, request.sender,     start,
                               run.filter.options,    run.filter.filters, run.view};
  const Listed listed = list_messages(out, listing);
  run.log.lines = listed.lines;
  out.write(kMessageEnd);
  const RequestOptions& options = run.filter.options;
  if (options.save || options.remove) send_confirmation(out, run);
  if (options.show) send_current_filter(out, run);
  run.log.shown = options.show;
  finish(out, run);

  if (listed.next_number != 0) store_bookmark(*run.store, request.sender, listed.next_number);
}

}  // namespace

int run_server(int argc, const char* const* argv) {
  if (argc == 2 && is_banner_option(argv[1])) {
    (void)std::fputs(kBanner, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc != 2) {
    (void)std::fputs(kBanner, stderr);
    return 1;
  }
  // A pipe whose reader is gone is a failed write, reported as any other.
  (void)std::signal(SIGPIPE, SIG_IGN);
  const auto began = std::chrono::steady_clock::now();
  Run run;
  run.log.started = std::chrono::system_clock::now();
  run.log.request = argv[1];
  RunLock lock;
  std::optional<ImportFile> out;
  bool host_read = false;
  std::string& error_line = run.log.error_line;
  try {
    run.paths = read_host_config();
    host_read = true;  // from here on the run log has the run's line
    make_work_folder(run.paths);
    lock.acquire();
    // Only a run that holds the lock acts on the mark an older version left
    // in the work folder; the import file's own mark is read and written
    // under that file's lock.
    out.emplace(run.paths.import_path, ImportFile::Opener::kRun, kOlderMarkPath);
    run.log.recovery = out->recovery();
    parse_request(run.log.request, run.request, run.filter);
    if (run.request.numbered()) settle_filter(run.filter, run.request.sender);
    // The request is read to its end and its filter settled: only now does
    // the line tell its title and what became of its filter.
    run.log.title = run.request.title;
    run.log.number = run.request.request_number;
    run.log.filter_error = run.filter.error_text;
    run.log.saved = run.filter.saved;
    run.log.deleted = run.filter.deleted;
    answer(*out, run);
  } catch (const FatalError& error) {
    error_line = error.line();
  } catch (const std::bad_alloc&) {
    // Memory for the run's own texts ran out: a fault of the machine, with
    // the same line as for the directory scan's buffer.
    error_line = kOutOfMemory;
  }
  const int status = error_line.empty() ? 0 : 1;
  if (status != 0) {
    if (out) out->discard();
    (void)std::fputs(error_line.c_str(), stderr);
  }
  if (host_read) {
    RunLogEntry& log = run.log;
    log.sender = run.request.sender;  // as far as it was read
    if (!out || !out->delivered()) log.answer = RunLogEntry::Answer::kNone;
    log.interleaved = out && out->interleaved();
    log.status = status;
    log.duration = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    append_run_log(format_run_log_line(log));
  }
  return status;
}

}  // namespace torvin
