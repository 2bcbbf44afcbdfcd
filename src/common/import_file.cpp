#include "common/import_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/fatal.h"
#include "common/posix_io.h"

namespace torvin {
namespace {

// The bytes of `fd` at `offset`, fewer at the end of the file; the empty
// text when they cannot be read.
std::string read_at(int fd, int64_t offset, size_t count) {
  std::string bytes(count, '\0');
  size_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

// The folder that holds `path`.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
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
  regular_ = S_ISREG(st.st_mode);
  mark_.device = st.st_dev;
  mark_.inode = st.st_ino;
}

ImportFile::~ImportFile() {
  if (fd_ >= 0) ::close(fd_);
  if (mark_fd_ >= 0) ::close(mark_fd_);
}

void ImportFile::make_room() {
  if (!buffer_) {
    buffer_.reset(new char[kBufferSize]);
    return;
  }
  flush_buffer();
}

void ImportFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    char* room = reserve(1);
    const size_t n = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(room, bytes.data(), n);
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
  const std::string_view pending(buffer_.get(), used_);
  if (!begun_) {
    begin_answer(pending);
  } else {
    update_mark(pending);
  }
  write_bytes(pending.data(), pending.size());
  used_ = 0;
}

void ImportFile::write_bytes(const char* data, size_t size) {
  const bool first = end_ == mark_.start && regular_;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      write_failed(errno);
    }
    if (n == 0) write_failed(ENOSPC);
    if (first && done == 0) {
      // Where the first byte really went: another program may have appended
      // between the look at the file's length and this write.
      const off_t after = ::lseek(fd_, 0, SEEK_CUR);
      if (after >= n && after - n != mark_.start) {
        const int64_t shift = after - n - mark_.start;
        mark_.start += shift;
        mark_.done_end += shift;
        mark_.next_end += shift;
        end_ = mark_.start;
        update_mark({});
      }
    }
    done += static_cast<size_t>(n);
    end_ += n;
  }
}

void ImportFile::begin_answer(std::string_view first) {
  begun_ = true;
  if (!regular_) return;  // a pipe or a device cannot be cut back
  struct stat st {};
  if (::fstat(fd_, &st) != 0) write_failed(errno);
  mark_.start = st.st_size;
  mark_.done_end = mark_.next_end = end_ = st.st_size;
  mark_.advance(first);
  if (mark_path_.empty()) return;
  // A new file of our own: never one that a link in its place points to.
  // Any mark of a run before this one was dealt with under the lock.
  mark_fd_ = ::open(mark_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (mark_fd_ < 0) mark_failed(errno);
  const std::string text = mark_.text();
  if (!write_all(mark_fd_, text)) mark_failed(errno);
  if (::fdatasync(mark_fd_) != 0) mark_failed(errno);
  if (const int error = sync_folder(folder_of(mark_path_)); error != 0) mark_failed(error);
}

void ImportFile::update_mark(std::string_view pending) {
  if (!regular_) return;
  if (!pending.empty()) mark_.advance(pending);
  if (mark_fd_ < 0) return;
  // The text keeps its length, so it is written over in place. It is not
  // forced to the disk: it guards against a killed run, and after a crash
  // the start and the first bytes, which are on the disk, still tell the
  // run's bytes.
  const std::string text = mark_.text();
  if (::pwrite(mark_fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    mark_failed(errno != 0 ? errno : ENOSPC);
}

void ImportFile::finish_mark() {
  if (mark_fd_ < 0) return;
  // An empty mark stands for none, so once it is empty on the disk the
  // request may go: no later run takes back an answer that was delivered.
  if (::ftruncate(mark_fd_, 0) != 0 || ::fdatasync(mark_fd_) != 0) mark_failed(errno);
  ::close(mark_fd_);
  mark_fd_ = -1;
  (void)::unlink(mark_path_.c_str());  // an empty mark left behind is harmless
}

void ImportFile::close() {
  if (fd_ < 0) return;
  flush_buffer();
  if (::fdatasync(fd_) != 0 && errno != EINVAL) write_failed(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) write_failed(errno);
  finish_mark();
  safe_ = true;
}

bool ImportFile::cut_back() noexcept {
  // The run's own descriptor names the file it wrote; after a failed close
  // the name is opened again, and must still name that file.
  int fd = fd_;
  UniqueFd reopened;
  if (fd < 0) {
    reopened.reset(::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!reopened) return errno == ENOENT || errno == ENOTDIR;  // removed: nothing of ours is left
    fd = reopened.get();
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_ino != mark_.inode) return true;  // another file now
  // Only when nobody emptied the file or appended to it since are the last
  // bytes ours. The first bytes are read back through a descriptor of
  // their own (the run's is for writing); when that fails, the length says
  // enough.
  if (st.st_size != end_ || end_ <= mark_.start) return true;
  const UniqueFd reader(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (reader) {
    struct stat rs {};
    const size_t h = std::min(mark_.head.size(), static_cast<size_t>(end_ - mark_.start));
    if (::fstat(reader.get(), &rs) == 0 && rs.st_ino == mark_.inode &&
        read_at(reader.get(), mark_.start, h) != std::string_view(mark_.head).substr(0, h))
      return true;
  }
  return ::ftruncate(fd, mark_.start) == 0 && (::fdatasync(fd) == 0 || errno == EINVAL);
}

void ImportFile::discard() noexcept {
  used_ = 0;
  if (safe_) return;
  const bool undone = !begun_ || !regular_ || end_ == mark_.start || cut_back();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (mark_fd_ >= 0) {
    ::close(mark_fd_);
    mark_fd_ = -1;
    // When even the cut-back failed, the mark stays and the next run tries.
    if (undone) (void)::unlink(mark_path_.c_str());
  }
}

void ImportFile::write_failed(int error) const { fatal("Error writing %s: #%d\n", path_.c_str(), error); }

void ImportFile::mark_failed(int error) const { fatal("Error writing %s: #%d\n", mark_path_.c_str(), error); }

void recover_killed_append(const std::string& path, const std::string& mark_path) {
  auto remove_mark = [&] {
    if (::unlink(mark_path.c_str()) != 0 && errno != ENOENT) fatal("Error writing %s: #%d\n", mark_path.c_str(), errno);
  };
  std::optional<AppendMark> mark;
  {
    const UniqueFd mark_fd(::open(mark_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!mark_fd) {
      if (errno == ENOENT || errno == ENOTDIR) return;
      if (errno != ELOOP) fatal("Error opening %s: #%d\n", mark_path.c_str(), errno);
      return remove_mark();  // a link is no mark of ours
    }
    char text[4096];
    ssize_t size;
    while ((size = ::read(mark_fd.get(), text, sizeof text)) < 0 && errno == EINTR) {
    }
    if (size < 0 && errno != EISDIR) fatal("Error reading %s: #%d\n", mark_path.c_str(), errno);
    if (size > 0) mark = AppendMark::parse(std::string_view(text, static_cast<size_t>(size)));
  }
  if (!mark) return remove_mark();  // empty (a finished run's), or not a mark

  const UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno != ENOENT && errno != ENOTDIR) fatal("Error opening %s: #%d\n", path.c_str(), errno);
    return remove_mark();  // no import file: nothing to cut back
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fatal("Error reading %s: #%d\n", path.c_str(), errno);
  if (S_ISREG(st.st_mode) && st.st_ino == mark->inode) {
    int read_error = 0;
    auto file_at = [&](int64_t offset, size_t count) {
      errno = 0;
      std::string bytes = read_at(fd.get(), offset, count);
      if (bytes.size() < count && errno != 0) read_error = errno;
      return bytes;
    };
    const bool cut = dead_run_bytes_are_last(*mark, st.st_size, file_at);
    if (read_error != 0) fatal("Error reading %s: #%d\n", path.c_str(), read_error);
    if (cut && (::ftruncate(fd.get(), mark->start) != 0 || (::fdatasync(fd.get()) != 0 && errno != EINVAL)))
      fatal("Error writing %s: #%d\n", path.c_str(), errno);
  }
  remove_mark();
}

}  // namespace torvin
