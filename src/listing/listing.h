// The listing: one fixed-column line per visible message, newest first.
//
//   number type size to @via from yymmdd DL title
//     4711 B    1234 ALL   @WW     Q1ABC  261221 DL Title cut to fit...
//
// The directory is read backwards from its end, 50 records at a time,
// through one buffer; the scan stops at the first record whose number is
// below the start number, so a request for recent messages reads only the
// newest part of a large directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/dir_record.h"
#include "common/import_file.h"
#include "common/request_options.h"
#include "filter/filter_eval.h"

namespace torvin {

inline constexpr size_t kChunkRecords = 50;
inline constexpr int64_t kChunkBytes = kChunkRecords * dirmes::kRecordSize;  // 9700

// One read of the scan: `records` whole records from file offset `start`.
struct Chunk {
  int64_t start = 0;
  int64_t records = 0;
  bool final = false;  // no chunk follows this one
};

// The chunk before the one that started at `last_start` (the file size
// for the first read): 50 records when a whole chunk still lies after the
// header record, else the final chunk from offset 194, which may be empty.
Chunk next_chunk(int64_t last_start);

// Where a record stands for a user before any filter: killed and archived
// messages are never listed, a bulletin goes to the filter, and any other
// message is listed for its sender and its addressee only.
enum class Visibility : uint8_t { killed, archived, bulletin, own, others };

inline Visibility visibility(const DirRecord& record, std::string_view sender) {
  if (record.status() == 'K') return Visibility::killed;
  if (record.status() == 'A') return Visibility::archived;
  if (record.type() == 'B') return Visibility::bulletin;
  return record.from() == sender || record.to() == sender ? Visibility::own : Visibility::others;
}

// Everything a listing reads besides the directory itself.
struct ListingRequest {
  const std::string& dirmes_path;
  const std::string& sender;
  int32_t start;  // the lowest number to list
  const RequestOptions& options;
  const FilterSet& filters;
  MessageView& view;
};

// What a listing wrote.
struct Listed {
  int32_t next_number = 0;  // the newest listed number plus 1; 0 when no line was written
  int32_t lines = 0;        // the number of lines
};

// Writes the listing lines of the directory at request.dirmes_path to `out`
// and returns what it listed. Bulletins are listed when the filter accepts them, other
// messages only when they are from or to the sender. Throws the fatal lines
// "Out of memory.\n", "Error opening <path>: #<errno>\n" and
// "Error reading <path>: #<errno>\n" (a chunk read short gives EIO).
Listed list_messages(ImportFile& out, const ListingRequest& request);

// As list_messages, on an open directory of `size` bytes, through `buffer`
// of kChunkBytes bytes: the seam that lets a test present a directory that
// shrinks under the scan.
Listed scan_directory(ImportFile& out, const ListingRequest& request, int fd, int64_t size, unsigned char* buffer);

// Room for the longest listing line (121 bytes) and the 8 bytes past its
// end that the formatting may write.
inline constexpr size_t kMaxListingLine = 160;

// Formats the listing line of `record` into `out`, which has
// kMaxListingLine bytes of room, and returns its length.
// `title_width` is the line length less the kFixedColumns fixed columns; `date` is the
// record's date as 6 characters "yymmdd". Control bytes from the record are
// written as ".", so that no record can break a line.
size_t format_listing_line(char* out, const DirRecord& record, int title_width, const char* date);

// The local dates of a run of records, as "yymmdd" ("??????" for one the
// C library cannot convert). Remembers the span of seconds around the last
// date converted that lies on the same local date, so that records of one
// day cost one conversion.
class LocalDates {
 public:
  // The date of `seconds` and its NUL, valid until the next call.
  const char* format(int32_t seconds) { return seconds >= first_ && seconds <= last_ ? date_ : convert(seconds); }

 private:
  // Converts `seconds` into date_ and remembers the span of its day.
  const char* convert(int32_t seconds);

  int64_t first_ = 1;  // the span [first_, last_]; empty at start
  int64_t last_ = 0;
  char date_[7] = {};
};

}  // namespace torvin
