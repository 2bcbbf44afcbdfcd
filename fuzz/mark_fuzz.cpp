// Fuzzes the mark's reader and the recovery's decision together: a mark's
// text, then a NUL byte, then the bytes of the import file it is judged
// against.
//
// The decision never reads outside the file and never cuts outside the
// bounds the mark records; a text that reads as a mark is written back the
// same; and the mark file keeps such a text and empties any other.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/append_mark.h"
#include "common/fatal.h"

namespace {

// A folder of its own for the mark file, made once per process.
const std::string& mark_path() {
  static const std::string path = [] {
    char folder[] = "/tmp/torvin-mark-fuzz.XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    return std::string(folder) + "/.import.txt.torvin";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view text = input.substr(0, nul);
  const std::string_view file = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  const std::optional<torvin::AppendMark> mark = torvin::AppendMark::parse(text);
  if (mark) {
    if (mark->text() != text) std::abort();
    const auto file_size = static_cast<int64_t>(file.size());
    auto read_at = [&](int64_t offset, size_t count) {
      if (offset < 0 || offset + static_cast<int64_t>(count) > file_size) std::abort();
      return std::string(file.substr(static_cast<size_t>(offset), count));
    };
    const torvin::ImportState state{true, mark->inode, file_size};
    if (torvin::decide_recovery(*mark, state, read_at) == torvin::Recovery::kTakeBack &&
        (file_size <= mark->start || file_size > mark->bound || mark->foreign))
      std::abort();
  }

  // The mark file as a run finds it: kept when it holds a mark, emptied
  // otherwise (an empty one stands for none).
  const std::string& path = mark_path();
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    ::close(fd);
  }
  try {
    torvin::MarkFile mark_file(path, torvin::MarkFile::Missing::kCreate);
    const std::optional<torvin::AppendMark> left = mark_file.left();
    if (left.has_value() != mark.has_value()) std::abort();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (st.st_size == 0) == mark.has_value()) std::abort();
  } catch (const torvin::FatalError&) {
    std::abort();  // a plain file in a folder of our own is always readable
  }
  return 0;
}
