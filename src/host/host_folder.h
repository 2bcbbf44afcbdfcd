// A host folder as the server sees it: init.srv, the message directory,
// the import file and the server's work folder TORVIN.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/append_mark.h"
#include "host/message.h"

namespace torvin::host {

// The path of `rel` in the folder `dir` as torvin-host shows it: without
// the "." pieces and the empty ones that a join makes ("." and
// "./dirmes.sys" give "dirmes.sys", "bbs" and "./dirmes.sys" give
// "bbs/dirmes.sys"); an absolute `rel` stands for itself. A final "/" stays.
// Only "." is left out, never "..", so the path names the same file.
std::string path_in(const std::string& dir, const std::string& rel);

struct HostFolder {
  std::string dir;          // the folder itself, as given
  std::string dirmes_path;  // the message directory, from the 5th data line
  std::string import_path;  // the import file, from the 14th data line
  std::string callsign;     // the BBS's callsign, from the 1st data line
  std::string address;      // its hierarchical address, from the 2nd

  // `rel` inside the folder.
  std::string path(const std::string& rel) const { return path_in(dir, rel); }
};

// Reads DIR/init.srv with the server's own reader; a relative path in it
// is taken from DIR, as the server, run in DIR, takes it. Throws HostError
// when init.srv cannot be opened or names no import file, and the server's
// fatal line when a read of it fails.
HostFolder open_host_folder(const std::string& dir);

// The messages of the directory file at `path`, oldest first, without the
// header record. A partial record at the end (one the host is still
// writing) is left out and counted in `partial_bytes`. Throws HostError
// when the file cannot be read.
std::vector<Message> read_directory(const std::string& path, size_t* partial_bytes = nullptr);

// The raw record of message `number`, the newest one with that number;
// false when there is none.
bool find_record(const std::string& path, int32_t number, RecordBytes& out);

// What the next run does first with a killed run's mark, by the server's
// own rule (common/append_mark.h), on the import file as it is now.
struct MarkOutcome {
  std::optional<AppendMark> mark;    // nothing: no mark the server can read
  std::optional<Recovery> recovery;  // nothing: the import file cannot be read
  int64_t import_size = 0;           // 0 when it cannot be opened
};
MarkOutcome mark_outcome(const std::string& mark_text, const std::string& import_path);

// Appends `messages` as whole records to the directory file at `path`,
// which must exist and hold whole records. Throws HostError otherwise.
void append_directory(const std::string& path, const std::vector<Message>& messages);

}  // namespace torvin::host
