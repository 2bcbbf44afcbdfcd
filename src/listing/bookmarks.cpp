#include "listing/bookmarks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/fatal.h"
#include "common/line_reader.h"

namespace torvin {
namespace {

[[noreturn]] void write_failed(int error) { fatal("Error writing %s: #%d\n", kBookmarkPath, error); }

// Reads the next whole record; false at the end of the store, where an
// incomplete tail is no record. A failed read throws "Error reading ...".
bool read_record(const Stream& store, BookmarkRecord& record) {
  if (std::fread(record.bytes, 1, sizeof record.bytes, store.get()) == sizeof record.bytes) return true;
  store.check_read();
  return false;
}

// Opens the store for reading and writing, created empty when it is
// missing, or throws "Error opening ...".
Stream open_store() {
  const int fd = ::open(kBookmarkPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  std::FILE* const file = fd < 0 ? nullptr : ::fdopen(fd, "r+b");
  if (file == nullptr) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    fatal("Error opening %s: #%d\n", kBookmarkPath, error);
  }
  return Stream(file, kBookmarkPath);
}

}  // namespace

int32_t load_bookmark(const std::string& callsign) {
  const Stream store = open_file(kBookmarkPath, "rb");
  if (!store) return 0;
  BookmarkRecord record;
  while (read_record(store, record))
    if (record.belongs_to(callsign)) return record.next_number();
  return 0;
}

void store_bookmark(const std::string& callsign, int32_t next_number) {
  Stream store = open_store();

  // The whole search comes before the write: a store that cannot be read
  // to the callsign's record, or to its end, is not written at all, so that
  // no other callsign's record is ever overwritten.
  BookmarkRecord record;
  long offset = 0;  // the start of the record just read, or of the end
  bool found = false;
  while (read_record(store, record)) {
    if (record.belongs_to(callsign)) {
      found = true;
      break;
    }
    offset += static_cast<long>(sizeof record.bytes);
  }
  // A new record goes after the last whole one, over any broken tail.
  if (!found) record = BookmarkRecord::make(callsign, next_number);
  record.set_next_number(next_number);
  if (std::fseek(store.get(), offset, SEEK_SET) != 0) write_failed(errno);
  if (std::fwrite(record.bytes, 1, sizeof record.bytes, store.get()) != sizeof record.bytes) write_failed(errno);
  if (const int error = store.close(); error != 0) write_failed(error);
}

}  // namespace torvin
