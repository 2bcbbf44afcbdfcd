#include "listing/bookmarks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/fatal.h"
#include "common/posix_io.h"

namespace torvin {
namespace {

[[noreturn]] void write_failed(int error) { fail(FileAction::writing, kBookmarkPath, error); }

// Reads the next whole record; false at the end of the store, where an
// incomplete tail is no record. A failed read throws "Error reading ...".
bool read_record(const Stream& store, BookmarkRecord& record) {
  if (std::fread(record.bytes, 1, sizeof record.bytes, store.get()) == sizeof record.bytes) return true;
  store.check_read();
  return false;
}

// From the store's start: the offset of the callsign's first record, with
// the record, or the end of the last whole record when it has none.
long find_record(const Stream& store, const std::string& callsign, BookmarkRecord& record, bool& found) {
  store.seek(0);
  long offset = 0;
  while (read_record(store, record)) {
    if (record.belongs_to(callsign)) {
      found = true;
      return offset;
    }
    offset += static_cast<long>(sizeof record.bytes);
  }
  found = false;
  return offset;
}

}  // namespace

BookmarkStore BookmarkStore::open() {
  Stream store = open_stream(kBookmarkPath, O_RDWR | O_CREAT, 0666, "r+b");
  if (!store) fail(FileAction::opening, kBookmarkPath, errno);
  return BookmarkStore(std::move(store));
}

int32_t load_bookmark(BookmarkStore& store, const std::string& callsign) {
  BookmarkRecord record;
  bool found = false;
  find_record(store.stream(), callsign, record, found);
  return found ? record.next_number() : 0;
}

void store_bookmark(BookmarkStore& store, const std::string& callsign, int32_t next_number) {
  Stream& stream = store.stream();
  // The whole search comes before the write: a store that cannot be read
  // to the callsign's record, or to its end, is not written at all, so that
  // no other callsign's record is ever overwritten.
  BookmarkRecord record;
  bool found = false;
  const long offset = find_record(stream, callsign, record, found);
  // A new record goes after the last whole one, over any broken tail.
  if (!found) record = BookmarkRecord::make(callsign, next_number);
  record.set_next_number(next_number);
  if (std::fseek(stream.get(), offset, SEEK_SET) != 0) write_failed(errno);
  if (std::fwrite(record.bytes, 1, sizeof record.bytes, stream.get()) != sizeof record.bytes) write_failed(errno);
  if (const int error = stream.close(); error != 0) write_failed(error);
}

}  // namespace torvin
