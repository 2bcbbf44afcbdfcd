/*
 * Closes owned descriptors, syncs folders and writes whole buffers; the last two give the caller
 * the error number.
 */
#include "common/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace torvin {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int sync_folder(const std::string& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno;
  return ::fsync(fd.get()) == 0 ? 0 : errno;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    // After a short write, say 10 of 30 bytes, the next round offers the remaining 20.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace torvin
