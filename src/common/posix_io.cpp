#include "common/posix_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/fatal.h"

namespace torvin {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int sync_folder(const std::string& folder, const FileCalls& calls) {
  const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  const int error = calls.fsync(fd) == 0 ? 0 : errno;
  (void)calls.close(fd);
  return error;
}

namespace {

// Writes all of `bytes` by `write_some(bytes, done)`, which writes a part
// of them after the first `done` bytes, again after an interrupted or
// short write; a write that takes no byte counts as a full disk.
template <typename WriteSome>
bool write_every_byte(std::string_view bytes, WriteSome&& write_some) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write_some(bytes.substr(done), done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  return write_every_byte(bytes, [fd](std::string_view rest, size_t) { return ::write(fd, rest.data(), rest.size()); });
}

namespace {

// Closes `fd` after a failed call on it, keeping that call's errno.
UniqueFd failed(UniqueFd& fd) {
  const int error = errno;
  fd.reset();
  errno = error;
  return UniqueFd();
}

}  // namespace

UniqueFd open_regular(const std::string& path, int flags, mode_t mode) {
  UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode));
  if (!fd) return fd;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failed(fd);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) fail(FileAction::reading, path, "not a regular file");
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return failed(fd);
  return fd;
}

bool lock_exclusive(int fd, const FileCalls& calls) {
  int status;
  while ((status = calls.flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  return status == 0;
}

ssize_t pread_all(int fd, char* out, size_t count, off_t offset, const FileCalls& calls) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = calls.pread(fd, out + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool pwrite_all(int fd, std::string_view bytes, off_t offset, const FileCalls& calls) {
  return write_every_byte(bytes, [&](std::string_view rest, size_t done) {
    return calls.pwrite(fd, rest.data(), rest.size(), offset + static_cast<off_t>(done));
  });
}

}  // namespace torvin
