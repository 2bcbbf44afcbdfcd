#include "listing/bookmarks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fatal.h"
#include "common/line_reader.h"

namespace torvin {
namespace {

constexpr size_t kCallsignWidth = 8;

using Record = unsigned char[kBookmarkRecordSize];

bool belongs_to(const Record& record, const std::string& callsign) {
  const char* text = reinterpret_cast<const char*>(record);
  const void* nul = std::memchr(text, '\0', kCallsignWidth);
  const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : kCallsignWidth;
  return std::string_view(text, length) == callsign;
}

int32_t next_number_of(const Record& record) {
  const uint32_t u = uint32_t{record[8]} | uint32_t{record[9]} << 8 | uint32_t{record[10]} << 16 |
                     uint32_t{record[11]} << 24;
  return static_cast<int32_t>(u);
}

void set_next_number(Record& record, int32_t next_number) {
  const auto u = static_cast<uint32_t>(next_number);
  for (int i = 0; i < 4; ++i) record[8 + i] = static_cast<unsigned char>(u >> (8 * i));
}

[[noreturn]] void write_failed(int error) { fatal("Error writing %s: #%d\n", kBookmarkPath, error); }

}  // namespace

int32_t load_bookmark(const std::string& callsign) {
  File store = open_file(kBookmarkPath, "rb");
  if (!store) return 0;
  Record record;
  while (std::fread(record, 1, sizeof record, store.get()) == sizeof record)
    if (belongs_to(record, callsign)) return next_number_of(record);
  return 0;
}

void store_bookmark(const std::string& callsign, int32_t next_number) {
  open_or_die(kBookmarkPath, "a");  // creates the store when it is missing
  File store = open_or_die(kBookmarkPath, "r+b");

  Record record;
  long offset = 0;  // the start of the record just read, or of the end
  bool found = false;
  while (std::fread(record, 1, sizeof record, store.get()) == sizeof record) {
    if (belongs_to(record, callsign)) {
      found = true;
      break;
    }
    offset += static_cast<long>(sizeof record);
  }
  if (!found) {
    // A new record goes after the last whole one, over any broken tail.
    std::memset(record, 0, sizeof record);
    std::memcpy(record, callsign.data(), std::min(callsign.size(), kCallsignWidth - 1));
  }
  set_next_number(record, next_number);
  if (std::fseek(store.get(), offset, SEEK_SET) != 0) write_failed(errno);
  if (std::fwrite(record, 1, sizeof record, store.get()) != sizeof record) write_failed(errno);
  if (std::fclose(store.release()) != 0) write_failed(errno);
}

}  // namespace torvin
