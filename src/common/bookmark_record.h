// One record of the bookmark store "TORVIN/torvin.dat".
//
// The store is a plain run of 12-byte records, in the order the callsigns
// were first stored, with no header and no terminator:
//   offset  width  field
//        0      8  callsign     text ended by a NUL, zero padding after it
//        8      4  next_number  signed, little-endian
// A callsign's record belongs to it when the text up to the NUL (or the
// whole 8 bytes, in a record another program wrote) is the same, byte for
// byte. An incomplete record at the end is never read as a record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/little_endian.h"
#include "common/work_folder.h"

namespace torvin {

namespace bookmark {
inline constexpr size_t kRecordSize = 12;
inline constexpr size_t kCallsign = 0;
inline constexpr size_t kCallsignWidth = 8;
inline constexpr size_t kNextNumber = 8;
}  // namespace bookmark

// The 12 bytes of one record, decoded and encoded explicitly.
struct BookmarkRecord {
  unsigned char bytes[bookmark::kRecordSize] = {};

  // A new record for `callsign` (at most 7 bytes of it are kept), with
  // every byte after the text 0.
  static BookmarkRecord make(std::string_view callsign, int32_t next_number) {
    BookmarkRecord record;
    std::memcpy(record.bytes + bookmark::kCallsign, callsign.data(),
                std::min(callsign.size(), bookmark::kCallsignWidth - 1));
    record.set_next_number(next_number);
    return record;
  }

  // The callsign text: up to its NUL, or the whole field.
  std::string_view callsign() const {
    const char* text = reinterpret_cast<const char*>(bytes + bookmark::kCallsign);
    const void* nul = std::memchr(text, '\0', bookmark::kCallsignWidth);
    const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : bookmark::kCallsignWidth;
    return std::string_view(text, length);
  }
  bool belongs_to(std::string_view call) const { return callsign() == call; }

  int32_t next_number() const { return load_le32(bytes + bookmark::kNextNumber); }
  void set_next_number(int32_t next_number) { store_le32(bytes + bookmark::kNextNumber, next_number); }
};

}  // namespace torvin
