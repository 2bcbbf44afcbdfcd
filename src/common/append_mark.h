// The mark of a run that is appending its answer to the import file, and
// the recovery after a run that died while it did.
//
// The mark is a small text file beside the import file (mark_path.h). It
// stays there between runs, empty: an empty mark stands for none. It is
// read, written and emptied only under the import file's lock, so the one
// that takes the lock next, a run of any host folder that shares the file
// or another program of the host, deals with a dead run's bytes first. Before the first byte of its answer reaches a
// regular import file, a run writes the mark and forces it to the disk, and from then on the mark on the disk always
// bounds the run's bytes:
//
//   TORVIN mark 3
//   file <device> <inode> <start>
//   head <the answer's first bytes, at most 64, in hex>
//   bound <bound>
//   end <end> <the last bytes before it, at most 32, in hex>
//   foreign <0 or 1>
//   sum <FNV-1a 64 of every byte before this line, in hex>
//
// <start> is where the answer's first byte went. No byte of the answer is
// written at or beyond <bound> before a mark with a larger bound is on the
// disk; the bound doubles, so an answer of n bytes costs about log2 n syncs
// of the mark. <end> is 0 until the answer is complete; then it is the
// answer's exact end, and the bound is that end too (an answer of one write
// has its exact end in its first mark; a longer one before its last write).
// "foreign 1" says that another program's bytes landed between two writes
// of the answer. Every number has 20 digits and the hex fields are padded
// with "-" to their full width, so the text always has kTextSize bytes and
// is written over in place; the sum makes a torn text no mark. The device
// number is kept for the reader; a reboot may change it, so only the inode
// number is compared.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/fatal.h"
#include "common/file_calls.h"
#include "common/posix_io.h"

namespace torvin {

struct AppendMark {
  static constexpr size_t kHeadMax = 64;
  static constexpr size_t kTailMax = 32;
  // Every mark's length: the seven lines above, with their fields at full
  // width (numbers of 20 digits, bytes as two hex digits each).
  static constexpr size_t kTextSize =
      14 + (5 + 3 * 21) + (5 + 2 * kHeadMax + 1) + (6 + 21) + (4 + 21 + 2 * kTailMax + 1) + (8 + 2) + (4 + 17);

  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t start = 0;
  std::string head;  // the answer's first bytes, at most kHeadMax
  int64_t bound = 0;
  int64_t end = 0;   // the answer's exact end; 0 while it is not known
  std::string tail;  // the last bytes before `end`, at most kTailMax
  bool foreign = false;

  // The mark's text, as drawn above.
  std::string text() const;
  // Reads a mark's text. Nothing when it is not exactly of that form, its
  // sum is wrong, or it does not make sense: the head must fit between the
  // start and the bound, and a named end must lie after the head and no
  // later than the bound, with a tail that fits before it and a head as
  // long as the answer allows.
  static std::optional<AppendMark> parse(std::string_view text);
};

// What a run does with the import file that a mark names.
enum class Recovery {
  kTakeBack,       // the run's bytes are the file's last ones: cut back to the start
  kNothingLeft,    // another file now, or none of the run's bytes are in it
  kOtherBytes,     // the run's first bytes do not stand at its start
  kInterleaved,    // another program's bytes landed between the run's writes
  kAppendedAfter,  // the file reaches past the bound: bytes after the run's
  kWholeMessage,   // it ends in a whole message at an end the mark does not name
};

// The import file as the run that looks at it finds it.
struct ImportState {
  bool regular = false;
  uint64_t inode = 0;
  int64_t size = 0;
};

// Whether the bytes that the run of `mark` wrote may be cut off the import
// file, and if not, why. `read_at(offset, count)` gives the file's bytes
// there (fewer at its end); it is asked only for bytes inside the file. The
// bytes are cut only when the file is the same (by its inode number), the
// run's first bytes stand at its start, no foreign bytes were recorded, the
// file ends no later than the bound, and either it ends at the exact end
// with the run's last bytes before it, or it does not end with a line
// "/EX" of its own ("\n/EX\n", or "\n/EX\r\n" as a host that ends its
// lines in CR LF writes it). No listing line looks like that: the title
// comes after the fixed columns, and no byte this system writes from a
// record or a request is a carriage return. A file that ends so elsewhere ends in a
// whole message, which is another program's or one of the run's that the
// host may already deliver; it is left.
template <typename ReadAt>
Recovery decide_recovery(const AppendMark& mark, const ImportState& file, ReadAt&& read_at) {
  if (!file.regular || file.inode != mark.inode || file.size <= mark.start) return Recovery::kNothingLeft;
  const size_t h =
      static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(mark.head.size()), file.size - mark.start));
  if (mark.head.empty() || read_at(mark.start, h) != std::string_view(mark.head).substr(0, h))
    return Recovery::kOtherBytes;
  if (mark.foreign) return Recovery::kInterleaved;
  if (file.size > mark.bound) return Recovery::kAppendedAfter;
  const auto t = static_cast<int64_t>(mark.tail.size());
  if (mark.end != 0 && file.size == mark.end && read_at(mark.end - t, mark.tail.size()) == mark.tail)
    return Recovery::kTakeBack;
  // The end of a message: a line "/EX" of its own, ended as this system
  // ends its lines or as a host whose lines end in CR LF does.
  static constexpr std::string_view kMessageEnd = "\n/EX\n";
  static constexpr std::string_view kCrLfEnd = "\n/EX\r\n";
  const int64_t from = std::max<int64_t>(file.size - static_cast<int64_t>(kCrLfEnd.size()), 0);
  const std::string last = read_at(from, static_cast<size_t>(file.size - from));
  if (last.ends_with(kMessageEnd) || last.ends_with(kCrLfEnd)) return Recovery::kWholeMessage;
  return Recovery::kTakeBack;
}

// The bound of the mark that an answer starting at `start` gets before a
// write that takes it to `needed` bytes, when the mark on the disk bounds
// it at `on_disk` and it is written in pieces of at most `buffer` bytes:
// twice what the answer needs, in whole buffers, and never less than the
// bound on the disk. The writes of a long listing fill the buffer all but a
// line, so a bound of two buffers takes two of them, four takes four, and
// so on: an answer of n bytes costs about log2(n / buffer) marks.
constexpr int64_t grown_bound(int64_t start, int64_t needed, int64_t on_disk, int64_t buffer) {
  const int64_t whole = (needed - start + buffer - 1) / buffer * buffer;
  return std::max(on_disk, start + 2 * whole);
}

// The word the run log uses for an outcome: "taken-back", "nothing-left",
// "other-bytes", "interleaved", "appended-after", "whole-message".
std::string_view recovery_word(Recovery recovery);

// Decides for `mark` on the import file open for reading at `fd`
// (decide_recovery), reading the bytes the decision needs. Throws "Error
// reading <path>: #<errno>\n" when the file cannot be read.
Recovery judge_recovery(const AppendMark& mark, int fd, const std::string& path, const FileCalls& calls = kPosixCalls);

// judge_recovery on the file open for reading and writing at `fd`, and,
// when the run's bytes are to go, cuts the file back to the mark's start
// and forces that to the disk. Throws as judge_recovery does, and "Error
// writing <path>: #<errno>\n" when the file cannot be cut back.
Recovery take_back(const AppendMark& mark, int fd, const std::string& path, const FileCalls& calls = kPosixCalls);

// The mark file of an import file (mark_path.h says where it is), open
// while its opener holds the import file's lock. Every failure throws the
// fatal line "Error <opening|reading|writing> <path>: #<errno>\n".
class MarkFile {
 public:
  // What the opener does when no mark is there yet: a run creates it, the
  // host's other programs leave the place as it is.
  enum class Missing { kCreate, kLeave };

  // Opens the mark at `path` without following a link and without
  // waiting. With kCreate, a missing mark is created, and anything in its
  // place that is not a regular file the opener can read and write (a link,
  // a named pipe, a socket, a device, a file of another account) is removed
  // and made anew; a file of another account that the opener can read keeps
  // its text, which is written into the new file before the old one goes.
  // Throws "Error opening <path>: #<errno>\n" only when the mark can be
  // neither used nor removed and made anew (a folder, a folder the opener
  // may not write). With kLeave nothing is created or removed: a missing
  // mark or anything but a regular file is no mark, and a regular file that
  // cannot be opened for reading and writing throws "Error opening".
  MarkFile(std::string path, Missing missing, const FileCalls& calls = kPosixCalls);

  const std::string& path() const { return path_; }

  // The folder of the mark (and of the import file) holds a name that is
  // not yet on the disk: the next record() forces the folder too.
  void folder_is_new() { folder_unsynced_ = true; }

  // Takes over the mark that an older version left at `older_path` (a
  // folder of its own), once: a regular file there is removed, and a mark
  // it held becomes this one's text, forced to the disk, when this one is
  // empty; left() then gives it. Anything else there, or a file that cannot
  // be removed, is left as it is and takes nothing over.
  void take_over(const std::string& older_path);

  // The mark a run left, when the file holds one. A text that is no mark
  // (see AppendMark::parse) is emptied, and gives nothing.
  std::optional<AppendMark> left();

  // Writes `mark` over the file's text and forces it to the disk, with
  // the folder when folder_is_new() was said or the file was made anew.
  void record(const AppendMark& mark);

  // Empties the mark; `durable` forces the empty file to the disk.
  void clear(bool durable);

 private:
  bool open_plain();
  bool create();
  void put_text(std::string_view text);
  [[noreturn]] void failed(FileAction action, int error) const;

  std::string read_text(const std::string& path) const;

  const FileCalls& calls_;
  std::string path_;
  UniqueFd fd_;
  bool empty_ = true;             // the file holds no text
  bool folder_unsynced_ = false;  // a name in the mark's folder is not on the disk yet
};

}  // namespace torvin
