// The mark of a run that is appending its answer to the import file.
//
// The mark is a small text file in the work folder (its name is in
// work_folder.h). It is written, and forced to the disk, before the first
// byte of the answer reaches the import file, and it is brought up to date
// before each later write:
//
//   TORVIN mark 2
//   file <device> <inode> <start>
//   head <the answer's first bytes, at most 64, in hex>
//   done <end> <the last bytes before it, at most 32, in hex>
//   next <end> <the last bytes before it, at most 32, in hex>
//
// <start> is where the answer's first byte went, "done" the end of the
// writes that were made, "next" the end of the write in progress. Those
// three numbers have 20 digits and the two tails are padded with "-" to 64
// characters, so that the text keeps its length when the progress changes
// and can be written over in place. The device number is kept for the
// reader; a reboot may change it, so only the inode number is compared.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvin {

struct AppendMark {
  static constexpr size_t kHeadMax = 64;
  static constexpr size_t kTailMax = 32;

  unsigned long long device = 0;
  unsigned long long inode = 0;
  int64_t start = 0;
  std::string head;  // the answer's first bytes
  int64_t done_end = 0;
  std::string done_tail;  // the last bytes of the answer before done_end
  int64_t next_end = 0;
  std::string next_tail;  // the last bytes of the answer before next_end

  // The mark's text, as above.
  std::string text() const;
  // Reads a mark's text; nothing when it is not exactly of that form.
  static std::optional<AppendMark> parse(std::string_view text);

  // The run is about to write `pending` after what it has written so far
  // (everything before next_end): makes next_end the end of the pending
  // bytes and done_end the end before them. The first call also takes the
  // head.
  void advance(std::string_view pending);
};

// Whether the bytes that the run of `mark` wrote are still the last bytes
// of an import file of `size` bytes (the same file by its inode number),
// so that cutting the file back to mark.start removes them and nothing
// else. `read_at(offset, count)` gives the file's bytes there (fewer at its
// end). They are the dead run's bytes when its first bytes still stand at
// the start, and either the file ends exactly where a write of the run
// ended, with the run's last bytes before that end, or it ends elsewhere
// (the run was killed in the middle of a write, or a crash lost the mark's
// last update) without a whole message ("/EX\n") at its end. A file that
// ends in "/EX\n" elsewhere may have had another program's message
// appended after the run's bytes, and is left alone; so is a file no longer
// than the start (emptied, or nothing written).
template <typename ReadAt>
bool dead_run_bytes_are_last(const AppendMark& mark, int64_t size, ReadAt&& read_at) {
  if (size <= mark.start) return false;
  const auto have = static_cast<size_t>(size - mark.start);
  const size_t h = std::min(mark.head.size(), have);
  if (mark.head.empty() || read_at(mark.start, h) != std::string_view(mark.head).substr(0, h)) return false;
  auto ends_at = [&](int64_t end, const std::string& tail) {
    return size == end && read_at(end - static_cast<int64_t>(tail.size()), tail.size()) == tail;
  };
  if (ends_at(mark.done_end, mark.done_tail) || ends_at(mark.next_end, mark.next_tail)) return true;
  static constexpr std::string_view kEnd = "/EX\n";
  return read_at(std::max<int64_t>(size - static_cast<int64_t>(kEnd.size()), 0), kEnd.size()) != kEnd;
}

}  // namespace torvin
