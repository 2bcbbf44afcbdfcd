// torvin-host dump: the message directory or the bookmarks, readable.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/bookmark_record.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/dump_format.h"
#include "host/host_folder.h"
#include "host/whole_file.h"

namespace torvin::host {

constexpr std::string_view kUsage =
    "Usage: torvin-host dump DIR|FILE [--json]\n"
    "       torvin-host dump --bookmarks DIR|FILE [--json]\n"
    "Prints the message directory of the host folder DIR (or the directory file\n"
    "FILE), one line per message, oldest first and the newest last, with every\n"
    "field the server reads; dates in UTC. A control character in a text shows\n"
    "as \".\", an empty text as \"-\"; D marks the 7plus bit, origin \"local\" a\n"
    "message entered at this BBS.\n"
    "Options:\n"
    "  --json       one JSON object a line instead, every text exact\n"
    "  --bookmarks  the bookmarks of TORVIN/torvin.dat (or FILE) instead:\n"
    "               a callsign and the number its next \"0\" listing starts at\n";

namespace {

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined gives false as well, and run_dump then treats it as a file name.
bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The options of "dump", for the command line and the shell completion.
constexpr OptionRule kOptions[] = {{"json", false}, {"bookmarks", false}};

namespace {

// Records go to standard output and the note on leftover bytes to standard error, so --json output
// stays one object a line. Leftover bytes do not change the exit status, which is still 0.
int run_dump(std::span<const std::string> args) {
  const ParsedArgs a = parse_args(args, kOptions);
  if (a.operands.size() != 1) throw UsageError("dump takes one host folder or file");
  const std::string& target = a.operands[0];
  const bool json = a.has("json");

  if (a.has("bookmarks")) {
    const std::string path = is_directory(target) ? path_in(target, kBookmarkPath) : target;
    // A missing bookmark file is no error: without --json even the head line is left out, whereas
    // a file that is present but empty still gets it.
    const std::optional<std::string> file = read_file_if_present(path);
    const std::string bytes = file.value_or("");
    if (!json && file) print(bookmark_header());
    // The bound admits whole records only, so memcpy stays inside `bytes`. With 12-byte records a
    // file of 27 bytes is read at 0 and 12; at 24 the sum is 36, and the loop ends.
    for (size_t at = 0; at + bookmark::kRecordSize <= bytes.size(); at += bookmark::kRecordSize) {
      BookmarkRecord record;
      std::memcpy(record.bytes, bytes.data() + at, bookmark::kRecordSize);
      print(json ? bookmark_json(record) : bookmark_line(record));
    }
    if (bytes.size() % bookmark::kRecordSize != 0)
      (void)std::fprintf(stderr, "torvin-host dump: %zu bytes after the last whole record of %s\n",
                         bytes.size() % bookmark::kRecordSize, path.c_str());
    return 0;
  }

  // A file is read directly, so a directory file can be dumped without a host folder around it.
  const std::string path = is_directory(target) ? open_host_folder(target).dirmes_path : target;
  size_t partial = 0;
  const std::vector<Message> messages = read_directory(path, &partial);
  if (!json) print(message_header());
  for (const Message& m : messages) print(json ? message_json(m) : message_line(m));
  if (partial != 0)
    (void)std::fprintf(stderr, "torvin-host dump: %zu bytes after the last whole record of %s\n", partial,
                       path.c_str());
  return 0;
}

}  // namespace

// The extern declaration in commands.h gives this const object external linkage; without that
// header it would be local to this file. kOptions serves both parse_args and this table, so the
// completion offers what the command accepts.
const Command kDumpCommand{"dump", "show the message directory or the bookmarks, one line each", kUsage, run_dump,
                           kOptions};

}  // namespace torvin::host
