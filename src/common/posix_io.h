// Plain POSIX file calls as every part of the system makes them.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "common/file_calls.h"

namespace torvin {

// A file descriptor that is closed when it goes out of scope (a failed
// close of it is not reported: use it for files whose writes are checked
// otherwise, or that are only read). -1 holds none.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Forces the entries of `folder` to the disk, so that a file made or
// renamed in it survives a crash. 0, or the error number of the failure.
int sync_folder(const std::string& folder, const FileCalls& calls = kPosixCalls);

// Writes all of `bytes` to `fd`, again after an interrupted or short
// write. False when a write fails, with errno set; a write that takes no
// byte counts as a full disk (ENOSPC).
bool write_all(int fd, std::string_view bytes);

// Opens `path` for a run with `flags` (O_CLOEXEC is added), without
// waiting: a named pipe or a device in its place opens at once and is
// refused with the fatal line "Error reading <path>: not a regular file\n"
// (FatalError), so that no other program can hold a run while it holds its
// locks. A folder is given back as it is, for its read to fail as before.
// An empty UniqueFd, with errno set, when the open itself fails. The
// descriptor it gives back blocks again as usual.
UniqueFd open_regular(const std::string& path, int flags, mode_t mode = 0);

// Takes the exclusive advisory lock (flock) on `fd`, waiting for it, again
// after an interrupted wait. False with errno set when it cannot be taken.
bool lock_exclusive(int fd, const FileCalls& calls = kPosixCalls);

// Reads up to `count` bytes of `fd` at `offset` into `out`, again after an
// interrupted or short read; fewer at the end of the file. The number of
// bytes read, or -1 with errno set when a read fails.
ssize_t pread_all(int fd, char* out, size_t count, off_t offset, const FileCalls& calls = kPosixCalls);

// Writes all of `bytes` to `fd` at `offset`, again after an interrupted or
// short write. False when a write fails, with errno set; a write that takes
// no byte counts as a full disk (ENOSPC).
bool pwrite_all(int fd, std::string_view bytes, off_t offset, const FileCalls& calls = kPosixCalls);

}  // namespace torvin
