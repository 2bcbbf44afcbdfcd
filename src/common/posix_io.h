// Plain POSIX file calls as every part of the system makes them.
#pragma once

#include <string>
#include <string_view>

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
int sync_folder(const std::string& folder);

// Writes all of `bytes` to `fd`, again after an interrupted or short
// write. False when a write fails, with errno set; a write that takes no
// byte counts as a full disk (ENOSPC).
bool write_all(int fd, std::string_view bytes);

}  // namespace torvin
