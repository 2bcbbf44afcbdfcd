// One record of the host's message directory file "dirmes.sys".
//
// The file is a run of 194-byte records; record 0 is the host's own header
// and is never read, records 1, 2, ... are messages with growing numbers.
// Integers are little-endian two's complement. A text field ends at its
// first NUL or at the end of its field, whichever comes first.
//
//   offset  width  field
//        0      1  type        'B' marks a bulletin
//        1      1  status      'K' and 'A' are never listed
//        2      4  number      message number, signed
//        6      4  size        message size, signed
//       10      4  -
//       14      7  origin      only byte 14 is read: 0 marks a local message
//       21     41  via         routing address, components split by "."
//       62      7  from        sender callsign
//       69      7  to          addressee callsign
//       76     13  bid         bulletin identifier
//       89     61  title       message title (may fill its field)
//      150      1  attributes  bit 0: the "D" flag
//      151     15  -
//      166      4  date        seconds since 1970-01-01 00:00:00 UTC, signed
//      170     24  -
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/little_endian.h"
#include "common/word_bytes.h"

namespace torvin {

namespace dirmes {
inline constexpr size_t kRecordSize = 194;
inline constexpr size_t kType = 0;
inline constexpr size_t kStatus = 1;
inline constexpr size_t kNumber = 2;
inline constexpr size_t kSize = 6;
inline constexpr size_t kOrigin = 14;
inline constexpr size_t kOriginWidth = 7;
inline constexpr size_t kVia = 21;
inline constexpr size_t kViaWidth = 41;
inline constexpr size_t kFrom = 62;
inline constexpr size_t kFromWidth = 7;
inline constexpr size_t kTo = 69;
inline constexpr size_t kToWidth = 7;
inline constexpr size_t kBid = 76;
inline constexpr size_t kBidWidth = 13;
inline constexpr size_t kTitle = 89;
inline constexpr size_t kTitleWidth = 61;
inline constexpr size_t kAttributes = 150;
inline constexpr size_t kDate = 166;

// The bytes of record from a text field's start that may be read in whole
// words: its width rounded up to 8. Each field's lies inside the record.
inline constexpr size_t word_room(size_t width) { return (width + 7) / 8 * 8; }
static_assert(kVia + word_room(kViaWidth) <= kRecordSize && kFrom + word_room(kFromWidth) <= kRecordSize &&
              kTo + word_room(kToWidth) <= kRecordSize && kBid + word_room(kBidWidth) <= kRecordSize &&
              kTitle + word_room(kTitleWidth) <= kRecordSize);
}  // namespace dirmes

// A read-only view of the 194 bytes of one record, in place in the scan
// buffer; it decodes each field on request and never reads past the record.
class DirRecord {
 public:
  explicit DirRecord(const unsigned char* bytes) : bytes_(bytes) {}

  char type() const { return static_cast<char>(bytes_[dirmes::kType]); }
  char status() const { return static_cast<char>(bytes_[dirmes::kStatus]); }
  int32_t number() const { return le32(dirmes::kNumber); }
  int32_t size() const { return le32(dirmes::kSize); }
  // The first byte of `origin`; 0 marks a message entered at this host.
  unsigned char origin() const { return bytes_[dirmes::kOrigin]; }
  std::string_view via() const { return text<dirmes::kVia, dirmes::kViaWidth>(); }
  std::string_view from() const { return text<dirmes::kFrom, dirmes::kFromWidth>(); }
  std::string_view to() const { return text<dirmes::kTo, dirmes::kToWidth>(); }
  std::string_view bid() const { return text<dirmes::kBid, dirmes::kBidWidth>(); }
  std::string_view title() const { return text<dirmes::kTitle, dirmes::kTitleWidth>(); }
  // The title cut to `most` characters; its end is sought no further.
  std::string_view title(size_t most) const { return text<dirmes::kTitle, dirmes::kTitleWidth>(most); }
  unsigned char attributes() const { return bytes_[dirmes::kAttributes]; }
  int32_t date() const { return le32(dirmes::kDate); }
  // The record's 194 bytes.
  const unsigned char* bytes() const { return bytes_; }

 private:
  int32_t le32(size_t offset) const { return load_le32(bytes_ + offset); }
  // The text of the field of kWidth bytes at kOffset, cut to `most`
  // characters. Its NUL is sought a word at a time, within the field's
  // word_room, and bytes past the field's end never count.
  template <size_t kOffset, size_t kWidth>
  std::string_view text(size_t most = kWidth) const {
    static_assert(kOffset + dirmes::word_room(kWidth) <= dirmes::kRecordSize);
    const char* start = reinterpret_cast<const char*>(bytes_ + kOffset);
    const size_t limit = std::min(most, kWidth);
    for (size_t i = 0; i < limit; i += 8) {
      const uint64_t nul = zero_bytes(load_word(start + i));
      if (nul != 0) return {start, std::min(i + first_marked(nul), limit)};
    }
    return {start, limit};
  }

  const unsigned char* bytes_;
};

}  // namespace torvin
