// Fuzzes the directory scan: the input is a message directory file in
// memory, the listing goes to an import file in a folder of its own. Whatever the records hold, every line
// written must be one line of at least 46 printable bytes, and the
// listing must hold no other control byte.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "common/import_file.h"
#include "filter/filter_eval.h"
#include "listing/listing.h"

namespace {

// The import file, in a folder made once per process: a file the path
// names, as the import file's lock needs.
const std::string& import_path() {
  static const std::string path = [] {
    char folder[] = "/tmp/torvin-listing-fuzz.XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    return std::string(folder) + "/import.txt";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int in = memfd_create("dirmes", 0);
  const int out_fd = ::open(import_path().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in < 0 || out_fd < 0) std::abort();
  if (size > 0 && ::write(in, data, size) != static_cast<ssize_t>(size)) std::abort();

  torvin::RequestOptions options;
  options.linelen = static_cast<int16_t>(46 + (size % 40));
  torvin::FilterSet filters;
  torvin::MessageView view;
  const std::string path = "dirmes.sys";
  const std::string sender = size > 80 ? std::string(reinterpret_cast<const char*>(data) + 62, 5) : "Q1ABC";
  const torvin::ListingRequest request{path, sender, 0, options, filters, view};
  std::vector<unsigned char> buffer(torvin::kChunkBytes);
  {
    torvin::ImportFile out(import_path(), torvin::ImportFile::Opener::kUnmarked);
    torvin::scan_directory(out, request, in, static_cast<int64_t>(size), buffer.data());
    out.close();
  }

  const off_t length = ::lseek(out_fd, 0, SEEK_END);
  std::string listing(static_cast<size_t>(length), '\0');
  if (length > 0 && ::pread(out_fd, listing.data(), listing.size(), 0) != length) std::abort();
  size_t line_start = 0;
  for (size_t i = 0; i < listing.size(); ++i) {
    const auto c = static_cast<unsigned char>(listing[i]);
    if (c == '\n') {
      if (i - line_start < 46) std::abort();
      line_start = i + 1;
    } else if (c < 0x20 || c == 0x7F) {
      std::abort();
    }
  }
  if (line_start != listing.size()) std::abort();
  ::close(in);
  ::close(out_fd);
  return 0;
}
