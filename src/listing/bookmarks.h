// The bookmark store "TORVIN/torvin.dat": where each user's last listing
// ended, so that a request titled "0" lists only newer messages. Its record
// layout is in common/bookmark_record.h. Only a callsign's first record is
// ever read or changed.
//
// A run with a numbered title opens the store before the first byte of its
// answer and keeps it open to its end: a store the run could not write is
// found out before anything is appended.
#pragma once

#include <cstdint>
#include <string>

#include "common/bookmark_record.h"
#include "common/line_reader.h"

namespace torvin {

// The open store.
class BookmarkStore {
 public:
  // Opens the store for reading and writing, created empty when it is
  // missing. Throws "Error opening TORVIN/torvin.dat: #<errno>\n".
  static BookmarkStore open();

  Stream& stream() { return stream_; }

 private:
  explicit BookmarkStore(Stream stream) : stream_(std::move(stream)) {}
  Stream stream_;
};

// The next number stored for `callsign`, or 0 when there is none. A failed
// read throws the fatal line "Error reading TORVIN/torvin.dat: #<errno>\n".
int32_t load_bookmark(BookmarkStore& store, const std::string& callsign);

// Stores `next_number` for `callsign`: in place in its record, or in a new
// record after the last whole one, and closes the store. Throws the fatal
// lines "Error reading TORVIN/torvin.dat: #<errno>\n" (then nothing is
// written) and "Error writing TORVIN/torvin.dat: #<errno>\n".
void store_bookmark(BookmarkStore& store, const std::string& callsign, int32_t next_number);

}  // namespace torvin
