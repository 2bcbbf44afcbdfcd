#include "listing/listing.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "common/fatal.h"
#include "common/posix_io.h"
#include "common/printable.h"
#include "common/word_bytes.h"
#include "filter/filter_eval.h"

namespace torvin {
namespace {

constexpr int64_t kRecordBytes = static_cast<int64_t>(dirmes::kRecordSize);

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// `value` right-aligned in at least `width` columns (at most 11), as "%*ld"
// writes it. The digits go right-aligned into blanks, two at a time from
// kDigitPairs, so that a number that fits is one copy of `width` bytes,
// known when this is inlined.
inline char* put_number(char* p, int32_t value, int width) {
  char digits[16];
  std::memset(digits, ' ', sizeof digits);
  char* const end = digits + sizeof digits;
  char* d = end;
  uint32_t u = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  while (u >= 100) {
    const uint32_t pair = u % 100;
    u /= 100;
    d -= 2;
    std::memcpy(d, kDigitPairs + size_t{2} * pair, 2);
  }
  if (u >= 10) {
    d -= 2;
    std::memcpy(d, kDigitPairs + size_t{2} * u, 2);
  } else {
    *--d = static_cast<char>('0' + u);
  }
  if (value < 0) *--d = '-';
  const int length = static_cast<int>(end - d);
  if (length <= width) {
    std::memcpy(p, end - width, static_cast<size_t>(width));
    return p + width;
  }
  std::memcpy(p, d, static_cast<size_t>(length));
  return p + length;
}

// The title column: `title` (the record's title, cut to the column's
// width), control bytes as ".". It works in words and may
// write up to 8 bytes past its end, which the line buffer has room for;
// the 8 words it may read cover the title's 61 bytes and 3 bytes of the
// record after them, and bytes past the text never reach the line.
inline char* put_title(char* p, std::string_view title) {
  static_assert(dirmes::word_room(dirmes::kTitleWidth) == 64);
  const size_t length = title.size();
  for (size_t i = 0; i < length; i += 8) {
    const uint64_t shown = printable_word(load_word(title.data() + i));
    std::memcpy(p + i, &shown, 8);
  }
  return p + length;
}

// A column of 6 (or, for a 7-character callsign, 7) from `text` (7
// characters or less, with 8 bytes of record from its start): control
// bytes as ".", blanks after the text. Reads one word and writes one.
inline char* put_short(char* p, std::string_view text) {
  static_assert(dirmes::word_room(dirmes::kToWidth) >= 8 && dirmes::word_room(dirmes::kFromWidth) >= 8 &&
                dirmes::word_room(dirmes::kViaWidth) >= 8);
  const uint64_t keep = first_bytes(~uint64_t{0}, text.size());  // the bytes of the word that belong to the text
  const uint64_t column = (printable_word(load_word(text.data())) & keep) | (0x20 * kOnes & ~keep);
  std::memcpy(p, &column, 8);
  return p + std::max(text.size(), size_t{6});
}

void read_chunk(int fd, unsigned char* buffer, const Chunk& chunk, const std::string& path) {
  const auto length = static_cast<size_t>(chunk.records * kRecordBytes);
  const ssize_t n = pread_all(fd, reinterpret_cast<char*>(buffer), length, static_cast<off_t>(chunk.start));
  if (n < 0) fail(FileAction::reading, path, errno);
  if (static_cast<size_t>(n) < length) fail(FileAction::reading, path, EIO);  // the file shrank
}

}  // namespace

Chunk next_chunk(int64_t last_start) {
  const int64_t candidate = last_start - kChunkBytes;
  if (candidate > 0) return Chunk{candidate, static_cast<int64_t>(kChunkRecords), false};
  const int64_t length = last_start - kRecordBytes;
  return Chunk{kRecordBytes, length > 0 ? length / kRecordBytes : 0, true};
}

const char* LocalDates::convert(int32_t seconds) {
  const std::time_t t = seconds;
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr || std::strftime(date_, sizeof date_, "%y%m%d", &local) != 6) {
    std::memcpy(date_, "??????", sizeof date_);
    first_ = 1;
    last_ = 0;
    return date_;
  }
  // The day around `seconds` by its own clock. It is taken as one date only
  // when both of its ends show that date with the same offset from UTC,
  // so a change of the clock within the day just turns the cache off.
  const int64_t midnight = int64_t{seconds} - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  const int64_t end_of_day = midnight + 86399;
  std::tm a{}, b{};
  const std::time_t lo = static_cast<std::time_t>(midnight), hi = static_cast<std::time_t>(end_of_day);
  const bool same = ::localtime_r(&lo, &a) != nullptr && ::localtime_r(&hi, &b) != nullptr &&
                    a.tm_yday == local.tm_yday && b.tm_yday == local.tm_yday && a.tm_year == local.tm_year &&
                    b.tm_year == local.tm_year && a.tm_gmtoff == local.tm_gmtoff && b.tm_gmtoff == local.tm_gmtoff;
  first_ = same ? midnight : seconds;
  last_ = same ? end_of_day : seconds;
  return date_;
}

// Always inlined into the scan below, where a call per line costs more
// than some of its columns; the other callers take its copy. GCC warns of
// such a function with external linkage that it might not be inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] size_t format_listing_line(char* out, const DirRecord& record, int title_width,
                                                  const char* date) {
  char* p = out;
  p = put_number(p, record.number(), 6);
  *p++ = ' ';
  *p++ = printable(record.type());
  *p++ = ' ';
  p = put_number(p, record.size(), 5);
  *p++ = ' ';
  // Each short column is one word of the record (every field here has 8
  // bytes of record from its start) and one word written.
  p = put_short(p, record.to());
  const std::string_view via = record.via();
  const std::string_view area =
      via.substr(0, std::min(first_marked(bytes_equal(load_word(via.data()), '.')), size_t{6}));
  *p++ = area.empty() ? ' ' : '@';
  p = put_short(p, area);
  *p++ = ' ';
  p = put_short(p, record.from());
  *p++ = ' ';
  std::memcpy(p, date, 6);
  p += 6;
  *p++ = ' ';
  *p++ = (record.attributes() & 1) != 0 ? 'D' : ' ';
  *p++ = record.origin() == 0 ? 'L' : ' ';
  *p++ = ' ';
  p = put_title(p, record.title(static_cast<size_t>(title_width)));
  *p++ = '\n';
  return static_cast<size_t>(p - out);
}
#pragma GCC diagnostic pop

Listed list_messages(ImportFile& out, const ListingRequest& request) {
  // The buffer comes first: without memory the run ends before the
  // directory is looked at.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kChunkBytes]);
  if (!buffer) throw FatalError(kOutOfMemory);

  const UniqueFd fd = open_regular(request.dirmes_path, O_RDONLY);
  if (!fd) fail(FileAction::opening, request.dirmes_path, errno);
  const off_t size = ::lseek(fd.get(), 0, SEEK_END);
  if (size < 0) fail(FileAction::reading, request.dirmes_path, errno);
  return scan_directory(out, request, fd.get(), size, buffer.get());
}

Listed scan_directory(ImportFile& out, const ListingRequest& request, int fd, int64_t size, unsigned char* buffer) {
  const int title_width = request.options.linelen - kFixedColumns;
  const int32_t maxlines = request.options.maxlines;
  Listed listed;
  LocalDates dates;
  const FilterPlan plan(request.filters);
  const bool filtered = !plan.empty();  // no filter accepts every bulletin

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
      if (record.number() < request.start) return listed;
      const Visibility seen = visibility(record, request.sender);
      if (seen == Visibility::bulletin) {
        if (filtered && !filter_accepts(plan, request.view, record)) continue;
      } else if (seen != Visibility::own) {
        continue;
      }
      if (listed.lines == 0) listed.next_number = static_cast<int32_t>(static_cast<uint32_t>(record.number()) + 1u);
      const char* date = dates.format(record.date());
      out.commit(format_listing_line(out.reserve(kMaxListingLine), record, title_width, date));
      if (++listed.lines == maxlines) return listed;
    }
    if (chunk.final) break;
  }
  return listed;
}

}  // namespace torvin
