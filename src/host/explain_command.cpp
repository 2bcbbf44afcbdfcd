// torvin-host explain: why the server lists a message for a user, or not.
//
// The verdict comes from the server's own code: its reading of filter
// sections and saved filters, its filter evaluation and its listing line.
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/fatal.h"
#include "common/line_reader.h"
#include "filter/filter_section.h"
#include "filter/saved_filter.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/explanation.h"
#include "host/host_folder.h"
#include "host/request_file.h"

namespace torvin::host {

constexpr std::string_view kUsage =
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

// The options of "explain", for the command line and the shell completion.
constexpr OptionRule kOptions[] = {{"from", true}, {"filter", true, Completes::files}};

namespace {

int run_explain(std::span<const std::string> args) {
  const ParsedArgs a = parse_args(args, kOptions);
  if (a.operands.size() != 2) throw UsageError("explain takes a host folder and a message number");
  if (!a.has("from") || a.value("from").empty()) throw UsageError("explain needs --from CALL");
  const std::string sender = read_sender(a.value("from"));
  if (sender.empty()) throw UsageError("--from must be a callsign, not \"" + a.value("from") + "\"");
  check_sender(a.value("from"));
  const int32_t number = parse_int32(a.operands[1], "the message number");
  const HostFolder host = open_host_folder(a.operands[0]);

  RecordBytes bytes{};
  if (!find_record(host.dirmes_path, number, bytes))
    throw HostError("no message " + std::to_string(number) + " in " + host.dirmes_path);
  const DirRecord record(bytes.data());

  std::string filter_file;
  if (a.has("filter")) filter_file = std::filesystem::absolute(a.value("filter")).string();
  // The server reads the saved filters from inside the host folder.
  if (::chdir(host.dir.c_str()) != 0) throw HostError("cannot enter " + host.dir + ": " + error_words(errno));

  // The filter the server would use, chosen as the server chooses it;
  // nothing is saved or removed here: a save leaves the section itself,
  // without a filter line, and a delete none, so neither is loaded.
  FilterRun run;
  std::string filter_name;
  try {
    bool saved = false;
    if (!filter_file.empty()) {
      const Stream section = open_file(filter_file, "rt");
      if (!section) throw HostError("cannot open " + a.value("filter") + ": " + error_words(errno));
      parse_filter_section(run, section);
      // A file without a section is most likely a mistake of the user.
      filter_name = a.value("filter") + (run.section_found ? "" : " holds no filter section");
      const char* const then = run.section_found ? " has no filter lines; " : "; ";
      saved = applied_filter(run) == AppliedFilter::kSavedFilter && load_saved_filter(run, sender);
      if (saved) filter_name += then;
    } else {
      saved = load_saved_filter(run, sender);
    }
    if (saved) filter_name += "the saved filter " + saved_filter_path(sender);
  } catch (const FatalError& e) {
    std::string line = e.line();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    throw HostError(line);
  }
  if (!run.error_text.empty()) {
    print("TorVin: Filter error (" + filter_name + ")\n" + run.error_text);
    return 1;
  }

  print(explain(record, sender, run, filter_name));
  return 0;
}

}  // namespace

const Command kExplainCommand{"explain", "tell whether and why a message is listed for a user", kUsage, run_explain,
                              kOptions};

}  // namespace torvin::host
