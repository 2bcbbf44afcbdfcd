// torvin-host explain: why the server lists a message for a user, or not.
//
// The verdict comes from the server's own code: its reading of filter
// sections and saved filters, its filter evaluation and its listing line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/line_reader.h"
#include "filter/filter_compile.h"
#include "filter/filter_eval.h"
#include "filter/filter_section.h"
#include "filter/saved_filter.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/explanation.h"
#include "host/host_folder.h"
#include "listing/listing.h"

namespace torvin::host {

const std::string_view kExplainUsage =
    "Usage: torvin-host explain DIR --from CALL [--filter FILE] NUMBER\n"
    "Tells whether torvin would list message NUMBER of the host folder DIR for\n"
    "the user CALL, and why: not visible (killed, archived, a personal message\n"
    "of others), listed because no filter line matched, or decided by a filter\n"
    "line (its text, the field that matched, and an exception that turned the\n"
    "verdict). A listed message is shown with its listing line.\n"
    "Options:\n"
    "  --from CALL    the user who asks\n"
    "  --filter FILE  a message text holding a filter section, as the user would\n"
    "                 send it; without one (or when its section has no filter\n"
    "                 lines) the user's saved filter applies, as in the server\n"
    "A filter with an error is answered with the error text that the user would\n"
    "get, and exit status 1.\n";

namespace {

// Reads the filter section of the text file at `path` into `run`, as the
// server reads a request's section, but without saving or deleting.
void read_section(FilterRun& run, const std::string& path, const std::string& sender) {
  const Stream stream = open_file(path, "rt");
  if (!stream) throw HostError("cannot open " + path + ": " + error_words(errno));
  parse_filter_section(run, stream, sender, SectionSource::saved_filter);
}

}  // namespace

int run_explain(std::span<const std::string> args) {
  static constexpr OptionSpec kOptions[] = {{"from", true}, {"filter", true}};
  const ParsedArgs a = parse_args(args, kOptions);
  if (a.operands.size() != 2) throw UsageError("explain takes a host folder and a message number");
  if (!a.has("from") || a.value("from").empty()) throw UsageError("explain needs --from CALL");
  const std::string sender = a.value("from");
  const int32_t number = parse_int32(a.operands[1], "the message number");
  const HostFolder host = open_host_folder(a.operands[0]);

  RecordBytes bytes{};
  if (!find_record(host.dirmes_path, number, bytes))
    throw HostError("no message " + std::to_string(number) + " in " + host.dirmes_path);
  const DirRecord record(bytes.data());

  // The filter the server would use: the request's section when it holds
  // filter lines, else the saved filter.
  FilterRun run;
  std::string filter_name;
  if (a.has("filter")) {
    filter_name = a.value("filter");
    read_section(run, filter_name, sender);
  }
  if (run.error_text.empty() && run.filters.count() == 0) {
    const std::string saved = saved_filter_path(sender);
    if (is_plain_callsign(sender) && ::access(host.path(saved).c_str(), F_OK) == 0) {
      filter_name = (filter_name.empty() ? "" : filter_name + " has no filter lines; ") +
                    "the saved filter " + saved;
      read_section(run, host.path(saved), sender);
    }
  }
  if (!run.error_text.empty()) {
    print("TorVin: Filter error (" + filter_name + ")\n" + run.error_text);
    return 1;
  }

  Explanation e;
  e.sender = sender;
  e.filter_name = filter_name;
  MessageView view;
  e.decision = filter_decide(run.filters, view, record);
  char date[7];
  format_local_date(record.date(), date);
  char line[kMaxListingLine];
  e.listing_line.assign(line, format_listing_line(line, record, run.options.linelen - 46, date));
  print(explain(record, run.filters, view, e));
  return 0;
}

}  // namespace torvin::host
