#include "common/import_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/fatal.h"

namespace torvin {
namespace {

// The last kTailMax bytes of `before` followed by `more`.
std::string last_bytes(std::string_view before, std::string_view more) {
  constexpr size_t kMax = AppendMark::kTailMax;
  if (more.size() >= kMax) return std::string(more.substr(more.size() - kMax));
  std::string joined(before.substr(before.size() - std::min(before.size(), kMax - more.size())));
  joined.append(more);
  return joined;
}

}  // namespace

ImportFile::ImportFile(std::string path, Opener opener, const std::string& older_mark, const FileCalls& calls)
    : calls_(calls), path_(std::move(path)) {
  for (int opens = 0;; ++opens) {
    if (opens == kMaxOpens) fail(FileAction::opening, path_, EAGAIN);
    if (!open_file(opener) || !regular_) return;
    if (!lock_exclusive(fd_.get(), calls_)) fail(FileAction::opening, path_, errno);
    // The host's importer may have removed or renamed the file while the
    // run waited: a lock on a file no name leads to guards nothing.
    if (names_locked_file()) break;
    fd_.reset();
  }
  if (opener == Opener::kUnmarked) return;
  const std::string mark_path = import_mark_path(path_);
  if (mark_path.empty()) fail(FileAction::opening, path_, errno);
  mark_file_.emplace(mark_path, opener == Opener::kRun ? MarkFile::Missing::kCreate : MarkFile::Missing::kLeave,
                     calls_);
  if (created_) mark_file_->folder_is_new();
  if (!older_mark.empty()) mark_file_->take_over(older_mark);
  if (const std::optional<AppendMark> left = mark_file_->left()) {
    recovery_ = take_back(*left, fd_.get(), path_, calls_);
    // Decided: the dead run's bytes are gone, or are not the dead run's to
    // take. A run's own mark will be written over it before its first
    // byte, so the empty one need not reach the disk then; another
    // program's command may write at once, so for it, it must.
    mark_file_->clear(opener == Opener::kOtherProgram);
  }
}

bool ImportFile::open_file(Opener opener) {
  // Opened for reading as well: a dead run's bytes are looked at before
  // they are cut. Not waiting here, so that a FIFO in its place, which is
  // opened again below for writing only, is never read by the run.
  constexpr int kFlags = O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC;
  created_ = false;
  fd_.reset(calls_.open(path_.c_str(), kFlags, 0));
  if (!fd_ && errno == ENOENT) {
    if (opener == Opener::kOtherProgram) return false;
    fd_.reset(calls_.open(path_.c_str(), kFlags | O_CREAT | O_EXCL, 0666));
    // A link to a file not yet there, or a file made meanwhile: whether
    // this run made it is not known, so its folder is forced as if it had.
    if (!fd_ && errno == EEXIST) fd_.reset(calls_.open(path_.c_str(), kFlags | O_CREAT, 0666));
    created_ = true;
  }
  if (!fd_) fail(FileAction::opening, path_, errno);
  struct stat st {};
  if (calls_.fstat(fd_.get(), &st) != 0) fail(FileAction::opening, path_, errno);
  regular_ = S_ISREG(st.st_mode);
  if (!regular_) {
    // A pipe or a device: written as it comes, never locked, marked or cut.
    // A pipe's open waits for its reader; the run's own descriptor, which
    // would be one, goes first.
    fd_.reset();
    if (opener == Opener::kOtherProgram) return false;
    fd_.reset(calls_.open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC, 0));
    if (!fd_) fail(FileAction::opening, path_, errno);
    return true;
  }
  mark_.device = st.st_dev;
  mark_.inode = st.st_ino;
  return true;
}

bool ImportFile::names_locked_file() const {
  struct stat locked {};
  if (calls_.fstat(fd_.get(), &locked) != 0) fail(FileAction::opening, path_, errno);
  struct stat named {};
  if (calls_.stat(path_.c_str(), &named) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    fail(FileAction::opening, path_, errno);
  }
  return locked.st_nlink > 0 && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino;
}

void ImportFile::make_room() {
  if (!buffer_) {
    buffer_.reset(new char[kBufferSize]);
    return;
  }
  flush_buffer(false);
}

void ImportFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    char* room = reserve(1);
    const size_t n = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(room, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
}

void ImportFile::print(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    va_end(again);
    write(std::string_view(small, static_cast<size_t>(length)));
    return;
  }
  std::string text(static_cast<size_t>(length), '\0');
  (void)std::vsnprintf(text.data(), text.size() + 1, format, again);  // measured above
  va_end(again);
  write(text);
}

void ImportFile::flush_buffer(bool last) {
  const std::string_view pending(buffer_ != nullptr ? buffer_.get() : "", used_);
  if (regular_) {
    // The file's length: where the answer starts, and later whether another
    // program appended since the last write (its bytes are then recorded
    // before the next write follows them).
    struct stat st {};
    if (calls_.fstat(fd_.get(), &st) != 0) write_failed(errno);
    bool learned = false;
    if (!begun_) {
      mark_.start = end_ = st.st_size;
      mark_.head = std::string(pending.substr(0, AppendMark::kHeadMax));
    } else if (st.st_size != end_ && !mark_.foreign) {
      mark_.foreign = learned = true;
    }
    const int64_t needed = end_ + static_cast<int64_t>(pending.size());
    if (last && !end_on_disk_) {
      // The answer is complete: its exact end reaches the disk before its
      // last byte does.
      mark_.end = mark_.bound = needed;
      mark_.tail = last_bytes(tail_, pending);
      record_mark();
    } else if (!begun_ || learned || needed > on_disk_bound_) {
      mark_.bound = grown_bound(mark_.start, needed, on_disk_bound_, static_cast<int64_t>(kBufferSize));
      record_mark();
    }
    begun_ = true;
  }
  write_bytes(pending);
  used_ = 0;
}

void ImportFile::record_mark() {
  if (mark_file_) mark_file_->record(mark_);
  on_disk_bound_ = mark_.bound;
  end_on_disk_ = mark_.end != 0;
}

void ImportFile::write_bytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = calls_.write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      write_failed(errno);
    }
    if (n == 0) write_failed(ENOSPC);
    const auto written = bytes.substr(0, static_cast<size_t>(n));
    bytes.remove_prefix(written.size());
    if (!regular_) continue;
    // Where the bytes went: appending puts them at the file's end, which is
    // this run's last byte unless another program appended meanwhile.
    const off_t after = calls_.lseek(fd_.get(), 0, SEEK_CUR);
    if (after < 0) {
      const int error = errno;
      note_landing(written, end_);  // most likely there; a cut-back still checks
      write_failed(error);
    }
    note_landing(written, after - n);
  }
}

void ImportFile::note_landing(std::string_view bytes, off_t landed) {
  const bool moved = landed != end_;
  const bool first = end_ == mark_.start;
  const bool known = mark_.foreign;  // nothing more to record once other bytes are
  if (moved && first) {
    // Bytes came between the look at the file's length and the first write:
    // they are before the answer, which starts where it landed.
    const int64_t shift = landed - mark_.start;
    mark_.start += shift;
    mark_.bound += shift;
    if (mark_.end != 0) mark_.end += shift;
  } else if (moved) {
    mark_.foreign = true;
  }
  end_ = landed + static_cast<off_t>(bytes.size());
  tail_ = last_bytes(tail_, bytes);
  if (moved && !known) record_mark();  // what the run now knows, before it goes on
}

AppendMark ImportFile::exact_mark() const {
  AppendMark mark = mark_;
  mark.end = mark.bound = end_;
  mark.head.resize(std::min<size_t>(mark.head.size(), static_cast<size_t>(end_ - mark.start)));
  mark.tail = tail_;
  return mark;
}

void ImportFile::close() {
  if (!fd_) return;
  if (used_ > 0 || (begun_ && !end_on_disk_)) flush_buffer(true);
  if (calls_.fdatasync(fd_.get()) != 0 && errno != EINVAL) write_failed(errno);
  // An empty mark stands for none: once it is empty on the disk the request
  // may go, and no later run takes back an answer that was delivered.
  if (begun_ && mark_file_) mark_file_->clear(true);
  const int fd = fd_.release();
  if (calls_.close(fd) != 0 && errno != EINTR) {
    closed_fd_ = fd;
    write_failed(errno);
  }
  safe_ = true;
}

bool ImportFile::take_back_own() noexcept {
  // The run's own descriptor names the file it wrote, and holds its lock.
  // A close that failed may have left it open (the platform decides), and
  // then it still holds the lock; otherwise the name is opened and locked
  // again, and take_back() checks that it still names that file.
  UniqueFd reopened;
  int fd = fd_.get();
  if (fd < 0 && closed_fd_ >= 0 && ::fcntl(closed_fd_, F_GETFD) != -1) fd_.reset(closed_fd_);
  closed_fd_ = -1;
  fd = fd_.get();
  if (fd < 0) {
    reopened.reset(calls_.open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC, 0));
    if (!reopened) return errno == ENOENT || errno == ENOTDIR;  // removed: nothing of ours is left
    if (!lock_exclusive(reopened.get(), calls_)) return false;
    fd = reopened.get();
  }
  try {
    switch (take_back(exact_mark(), fd, path_, calls_)) {
      case Recovery::kTakeBack:
      case Recovery::kNothingLeft:
      case Recovery::kOtherBytes:
        return true;
      default:
        // Another program's bytes are there: the run's stay, and so must a
        // mark that tells the next run to leave them.
        return false;
    }
  } catch (const FatalError&) {
    return false;
  }
}

void ImportFile::discard() noexcept {
  used_ = 0;
  if (safe_) return;
  if (regular_ && mark_file_) {
    try {
      if (!begun_ || end_ == mark_.start || take_back_own()) {
        mark_file_->clear(false);
      } else {
        // The mark on the disk must name exactly the bytes that stay.
        mark_file_->record(exact_mark());
      }
    } catch (const FatalError&) {
      // Nothing more can be done; the line already on its way says why.
    }
  } else if (regular_ && begun_ && end_ > mark_.start) {
    (void)take_back_own();
  }
  fd_.reset();
}

void ImportFile::write_failed(int error) const { fail(FileAction::writing, path_, error); }

}  // namespace torvin
