/*
 * Wraps C library streams together with their paths and reads text from them in lines of bounded
 * length. The open functions differ in how they report a failed open: an empty Stream with errno
 * left for the caller, or a thrown fatal line. LineBuffer::read takes bytes from a Stream and
 * calls its check_read at each EOF, so a failed read is not taken for the end.
 */
#include "common/line_reader.h"

#include <fcntl.h>

#include <cerrno>

#include "common/fatal.h"
#include "common/posix_io.h"

namespace torvin {

Stream& Stream::operator=(Stream&& other) noexcept {
  // Moving a stream onto itself would otherwise close its own file.
  if (this != &other) {
    close();
    file_ = other.file_;
    path_ = std::move(other.path_);
    other.file_ = nullptr;
  }
  return *this;
}

Stream::~Stream() { close(); }

void Stream::check_read() const {
  if (file_ != nullptr && std::ferror(file_)) fail(FileAction::reading, path_, errno != 0 ? errno : EIO);
}

long Stream::tell() const {
  const long offset = std::ftell(file_);
  if (offset < 0) fail(FileAction::reading, path_, errno != 0 ? errno : EIO);
  return offset;
}

void Stream::seek(long offset) const {
  if (std::fseek(file_, offset, SEEK_SET) != 0) fail(FileAction::reading, path_, errno != 0 ? errno : EIO);
}

int Stream::close() {
  if (file_ == nullptr) return 0;
  std::FILE* file = file_;
  // Cleared first, because fclose ends the stream even when it fails; a second close, or the
  // destructor, then does nothing.
  file_ = nullptr;
  return std::fclose(file) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

Stream open_file(const std::string& path, const char* mode) { return Stream(std::fopen(path.c_str(), mode), path); }

Stream open_stream(const std::string& path, int flags, mode_t mode, const char* stream_mode) {
  UniqueFd fd = open_regular(path, flags, mode);
  if (!fd) return Stream();
  // The descriptor stays with fd until fdopen succeeds, as from then on fclose closes it.
  std::FILE* const file = ::fdopen(fd.get(), stream_mode);
  if (file == nullptr) return Stream();
  (void)fd.release();
  return Stream(file, path);
}

Stream open_or_die(const std::string& path, const char* mode) {
  Stream f = open_stream(path, O_RDONLY, 0, mode);
  if (!f) fail(FileAction::opening, path, errno);
  return f;
}

Stream open_if_present(const std::string& path, const char* mode) {
  Stream f = open_stream(path, O_RDONLY, 0, mode);
  if (!f && errno != ENOENT && errno != ENOTDIR) fail(FileAction::opening, path, errno);
  return f;
}

bool LineBuffer::read(const Stream& stream) {
  std::FILE* const file = stream.get();
  size_t n = 0;
  taken_ = 0;
  while (n < kSize - 1) {
    int c = getc_unlocked(file);
    if (c == EOF) {
      stream.check_read();
      break;
    }
    if (c == '\r' && ends_ == LineEnds::crlf) {
      // A look at the next byte, given back unless it ends the line. The
      // carriage return takes the room of the newline, so a line of CR LF
      // never falls into two pieces between them.
      const int next = getc_unlocked(file);
      if (next == '\n') {
        c = '\n';
        ++taken_;
      } else if (next == EOF) {
        stream.check_read();
      } else {
        (void)ungetc(next, file);
      }
    }
    text_[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  text_[n] = '\0';
  length_ = n;
  // For "one\r\n", n is 4 and the dropped carriage return already counted 1, so taken_ is 5.
  taken_ += n;
  return n > 0;
}

bool LineBuffer::equals_ignoring_case(std::string_view line) const {
  return torvin::equals_ignoring_case(view(), line);
}

}  // namespace torvin
