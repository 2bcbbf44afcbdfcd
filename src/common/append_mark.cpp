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
constexpr size_t kNumberWidth = 20;
constexpr char kHex[] = "0123456789abcdef";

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
  text.append(2 * (max - std::min(bytes.size(), max)), '-');
}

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
    if (ec != std::errc() || next != last) return false;
    rest_.remove_prefix(kNumberWidth);
    return true;
  }
  bool number(int64_t& value) {
    uint64_t u = 0;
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
  std::string_view rest_;
};

// The bytes of `fd` at `offset`, fewer at the end of the file. A failed
// read sets `error`.
std::string read_at(int fd, int64_t offset, size_t count, int& error) {
  std::string bytes(count, '\0');
  size_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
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
  return "";
}

Recovery judge_recovery(const AppendMark& mark, int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(FileAction::reading, path, errno);
  const ImportState file{S_ISREG(st.st_mode), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size)};
  int error = 0;
  const Recovery recovery =
      decide_recovery(mark, file, [&](int64_t offset, size_t count) { return read_at(fd, offset, count, error); });
  if (error != 0) fail(FileAction::reading, path, error);
  return recovery;
}

Recovery take_back(const AppendMark& mark, int fd, const std::string& path) {
  const Recovery recovery = judge_recovery(mark, fd, path);
  if (recovery == Recovery::kTakeBack &&
      (::ftruncate(fd, static_cast<off_t>(mark.start)) != 0 || (::fdatasync(fd) != 0 && errno != EINVAL)))
    fail(FileAction::writing, path, errno);
  return recovery;
}

MarkFile::MarkFile(std::string path) : path_(std::move(path)) {
  fd_.reset(::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd_) {
    if (errno == ENOENT || errno == ENOTDIR) return;
    if (errno != ELOOP) failed(FileAction::opening, errno);
    // A link is no mark of ours, and is never followed.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) failed(FileAction::writing, errno);
    return;
  }
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) failed(FileAction::reading, errno);
  empty_ = st.st_size == 0;
  if (!S_ISREG(st.st_mode)) {
    fd_.reset();
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) failed(FileAction::writing, errno);
  }
}

std::optional<AppendMark> MarkFile::left() {
  if (!fd_ || empty_) return std::nullopt;  // empty: a finished run's
  char text[AppendMark::kTextSize + 1];
  size_t size = 0;
  while (size < sizeof text) {
    const ssize_t n = ::pread(fd_.get(), text + size, sizeof text - size, static_cast<off_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed(FileAction::reading, errno);
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  if (size == 0) return std::nullopt;  // a finished run's
  auto mark = AppendMark::parse(std::string_view(text, size));
  if (!mark) {
    // Not a mark: nothing it says can be trusted, so it goes.
    fd_.reset();
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) failed(FileAction::writing, errno);
  }
  return mark;
}

void MarkFile::record(const AppendMark& mark) {
  const std::string text = mark.text();
  const bool created = !fd_;
  if (created) {
    fd_.reset(::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd_) failed(FileAction::writing, errno);
  }
  // The text keeps its length, so it is written over in place.
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pwrite(fd_.get(), text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failed(FileAction::writing, n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  if (::fdatasync(fd_.get()) != 0) failed(FileAction::writing, errno);
  if (created)
    if (const int error = sync_folder(folder_of(path_)); error != 0) failed(FileAction::writing, error);
}

void MarkFile::clear(bool durable) {
  if (!fd_) return;
  if (::ftruncate(fd_.get(), 0) != 0 || (durable && ::fdatasync(fd_.get()) != 0)) failed(FileAction::writing, errno);
}

void MarkFile::failed(FileAction action, int error) const { fail(action, path_, error); }

}  // namespace torvin
