#include "common/import_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/fatal.h"

namespace torvin {

ImportFile::ImportFile(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0) fatal("Error opening %s: #%d\n", path_.c_str(), errno);
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    regular_ = true;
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
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  write(text);
}

void ImportFile::flush_buffer() {
  size_t done = 0;
  while (done < used_) {
    const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      write_failed(errno);
    }
    if (n > 0) wrote_ = true;
    done += static_cast<size_t>(n);
  }
  used_ = 0;
}

void ImportFile::close() {
  if (fd_ < 0) return;
  flush_buffer();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) write_failed(errno);
  safe_ = true;
}

void ImportFile::discard() {
  used_ = 0;
  const bool undo = wrote_ && !safe_ && regular_;
  if (fd_ >= 0) {
    // If even this fails there is nothing left to try; the run fails anyway.
    if (undo && ::ftruncate(fd_, length_at_open_) != 0) errno = 0;
    ::close(fd_);
    fd_ = -1;
  } else if (undo) {
    if (::truncate(path_.c_str(), length_at_open_) != 0) errno = 0;
  }
}

void ImportFile::write_failed(int error) const {
  fatal("Error writing %s: #%d\n", path_.c_str(), error);
}

}  // namespace torvin
