#include "common/import_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/fatal.h"
#include "common/posix_io.h"

namespace torvin {

namespace {

// The mark's text: "<device> <inode> <length>\n" in decimal.
struct Mark {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long length = 0;
};

constexpr size_t kMarkMax = 80;

// The three numbers take at most 60 characters, so the text always fits.
size_t format_mark(const Mark& mark, char (&text)[kMarkMax]) {
  const int length = std::snprintf(text, kMarkMax, "%llu %llu %lld\n", mark.device, mark.inode, mark.length);
  return static_cast<size_t>(length);
}

// Reads three numbers and the newline, and nothing else.
bool parse_mark(std::string_view text, Mark& mark) {
  const char* p = text.data();
  const char* const end = p + text.size();
  auto number = [&](auto& value, char after) {
    const auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc() || next == end || *next != after) return false;
    p = next + 1;
    return true;
  };
  return number(mark.device, ' ') && number(mark.inode, ' ') && number(mark.length, '\n') && p == end &&
         mark.length >= 0;
}

}  // namespace

ImportFile::ImportFile(std::string path, std::string mark_path)
    : path_(std::move(path)), mark_path_(std::move(mark_path)) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0) fatal("Error opening %s: #%d\n", path_.c_str(), errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    fatal("Error opening %s: #%d\n", path_.c_str(), error);
  }
  if (S_ISREG(st.st_mode)) {
    regular_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    length_at_open_ = st.st_size;
  }
}

ImportFile::~ImportFile() {
  if (fd_ >= 0) ::close(fd_);
}

void ImportFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == kBufferSize) flush_buffer();
    const size_t n = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_ + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
}

void ImportFile::print(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    va_end(again);
    write(std::string_view(small, static_cast<size_t>(length)));
    return;
  }
  std::string text(static_cast<size_t>(length), '\0');
  (void)std::vsnprintf(text.data(), text.size() + 1, format, again);  // measured above
  va_end(again);
  write(text);
}

void ImportFile::flush_buffer() {
  if (used_ == 0) return;
  if (!wrote_) leave_mark();
  size_t done = 0;
  while (done < used_) {
    const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      write_failed(errno);
    }
    if (n == 0) write_failed(ENOSPC);
    wrote_ = true;
    done += static_cast<size_t>(n);
  }
  used_ = 0;
}

void ImportFile::leave_mark() {
  if (!regular_ || mark_path_.empty() || marked_) return;
  const int fd = ::open(mark_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;  // no mark: the run goes on without it
  char text[kMarkMax];
  const size_t size = format_mark({device_, inode_, length_at_open_}, text);
  const bool written = write_all(fd, std::string_view(text, size));
  if (::close(fd) == 0 && written) {
    marked_ = true;
  } else {
    ::unlink(mark_path_.c_str());
  }
}

void ImportFile::remove_mark() {
  if (!marked_) return;
  // A mark left behind is harmless: the next run finds the file ending
  // with a whole message and leaves it alone.
  ::unlink(mark_path_.c_str());
  marked_ = false;
}

void ImportFile::close() {
  if (fd_ < 0) return;
  flush_buffer();
  if (::fdatasync(fd_) != 0 && errno != EINVAL) write_failed(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) write_failed(errno);
  safe_ = true;
  remove_mark();
}

void ImportFile::discard() {
  used_ = 0;
  const bool undo = wrote_ && !safe_ && regular_;
  bool undone = true;
  if (fd_ >= 0) {
    if (undo) undone = ::ftruncate(fd_, length_at_open_) == 0;
    ::close(fd_);
    fd_ = -1;
  } else if (undo) {
    undone = ::truncate(path_.c_str(), length_at_open_) == 0;
  }
  // When even the cut-back fails, the mark stays and the next run tries it.
  if (undone) remove_mark();
}

void ImportFile::write_failed(int error) const { fatal("Error writing %s: #%d\n", path_.c_str(), error); }

void recover_killed_append(const std::string& path, const std::string& mark_path) {
  const int mark_fd = ::open(mark_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (mark_fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) ::unlink(mark_path.c_str());
    return;
  }
  char text[kMarkMax];
  ssize_t size;
  while ((size = ::read(mark_fd, text, sizeof text)) < 0 && errno == EINTR) {
  }
  ::close(mark_fd);
  Mark mark;
  if (size <= 0 || !parse_mark(std::string_view(text, static_cast<size_t>(size)), mark)) {
    ::unlink(mark_path.c_str());
    return;
  }

  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) fatal("Error opening %s: #%d\n", path.c_str(), errno);
    ::unlink(mark_path.c_str());  // no import file: nothing to cut back
    return;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) fatal("Error reading %s: #%d\n", path.c_str(), errno);
  if (S_ISREG(st.st_mode) && st.st_dev == mark.device && st.st_ino == mark.inode && st.st_size > mark.length) {
    static constexpr std::string_view kEnd = "/EX\n";
    char tail[kEnd.size()] = {};
    const off_t at = std::max<off_t>(st.st_size - static_cast<off_t>(kEnd.size()), 0);
    const ssize_t got = ::pread(fd, tail, sizeof tail, at);
    if (got < 0) fatal("Error reading %s: #%d\n", path.c_str(), errno);
    if (std::string_view(tail, static_cast<size_t>(got)) != kEnd && ::ftruncate(fd, mark.length) != 0)
      fatal("Error writing %s: #%d\n", path.c_str(), errno);
  }
  ::unlink(mark_path.c_str());
}

}  // namespace torvin
