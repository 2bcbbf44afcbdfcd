// The bookmark store "TORVIN/torvin.dat": where each user's last listing
// ended, so that a request titled "0" lists only newer messages. Its record
// layout is in common/bookmark_record.h. Only a callsign's first record is
// ever read or changed.
#pragma once

#include <cstdint>
#include <string>

#include "common/bookmark_record.h"

namespace torvin {

// The next number stored for `callsign`, or 0 when there is none or the
// store cannot be opened. A failed read throws the fatal line
// "Error reading TORVIN/torvin.dat: #<errno>\n".
int32_t load_bookmark(const std::string& callsign);

// Stores `next_number` for `callsign`: in place in its record, or in a new
// record after the last whole one. Throws the fatal lines
// "Error opening TORVIN/torvin.dat: #<errno>\n",
// "Error reading TORVIN/torvin.dat: #<errno>\n" (then nothing is written)
// and "Error writing TORVIN/torvin.dat: #<errno>\n".
void store_bookmark(const std::string& callsign, int32_t next_number);

}  // namespace torvin
