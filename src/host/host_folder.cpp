/*
 * Turns a host folder into data that commands can use. open_host_folder takes the paths from the
 * settings and joins them to the folder with path_in, and the record functions take such a path.
 * The readers load the whole directory file and step over record 0, so messages start at index 1.
 * append_directory alone writes. Nothing is kept between calls, so each one works on the file as
 * it then is.
 */
#include "host/host_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/fatal.h"
#include "common/line_reader.h"
#include "common/posix_io.h"
#include "host/command_line.h"
#include "host/whole_file.h"
#include "request/host_config.h"

namespace torvin::host {
namespace {

std::string from_folder(const std::string& dir, const std::string& path) {
  // An empty setting stays empty; path_in would turn it into the folder itself, "bbs" giving
  // "bbs/".
  if (path.empty()) return path;
  return path_in(dir, path);
}

}  // namespace

std::string path_in(const std::string& dir, const std::string& rel) {
  const std::string whole = rel.starts_with("/") ? rel : dir + "/" + rel;
  std::string out = whole.starts_with("/") ? "/" : "";
  size_t at = 0;
  while (at <= whole.size()) {
    size_t end = whole.find('/', at);
    if (end == std::string::npos) end = whole.size();
    const std::string_view piece(whole.data() + at, end - at);
    if (!piece.empty() && piece != ".") {
      if (!out.empty() && !out.ends_with('/')) out += '/';
      out += piece;
    }
    at = end + 1;
  }
  // This must come before the slash step: "././" leaves no piece, and adding its final "/" would
  // name the root.
  if (out.empty()) return ".";
  if (whole.ends_with('/') && !out.ends_with('/')) out += '/';
  return out;
}

HostFolder open_host_folder(const std::string& dir) {
  const std::string init = path_in(dir, kHostConfig);
  Stream stream = open_file(init, "rt");
  if (!stream) throw HostError("cannot open " + init + ": " + error_words(errno));
  const HostSettings settings = read_host_settings(stream);
  const HostPaths& paths = settings.paths;
  if (paths.import_path.empty()) throw HostError(init + " has no import file: its 14th data line is missing or empty");
  return HostFolder{dir, from_folder(dir, paths.dirmes_path), from_folder(dir, paths.import_path), settings.callsign,
                    settings.address};
}

std::vector<Message> read_directory(const std::string& path, size_t* partial_bytes) {
  const std::string bytes = read_file(path);
  const size_t whole = bytes.size() / dirmes::kRecordSize;
  // With 194-byte records, 592 bytes are 3 whole records and 10 bytes over: 2 messages after the
  // header.
  if (partial_bytes) *partial_bytes = bytes.size() % dirmes::kRecordSize;
  std::vector<Message> messages;
  for (size_t k = 1; k < whole; ++k) {
    const auto* rec = reinterpret_cast<const unsigned char*>(bytes.data()) + k * dirmes::kRecordSize;
    messages.push_back(decode_message(DirRecord(rec)));
  }
  return messages;
}

bool find_record(const std::string& path, int32_t number, RecordBytes& out) {
  const std::string bytes = read_file(path);
  const size_t whole = bytes.size() / dirmes::kRecordSize;
  // Runs from the last whole record down to 1, so the newest match wins and the header is never
  // compared. With 0 or 1 whole records the body does not run.
  for (size_t k = whole; k-- > 1;) {
    const auto* rec = reinterpret_cast<const unsigned char*>(bytes.data()) + k * dirmes::kRecordSize;
    if (DirRecord(rec).number() == number) {
      std::memcpy(out.data(), rec, dirmes::kRecordSize);
      return true;
    }
  }
  return false;
}

MarkOutcome mark_outcome(const std::string& mark_text, const std::string& import_path) {
  MarkOutcome outcome;
  outcome.mark = AppendMark::parse(mark_text);
  // O_NONBLOCK keeps the open from waiting for a writer when a FIFO stands at the path.
  const UniqueFd fd(::open(import_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) return outcome;
  outcome.import_size = st.st_size;
  try {
    if (outcome.mark) outcome.recovery = judge_recovery(*outcome.mark, fd.get(), import_path);
  } catch (const FatalError&) {
    // The server will say what it cannot read.
  }
  return outcome;
}

void append_directory(const std::string& path, const std::vector<Message>& messages) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!fd) throw HostError("cannot open " + path + ": " + error_words(errno));
  struct stat st {};
  // O_APPEND writes at the end of the file, so a partial tail would shift each new record off its
  // boundary: 400 bytes leave 12 over and are refused. In an empty file the first message would
  // take the header's place.
  if (::fstat(fd.get(), &st) != 0 || st.st_size % static_cast<off_t>(dirmes::kRecordSize) != 0 || st.st_size == 0)
    throw HostError(path + " does not hold whole 194-byte records with a header record");
  std::string bytes;
  for (const Message& m : messages) {
    const RecordBytes rec = encode_message(m);
    bytes.append(reinterpret_cast<const char*>(rec.data()), rec.size());
  }
  // One write: the server never sees part of the new records as a record.
  if (!write_all(fd.get(), bytes)) {
    // Saved first, because ftruncate may overwrite errno.
    const int error = errno;
    // Best effort: the write's error is the one reported.
    [[maybe_unused]] const int cut = ::ftruncate(fd.get(), st.st_size);
    throw HostError("cannot write " + path + ": " + error_words(error));
  }
  // A file system may report a failed write only at close. release gives up the descriptor, so the
  // destructor does not close it again.
  if (::close(fd.release()) != 0) throw HostError("cannot write " + path + ": " + error_words(errno));
}

}  // namespace torvin::host
