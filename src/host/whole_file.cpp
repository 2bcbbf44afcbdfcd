#include "host/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/posix_io.h"
#include "host/command_line.h"

namespace torvin::host {
namespace {

// Reads `fd` from where it stands to its end into `bytes`: 0, or the error
// number of a failed read.
int read_rest(int fd, std::string& bytes) {
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    bytes.append(block, static_cast<size_t>(n));
  }
}

// The file at `path`, shown as `named` in the errors; nothing when it is
// missing and `may_be_missing`.
std::optional<std::string> read_named(const std::string& path, const std::string& named, bool may_be_missing) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd && errno == ENOENT && may_be_missing) return std::nullopt;
  if (!fd) throw HostError("cannot open " + named + ": " + error_words(errno));
  std::string bytes;
  if (const int error = read_rest(fd.get(), bytes); error != 0)
    throw HostError("cannot read " + named + ": " + error_words(error));
  return bytes;
}

}  // namespace

int read_whole(const std::string& path, std::string& bytes, off_t offset) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno;
  if (offset != 0 && ::lseek(fd.get(), offset, SEEK_SET) < 0) return errno;
  return read_rest(fd.get(), bytes);
}

std::string read_file(const std::string& path, const std::string& what) {
  return *read_named(path, what.empty() ? path : what + " " + path, false);
}

std::optional<std::string> read_file_if_present(const std::string& path) { return read_named(path, path, true); }

std::string read_input(const std::string& source) {
  if (source != "-") return read_file(source);
  std::string bytes;
  if (const int error = read_rest(STDIN_FILENO, bytes); error != 0)
    throw HostError("cannot read standard input: " + error_words(error));
  return bytes;
}

void create_file(const std::string& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) throw HostError("cannot create " + path + ": " + error_words(errno));
  int error = write_all(fd.get(), bytes) ? 0 : errno;
  // The close may report a failed write too.
  if (::close(fd.release()) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(path.c_str());
    throw HostError("cannot write " + path + ": " + error_words(error));
  }
}

}  // namespace torvin::host
