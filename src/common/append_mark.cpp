#include "common/append_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "common/fatal.h"
#include "common/mark_path.h"

namespace torvin {
namespace {

constexpr std::string_view kFirstLine = "TORVIN mark 3\n";
// The largest uint64_t, 18446744073709551615, has 20 digits, so every value fits.
constexpr size_t kNumberWidth = 20;
constexpr char kHex[] = "0123456789abcdef";

// Leading zeros hold the width: 42 becomes eighteen zeros and "42". The buffer's extra byte is for
// snprintf's NUL, which is not appended.
void put_number(std::string& text, uint64_t value) {
  char digits[kNumberWidth + 1];
  (void)std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(value));
  text.append(digits, kNumberWidth);
}

// The bytes in hex, padded with "-" to `max` bytes' width.
void put_bytes(std::string& text, std::string_view bytes, size_t max) {
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    text += kHex[u >> 4];
    text += kHex[u & 15];
  }
  // With `max` 4, "AB" gives "4142----". Bytes beyond `max` are not cut, so callers must keep
  // within it; the min only stops the subtraction from wrapping.
  text.append(2 * (max - std::min(bytes.size(), max)), '-');
}

// Takes only the lower-case digits that kHex writes, so that a text which parses is written back
// the same.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads the mark's text from its start, piece by piece; any piece that is
// not there as expected fails the whole reading.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  bool word(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }
  // A number of exactly kNumberWidth digits.
  bool number(uint64_t& value) {
    if (rest_.size() < kNumberWidth) return false;
    const char* last = rest_.data() + kNumberWidth;
    const auto [next, ec] = std::from_chars(rest_.data(), last, value);
    // from_chars stops at the first non-digit, so `next` short of `last` means the field is not
    // all digits; a value beyond 64 bits sets `ec`.
    if (ec != std::errc() || next != last) return false;
    rest_.remove_prefix(kNumberWidth);
    return true;
  }
  bool number(int64_t& value) {
    uint64_t u = 0;
    // text() casts signed values to unsigned, so a negative one lands above INT64_MAX and is
    // refused here.
    if (!number(u) || u > static_cast<uint64_t>(INT64_MAX)) return false;
    value = static_cast<int64_t>(u);
    return true;
  }
  // Hex pairs, then "-" up to `max` bytes' width.
  bool bytes(std::string& out, size_t max) {
    const size_t width = 2 * max;
    if (rest_.size() < width) return false;
    out.clear();
    size_t i = 0;
    // `width` is even and `i` moves by two, so `i + 1` stays inside the field. With `max` 4,
    // "4142----" stops at i = 4 with two bytes read, and everything after that must be "-".
    for (; i < width && rest_[i] != '-'; i += 2) {
      const int high = hex_digit(rest_[i]);
      const int low = hex_digit(rest_[i + 1]);
      if (high < 0 || low < 0) return false;
      out += static_cast<char>(high * 16 + low);
    }
    for (; i < width; ++i)
      if (rest_[i] != '-') return false;
    rest_.remove_prefix(width);
    return true;
  }
  bool flag(bool& value) {
    if (rest_.empty() || (rest_[0] != '0' && rest_[0] != '1')) return false;
    value = rest_[0] == '1';
    rest_.remove_prefix(1);
    return true;
  }
  std::string_view rest() const { return rest_; }

 private:
  // What is still unread. It is a view, so the text must outlive the Reader.
  std::string_view rest_;
};

// The bytes of `fd` at `offset`, fewer at the end of the file. A failed
// read sets `error`.
std::string read_at(int fd, int64_t offset, size_t count, int& error, const FileCalls& calls) {
  std::string bytes(count, '\0');
  const ssize_t n = pread_all(fd, bytes.data(), count, static_cast<off_t>(offset), calls);
  if (n < 0) error = errno;
  bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return bytes;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string AppendMark::text() const {
  std::string text;
  text.reserve(kTextSize);
  text += kFirstLine;
  text += "file ";
  put_number(text, device);
  text += ' ';
  put_number(text, inode);
  text += ' ';
  put_number(text, static_cast<uint64_t>(start));
  text += "\nhead ";
  put_bytes(text, head, kHeadMax);
  text += "\nbound ";
  put_number(text, static_cast<uint64_t>(bound));
  text += "\nend ";
  put_number(text, static_cast<uint64_t>(end));
  text += ' ';
  put_bytes(text, tail, kTailMax);
  text += "\nforeign ";
  text += foreign ? '1' : '0';
  text += "\nsum ";
  const uint64_t sum = fnv1a64(text);
  for (int shift = 60; shift >= 0; shift -= 4) text += kHex[(sum >> shift) & 15];
  text += '\n';
  return text;
}

std::optional<AppendMark> AppendMark::parse(std::string_view text) {
  AppendMark m;
  Reader r(text);
  const bool form = r.word(kFirstLine) && r.word("file ") && r.number(m.device) && r.word(" ") && r.number(m.inode) &&
                    r.word(" ") && r.number(m.start) && r.word("\nhead ") && r.bytes(m.head, kHeadMax) &&
                    r.word("\nbound ") && r.number(m.bound) && r.word("\nend ") && r.number(m.end) && r.word(" ") &&
                    r.bytes(m.tail, kTailMax) && r.word("\nforeign ") && r.flag(m.foreign) && r.word("\nsum ");
  if (!form) return std::nullopt;
  const std::string_view summed = text.substr(0, text.size() - r.rest().size());
  uint64_t sum = 0;
  const std::string_view rest = r.rest();
  if (rest.size() != 17 || rest[16] != '\n') return std::nullopt;
  for (size_t i = 0; i < 16; ++i) {
    const int digit = hex_digit(rest[i]);
    if (digit < 0) return std::nullopt;
    sum = sum << 4 | static_cast<uint64_t>(digit);
  }
  if (sum != fnv1a64(summed)) return std::nullopt;

  // What makes sense: the head inside the bound, and a named end after the
  // head, inside the bound, with its tail and the head as long as it allows.
  const auto head = static_cast<int64_t>(m.head.size());
  const auto tail = static_cast<int64_t>(m.tail.size());
  if (m.head.empty() || m.bound - m.start < head) return std::nullopt;
  if (m.end == 0) return m.tail.empty() ? std::optional(m) : std::nullopt;
  const int64_t length = m.end - m.start;
  if (length < head || m.end > m.bound || tail != std::min<int64_t>(length, kTailMax) ||
      head != std::min<int64_t>(length, kHeadMax))
    return std::nullopt;
  return m;
}

std::string_view recovery_word(Recovery recovery) {
  switch (recovery) {
    case Recovery::kTakeBack:
      return "taken-back";
    case Recovery::kNothingLeft:
      return "nothing-left";
    case Recovery::kOtherBytes:
      return "other-bytes";
    case Recovery::kInterleaved:
      return "interleaved";
    case Recovery::kAppendedAfter:
      return "appended-after";
    case Recovery::kWholeMessage:
      return "whole-message";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

Recovery judge_recovery(const AppendMark& mark, int fd, const std::string& path, const FileCalls& calls) {
  struct stat st {};
  if (calls.fstat(fd, &st) != 0) fail(FileAction::reading, path, errno);
  const ImportState file{S_ISREG(st.st_mode), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size)};
  int error = 0;
  const Recovery recovery = decide_recovery(
      mark, file, [&](int64_t offset, size_t count) { return read_at(fd, offset, count, error, calls); });
  if (error != 0) fail(FileAction::reading, path, error);
  return recovery;
}

Recovery take_back(const AppendMark& mark, int fd, const std::string& path, const FileCalls& calls) {
  const Recovery recovery = judge_recovery(mark, fd, path, calls);
  if (recovery == Recovery::kTakeBack &&
      (calls.ftruncate(fd, static_cast<off_t>(mark.start)) != 0 || (calls.fdatasync(fd) != 0 && errno != EINVAL)))
    fail(FileAction::writing, path, errno);
  return recovery;
}

MarkFile::MarkFile(std::string path, Missing missing, const FileCalls& calls) : calls_(calls), path_(std::move(path)) {
  // A few rounds at most: each removes what stood in the way or loses a
  // race with a program that made the file meanwhile.
  std::string kept;  // the text of another account's mark, made anew
  for (int round = 0; round < 4; ++round) {
    struct stat st {};
    if (calls_.lstat(path_.c_str(), &st) != 0) {
      if (errno != ENOENT) failed(FileAction::opening, errno);
      if (missing == Missing::kLeave) return;
      if (!create()) continue;
      if (!kept.empty()) put_text(kept);
      return;
    }
    if (S_ISDIR(st.st_mode)) failed(FileAction::opening, EISDIR);
    if (S_ISREG(st.st_mode)) {
      if (open_plain()) return;
      if (missing == Missing::kLeave) failed(FileAction::opening, errno);
      if (errno == EACCES || errno == EPERM) {
        // Another account's mark: what it says still counts.
        kept = read_text(path_);
      } else if (errno != ELOOP && errno != ENOENT) {
        failed(FileAction::opening, errno);
      }
    } else if (missing == Missing::kLeave) {
      return;  // a link, a pipe, a device: no mark, and the run's to replace
    }
    // Nothing a mark can be: it goes, and a new one takes its place.
    if (calls_.unlink(path_.c_str()) != 0 && errno != ENOENT) failed(FileAction::opening, errno);
    folder_unsynced_ = true;
  }
  failed(FileAction::opening, EEXIST);
}

bool MarkFile::open_plain() {
  fd_.reset(calls_.open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!fd_) return false;
  struct stat st {};
  if (calls_.fstat(fd_.get(), &st) != 0) failed(FileAction::reading, errno);
  if (!S_ISREG(st.st_mode)) {
    fd_.reset();
    errno = ELOOP;  // replaced under the look: as for a link, made anew
    return false;
  }
  empty_ = st.st_size == 0;
  return true;
}

bool MarkFile::create() {
  fd_.reset(calls_.open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd_) {
    if (errno == EEXIST) return false;
    failed(FileAction::opening, errno);
  }
  empty_ = true;
  folder_unsynced_ = true;
  return true;
}

void MarkFile::put_text(std::string_view text) {
  if (!pwrite_all(fd_.get(), text, 0, calls_)) failed(FileAction::writing, errno);
  if (calls_.fdatasync(fd_.get()) != 0) failed(FileAction::writing, errno);
  if (folder_unsynced_) {
    if (const int error = sync_folder(folder_of(path_), calls_); error != 0) failed(FileAction::writing, error);
    folder_unsynced_ = false;
  }
  empty_ = text.empty();
}

void MarkFile::take_over(const std::string& older_path) {
  struct stat st {};
  if (!fd_ || calls_.lstat(older_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const std::string text = read_text(older_path);
  bool taken = false;
  if (!empty_) {
    // This mark first, and the older one at a later run; unless it is the
    // same text, which a run killed before the older one went wrote here.
    char mine[AppendMark::kTextSize + 1];
    const ssize_t n = pread_all(fd_.get(), mine, sizeof mine, 0, calls_);
    if (n < 0 || std::string_view(mine, static_cast<size_t>(n)) != text) return;
  } else if (AppendMark::parse(text)) {
    // Written here before the older one goes, so that a mark is on the
    // disk all along; taken back again when the older one cannot go.
    put_text(text);
    taken = true;
  }
  if (calls_.unlink(older_path.c_str()) != 0 && errno != ENOENT) {
    if (taken) clear(true);
    return;
  }
  // Once gone from the disk, it is never acted on a second time.
  if (!text.empty()) (void)sync_folder(folder_of(older_path), calls_);
}

std::optional<AppendMark> MarkFile::left() {
  if (!fd_ || empty_) return std::nullopt;  // empty: a finished run's
  char text[AppendMark::kTextSize + 1];
  const ssize_t size = pread_all(fd_.get(), text, sizeof text, 0, calls_);
  if (size < 0) failed(FileAction::reading, errno);
  if (size == 0) return std::nullopt;  // a finished run's
  auto mark = AppendMark::parse(std::string_view(text, static_cast<size_t>(size)));
  // Not a mark: nothing it says can be trusted, so it goes.
  if (!mark) clear(false);
  return mark;
}

void MarkFile::record(const AppendMark& mark) {
  if (!fd_ && !create()) failed(FileAction::opening, EEXIST);
  // The text keeps its length, so it is written over in place.
  put_text(mark.text());
}

void MarkFile::clear(bool durable) {
  if (!fd_) return;
  if (calls_.ftruncate(fd_.get(), 0) != 0 || (durable && calls_.fdatasync(fd_.get()) != 0))
    failed(FileAction::writing, errno);
  empty_ = true;
}

std::string MarkFile::read_text(const std::string& path) const {
  const int fd = calls_.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return {};
  char text[AppendMark::kTextSize + 1];
  const ssize_t n = pread_all(fd, text, sizeof text, 0, calls_);
  (void)calls_.close(fd);
  return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

void MarkFile::failed(FileAction action, int error) const { fail(action, path_, error); }

}  // namespace torvin
