#include "request/server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>

#include "common/fatal.h"
#include "common/line_reader.h"
#include "common/work_folder.h"
#include "filter/saved_filter.h"
#include "listing/bookmarks.h"
#include "listing/listing.h"
#include "request/host_config.h"
#include "request/request_parser.h"
#include "torvin_version.h"

namespace torvin {
namespace {

constexpr char kBanner[] = "TORVIN v" TORVIN_VERSION " - list server of the BBS. Usage: torvin <request file>\n";
constexpr char kHelpHint[] = "Send a message with HELP in the title to get the TorVin manual.\n";

// Holds the run's exclusive lock on "TORVIN/torvin.lck", so that runs at
// the same time take their turns. Without the lock file the run goes on.
class RunLock {
 public:
  void acquire() {
    fd_ = ::open(kLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    int status;
    while ((status = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (status != 0) {  // no locking here: go on without it
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RunLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Room for the import file, which is opened only once the host's files
// allow it. Unlike std::optional, which clears its whole room when it is
// made, it leaves the file's large buffer untouched until a reply fills it,
// so that a short run costs no page of it that it does not write.
class LaterImportFile {
 public:
  LaterImportFile() {}
  ~LaterImportFile() {
    if (made_) get().~ImportFile();
  }
  LaterImportFile(const LaterImportFile&) = delete;
  LaterImportFile& operator=(const LaterImportFile&) = delete;

  ImportFile& emplace(const std::string& path, const char* mark_path) {
    ::new (static_cast<void*>(room_)) ImportFile(path, mark_path);
    made_ = true;
    return get();
  }
  explicit operator bool() const { return made_; }
  ImportFile& operator*() { return get(); }
  ImportFile* operator->() { return &get(); }

 private:
  ImportFile& get() { return *std::launder(reinterpret_cast<ImportFile*>(room_)); }

  alignas(ImportFile) unsigned char room_[sizeof(ImportFile)];
  bool made_ = false;
};

// The address part of a send line: "CALL" or "CALL @ BBS".
std::string address(const std::string& callsign, const std::string& home_bbs) {
  return home_bbs.empty() ? callsign : callsign + " @ " + home_bbs;
}

// Listings and the replies that follow them go to the reply-to callsign
// when the title named one; error and help replies always to the sender.
std::string listing_address(const Request& request) {
  return address(request.reply_to.empty() ? request.sender : request.reply_to, request.home_bbs);
}

void send_confirmation(ImportFile& out, const Run& run) {
  const RequestOptions& options = run.filter.options;
  out.print("#\nSP %s\nTorVin: command confirmation\nYour filter has been %sed.\n/EX\n",
            listing_address(run.request).c_str(), options.remove ? "delet" : "sav");
}

// The saved filter as this run left it, byte for byte.
void send_current_filter(ImportFile& out, const Run& run) {
  out.print("#\nSP %s\nTorVin: your current filter\n", listing_address(run.request).c_str());
  const Stream saved = open_saved_filter(run.request.sender);
  if (saved) {
    // "/EX" must start a line of its own, or the host reads on past it.
    if (copy_stream(saved, [&out](std::string_view bytes) { out.write(bytes); }) != '\n') out.write('\n');
  } else {
    out.write("No filter found.\n");
  }
  out.write("/EX\n");
}

// The replies are written: close the import file (which forces it to the
// disk and reports a failed write); once they are safely in, put the
// answered request away.
void finish(ImportFile& out, const Run& run) {
  out.close();
  // The answer is in: a request that cannot be removed now is at worst
  // answered twice, which is better than a success reported as a failure.
  if (run.request.numbered) (void)std::remove(run.request_path.c_str());
}

void answer(ImportFile& out, Run& run) {
  Request& request = run.request;
  int32_t start = request.request_number;
  switch (start) {
    case Request::kHelp:
      send_help(out, request);
      return finish(out, run);
    case Request::kUnrecognised:
      send_request_error(out, request);
      return finish(out, run);
    case 0:
      start = load_bookmark(request.sender);
      break;
    default:
      break;
  }
  if (send_filter_error(out, request, run.filter.error_text)) return finish(out, run);

  out.print("#\nSP %s < TORVIN\nTorVin reply\n", listing_address(request).c_str());
  const ListingRequest listing{run.paths.dirmes_path, request.sender,     start,
                               run.filter.options,    run.filter.filters, run.view};
  const int32_t next_number = list_messages(out, listing);
  out.write("/EX\n");
  const RequestOptions& options = run.filter.options;
  if (options.save || options.remove) send_confirmation(out, run);
  if (options.show) send_current_filter(out, run);
  finish(out, run);

  if (next_number != 0) store_bookmark(request.sender, next_number);
}

}  // namespace

void send_help(ImportFile& out, const Request& request) {
  out.print("SP %s\nTorVin help\n", address(request.sender, request.home_bbs).c_str());
  // A missing help text is answered; one that is there but cannot be read
  // is a fault of the host's files.
  const Stream help = open_if_present(kHelpPath, "r");
  if (help) {
    copy_stream(help, [&out](std::string_view bytes) { out.write(bytes); });
  } else {
    out.print("Can't open %s!", kHelpPath);
  }
  out.write("\n/EX\n");
}

void send_request_error(ImportFile& out, const Request& request) {
  out.print("SP %s\nTorVin error\n%s/EX\n", address(request.sender, request.home_bbs).c_str(), kHelpHint);
}

bool send_filter_error(ImportFile& out, const Request& request, const std::string& error_text) {
  if (error_text.empty()) return false;
  out.print("SP %s\nTorVin: Filter error\n%s\n%s/EX\n", address(request.sender, request.home_bbs).c_str(),
            error_text.c_str(), kHelpHint);
  return true;
}

int run_server(int argc, const char* const* argv) {
  if (argc != 2) {
    (void)std::fputs(kBanner, stderr);
    return 1;
  }
  Run run;
  run.request_path = argv[1];
  RunLock lock;
  LaterImportFile out;
  try {
    run.paths = read_host_config();
    lock.acquire();
    // A mark is only ever left by a run that holds the lock: without it,
    // the mark might be another run's, in the middle of its answer, and
    // is neither acted on nor written over.
    if (lock.held()) recover_killed_append(run.paths.import_path, kMarkPath);
    out.emplace(run.paths.import_path, lock.held() ? kMarkPath : "");
    parse_request(run.request_path, run.request, run.filter);
    answer(*out, run);
    return 0;
  } catch (const FatalError& error) {
    if (out) out->discard();
    (void)std::fputs(error.line().c_str(), stderr);
    return 1;
  } catch (const std::bad_alloc&) {
    // Memory for the run's own texts ran out: a fault of the machine, with
    // the same line as for the directory scan's buffer.
    if (out) out->discard();
    (void)std::fputs("Out of memory.\n", stderr);
    return 1;
  }
}

}  // namespace torvin
