// torvin-host post: new messages at the end of the host's directory.
#include <ctime>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/host_folder.h"
#include "host/whole_file.h"

namespace torvin::host {

// The widths, defaults and column order are written out by hand here. They must be kept in step
// with the kMax constants and kFieldNames in message.h and with the defaults that run_post sets.
constexpr std::string_view kUsage =
    "Usage: torvin-host post DIR [OPTION...]\n"
    "       torvin-host post DIR --from-file FILE [OPTION...]\n"
    "Appends a message to the message directory of the host folder DIR, with the\n"
    "number after the newest one (1 in an empty directory), and prints its number.\n"
    "Options (each sets one field that the server reads):\n"
    "  --type C        message type: B bulletin (default), P personal, ...\n"
    "  --status C      status: N (default); K killed and A archived are never listed\n"
    "  --to CALL       addressee or bulletin topic, at most 6 characters (default ALL)\n"
    "  --via ADDRESS   routing address, at most 40 characters (default none)\n"
    "  --from CALL     sender, at most 6 characters (default: the BBS's callsign)\n"
    "  --origin CALL   the BBS it came from, at most 6 characters, or \"local\" for\n"
    "                  a message entered at this BBS (the default)\n"
    "  --bid TEXT      bulletin id, at most 12 characters (default none)\n"
    "  --title TEXT    title, at most 61 characters (default none)\n"
    "  --size N        size in bytes (default 0)\n"
    "  --date DATE     YYYY-MM-DD or \"YYYY-MM-DD HH:MM\" in UTC, or @SECONDS\n"
    "                  (default: now)\n"
    "  --7plus         the message carries a 7plus file (attribute bit 0)\n"
    "  --attributes N  the whole attribute byte, 0 to 255\n"
    "  --number N      the number of the (first) message, above the newest one\n"
    "  --from-file FILE  one message a line, the columns separated by tabs:\n"
    "                  type status to via from origin bid title size date attributes\n"
    "                  An empty or missing column takes the options' value; empty\n"
    "                  lines and lines starting with \"#\" are skipped. \"-\" reads\n"
    "                  standard input. Nothing is posted when a line is wrong.\n";

// The options of "post", for the command line and the shell completion.
constexpr OptionRule kOptions[] = {{"type", true},   {"status", true},
                                   {"to", true},     {"via", true},
                                   {"from", true},   {"origin", true},
                                   {"bid", true},    {"title", true},
                                   {"size", true},   {"date", true},
                                   {"7plus", false}, {"attributes", true},
                                   {"number", true}, {"from-file", true, Completes::files}};

namespace {

// Settles everything before it writes: options, input lines and numbers are all checked ahead of
// the single append_directory call, so an error thrown by one of those checks leaves the directory
// as it was.
int run_post(std::span<const std::string> args) {
  const ParsedArgs a = parse_args(args, kOptions);
  if (a.operands.size() != 1) throw UsageError("post takes one host folder");
  const HostFolder host = open_host_folder(a.operands[0]);

  // The options are the defaults of every message, set as a message
  // line's columns are.
  Message base;
  base.to = "ALL";
  // Taken once, so all lines without a date of their own share the same time.
  base.date = static_cast<int32_t>(std::time(nullptr));
  for (size_t i = 0; i < std::size(kFieldNames); ++i) {
    const std::string name(kFieldNames[i]);
    if (a.has(name)) set_field(base, i, a.value(name), "--" + name);
  }
  // Comes after the loop so that --from wins; an empty --from also ends up with the callsign. The
  // cut to kMaxCall keeps a longer callsign from being refused by check_message below.
  if (base.from.empty()) base.from = host.callsign.substr(0, kMaxCall);
  // Or'd in after --attributes has been set, so the two combine: --attributes 4 with --7plus gives
  // 5.
  if (a.has("7plus")) base.attributes |= 1;
  // Checked even when a file follows, so a bad option is reported as such and not blamed on the
  // first line of the file.
  check_message(base);

  std::vector<Message> messages;
  if (a.has("from-file")) {
    const std::string file = a.value("from-file");
    const std::string text = read_input(file);
    std::string_view rest = text;
    // The count advances on skipped lines too, so the number in an error is the line's true place
    // in the file.
    for (int n = 1; !rest.empty(); ++n) {
      const size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      // A last line without a line end needs its own case: npos + 1 wraps to 0, nothing would be
      // removed and the loop would never finish.
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      // For files with CR LF line ends. A CR left in place would end up in the last column, and a
      // blank line would not count as empty.
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (line.empty() || line[0] == '#') continue;
      try {
        messages.push_back(parse_message_line(line, base));
      } catch (const UsageError& e) {
        // Rethrown with the place in front, such as "list.txt:3: ", because the fault lies in the
        // input and not in the command line.
        throw HostError(file + ":" + std::to_string(n) + ": " + e.text());
      }
    }
    if (messages.empty()) throw HostError(file + " holds no message");
  } else {
    messages.push_back(base);
  }

  const std::vector<Message> old = read_directory(host.dirmes_path);
  // The last record is taken as the newest, which holds as long as the directory is in ascending
  // order of number. 64 bits let newest + 1 pass 2147483647 without overflow, to be caught below.
  const int64_t newest = old.empty() ? 0 : old.back().number;
  int64_t number = newest + 1;
  if (a.has("number")) {
    number = parse_int32(a.value("number"), "--number");
    if (number <= newest) throw UsageError("--number must be above the newest message, " + std::to_string(newest));
  }
  // Tests the last number to be given: starting at 2147483646, two messages fit and three are
  // refused.
  if (number + static_cast<int64_t>(messages.size()) - 1 > INT32_MAX)
    throw HostError("the message numbers would pass 2147483647");
  // Numbers run on without gaps in the order of the input lines, replacing whatever number the
  // defaults carried.
  for (Message& m : messages) m.number = static_cast<int32_t>(number++);
  append_directory(host.dirmes_path, messages);

  if (messages.size() == 1) {
    print("posted " + std::to_string(messages[0].number) + "\n");
  } else {
    print("posted " + std::to_string(messages.size()) + " messages, " + std::to_string(messages.front().number) +
          " to " + std::to_string(messages.back().number) + "\n");
  }
  return 0;
}

}  // namespace

const Command kPostCommand{"post", "add messages to the host's message directory", kUsage, run_post, kOptions};

}  // namespace torvin::host
