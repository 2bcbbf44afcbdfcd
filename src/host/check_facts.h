// What the check finds in a host folder's files, in words: pure functions
// of what was read or examined there, so that each judgement is tested
// without the files. Where a line quotes what torvin does, it takes the
// server's own words.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/append_mark.h"
#include "host/finding.h"
#include "host/message.h"
#include "request/host_config.h"

namespace torvin::host {

// A line of the server's, as the check quotes it: in quotes, without its
// newline.
std::string quoted(const std::string& line);

// What a file of this type is: "a plain file", "a folder", "a FIFO", ...
std::string type_words(mode_t mode);

// The verdict on the two paths that init.srv names (read_host_paths): ok,
// naming both, or a failure that quotes the server's error line when no
// import file is named.
Finding init_srv_facts(const HostPaths& paths);

// The verdict on the message directory: its `messages` (read_directory),
// `partial` bytes of a record at its end, and whether it holds a header
// record at all. Records out of the order of their numbers fail (a listing
// stops there); two of one number, and a partial record, are warnings.
Finding directory_facts(const std::vector<Message>& messages, size_t partial, bool header);

// The verdict on a bookmark store of `size` bytes: its bookmarks, and a
// warning for the bytes of a partial record at its end.
Finding bookmark_facts(uint64_t size);

// What the next run does with a killed run's mark, by the server's rule:
// `recovery` is judge_recovery's decision on the import file named
// `import`, and `taken_back` the bytes that a take-back removes.
std::string recovery_words(Recovery recovery, int64_t taken_back, const std::string& import);

// One line of the check: the file as torvin names it (run in the host
// folder), and the finding on it.
struct CheckLine {
  std::string item;
  Finding finding;
};

// "ok      ITEM: TEXT\n", "warning ITEM: TEXT\n" or "FAIL    ITEM: TEXT\n",
// with every byte below 0x20 and 0x7F written as ".".
std::string format_check_line(const CheckLine& line);

}  // namespace torvin::host
