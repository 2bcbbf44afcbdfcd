#include "listing/listing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "common/fatal.h"
#include "filter/filter_eval.h"

namespace torvin {
namespace {

constexpr int64_t kRecordBytes = static_cast<int64_t>(dirmes::kRecordSize);

// Bytes that could end or break a line in the import file.
char printable(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 || u == 0x7F) ? '.' : c;
}

char* put_number(char* p, int32_t value, int width) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  const int length = static_cast<int>(result.ptr - digits);
  for (int i = length; i < width; ++i) *p++ = ' ';
  std::memcpy(p, digits, static_cast<size_t>(length));
  return p + length;
}

char* put_text(char* p, std::string_view text, size_t width) {
  for (char c : text) *p++ = printable(c);
  for (size_t i = text.size(); i < width; ++i) *p++ = ' ';
  return p;
}

// The via column: the first 6 characters of `via`, cut before a ".".
std::string_view via_column(std::string_view via) {
  via = via.substr(0, 6);
  return via.substr(0, via.find('.'));
}

void read_chunk(int fd, unsigned char* buffer, const Chunk& chunk, const std::string& path) {
  const auto length = static_cast<size_t>(chunk.records * kRecordBytes);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, buffer + done, length - done, static_cast<off_t>(chunk.start) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fatal("Error reading %s: #%d\n", path.c_str(), errno);
    if (n == 0) fatal("Error reading %s: #%d\n", path.c_str(), EIO);  // the file shrank
    done += static_cast<size_t>(n);
  }
}

struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

}  // namespace

Chunk next_chunk(int64_t last_start) {
  const int64_t candidate = last_start - kChunkBytes;
  if (candidate > 0) return Chunk{candidate, static_cast<int64_t>(kChunkRecords), false};
  const int64_t length = last_start - kRecordBytes;
  return Chunk{kRecordBytes, length > 0 ? length / kRecordBytes : 0, true};
}

void format_local_date(int32_t seconds, char (&out)[7]) {
  const std::time_t t = seconds;
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr || std::strftime(out, sizeof out, "%y%m%d", &local) != 6)
    std::memcpy(out, "??????", sizeof out);
}

size_t format_listing_line(char* out, const DirRecord& record, int title_width, const char* date) {
  char* p = out;
  p = put_number(p, record.number(), 6);
  *p++ = ' ';
  *p++ = printable(record.type());
  *p++ = ' ';
  p = put_number(p, record.size(), 5);
  *p++ = ' ';
  p = put_text(p, record.to(), 6);
  const std::string_view via = via_column(record.via());
  *p++ = via.empty() ? ' ' : '@';
  p = put_text(p, via, 6);
  *p++ = ' ';
  p = put_text(p, record.from(), 6);
  *p++ = ' ';
  std::memcpy(p, date, 6);
  p += 6;
  *p++ = ' ';
  *p++ = (record.attributes() & 1) != 0 ? 'D' : ' ';
  *p++ = record.origin() == 0 ? 'L' : ' ';
  *p++ = ' ';
  p = put_text(p, record.title().substr(0, static_cast<size_t>(title_width)), 0);
  *p++ = '\n';
  return static_cast<size_t>(p - out);
}

int32_t list_messages(ImportFile& out, const ListingRequest& request) {
  // The buffer comes first: without memory the run ends before the
  // directory is looked at.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kChunkBytes]);
  if (!buffer) fatal("Out of memory.\n");

  const int fd = ::open(request.dirmes_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fatal("Error opening %s: #%d\n", request.dirmes_path.c_str(), errno);
  const FdCloser closer{fd};
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0) fatal("Error reading %s: #%d\n", request.dirmes_path.c_str(), errno);
  return scan_directory(out, request, fd, size, buffer.get());
}

int32_t scan_directory(ImportFile& out, const ListingRequest& request, int fd, int64_t size,
                       unsigned char* buffer) {

  const int title_width = request.options.linelen - 46;
  const int32_t maxlines = request.options.maxlines;
  int32_t lines = 0;
  int32_t next_number = 0;
  bool written = false;
  char line[kMaxListingLine];
  char date[7];

  // A record the host is still appending is left for the next run.
  int64_t last_start = size - size % kRecordBytes;
  for (;;) {
    const Chunk chunk = next_chunk(last_start);
    if (chunk.records == 0) break;
    read_chunk(fd, buffer, chunk, request.dirmes_path);
    last_start = chunk.start;

    for (int64_t i = chunk.records - 1; i >= 0; --i) {
      const DirRecord record(buffer + i * kRecordBytes);
      // The stop test comes first, whatever the record's status.
      if (record.number() < request.start) return next_number;
      if (record.status() == 'K' || record.status() == 'A') continue;
      if (record.type() == 'B') {
        if (!filter_accepts(request.filters, request.view, record)) continue;
      } else if (record.from() != request.sender && record.to() != request.sender) {
        continue;
      }
      if (!written) {
        next_number = static_cast<int32_t>(static_cast<uint32_t>(record.number()) + 1u);
        written = true;
      }
      format_local_date(record.date(), date);
      out.write(std::string_view(line, format_listing_line(line, record, title_width, date)));
      if (maxlines != 0 && ++lines == maxlines) return next_number;
    }
    if (chunk.final) break;
  }
  return next_number;
}

}  // namespace torvin
