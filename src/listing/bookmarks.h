// The bookmark store "TORVIN/torvin.dat": where each user's last listing
// ended, so that a request titled "0" lists only newer messages.
//
// The file is a plain run of 12-byte records, in the order the callsigns
// were first stored:
//   offset  width  field
//        0      8  callsign     text ended by a NUL, zero padding after it
//        8      4  next_number  signed, little-endian
// Callsigns compare byte for byte; only a callsign's first record is ever
// read or changed. An incomplete record at the end is never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace torvin {

inline constexpr char kBookmarkPath[] = "TORVIN/torvin.dat";
inline constexpr size_t kBookmarkRecordSize = 12;

// The next number stored for `callsign`, or 0 when there is none or the
// store cannot be read.
int32_t load_bookmark(const std::string& callsign);

// Stores `next_number` for `callsign`: in place in its record, or in a new
// record after the last whole one. Throws the fatal lines
// "Error opening TORVIN/torvin.dat: #<errno>\n" and
// "Error writing TORVIN/torvin.dat: #<errno>\n".
void store_bookmark(const std::string& callsign, int32_t next_number);

}  // namespace torvin
