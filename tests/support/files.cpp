/*
 * Moves whole files between disk and strings with plain POSIX calls, and lists what lies below a
 * folder. The open flags settle what each function asks of the path. The descriptor then passes to
 * read_all or write_all, which close it on success and failure alike; append_file writes and
 * closes for itself, as it must not loop. A failed system call becomes an exception worded from
 * errno.
 */
#include "support/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace torvin::test {
namespace {

std::runtime_error failure(const std::string& what, const std::string& path, int error) {
  return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(error));
}

// Reads the whole of `fd`, which it closes.
std::string read_all(int fd, const std::string& path) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close may change errno before failure() puts it into words.
      const int error = errno;
      ::close(fd);
      throw failure("read", path, error);
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Writes all of `bytes` to `fd`, which it closes.
void write_all(int fd, const std::string& path, const std::string& bytes) {
  // A write may take only part: when 4 of 10 bytes are taken, the next one starts at offset 4 with
  // 6 left.
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw failure("write", path, error);
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) throw failure("write", path, errno);
}

}  // namespace

std::string read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw failure("open", path, errno);
  return read_all(fd, path);
}

std::optional<std::string> read_file_if_there(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
  if (fd < 0) throw failure("open", path, errno);
  return read_all(fd, path);
}

void write_file(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw failure("create", path, errno);
  write_all(fd, path, bytes);
}

void append_file(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) throw failure("open", path, errno);
  const ssize_t n = ::write(fd, bytes.data(), bytes.size());
  const int error = errno;
  ::close(fd);
  // A short write sets no errno, so it is reported as EIO; a second write could let another
  // program's bytes come between.
  if (n != static_cast<ssize_t>(bytes.size())) throw failure("append to", path, n < 0 ? error : EIO);
}

std::vector<std::string> tree(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.push_back(fs::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
  // The iterator's order is unspecified, so only sorted lists can be compared between runs.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> files_below(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = read_file(e.path());
  return files;
}

}  // namespace torvin::test
