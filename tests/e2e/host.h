// A throw-away host directory for end-to-end runs of the built torvin.
//
// Each Host is a fresh temporary folder with an init.srv whose 5th data line
// is "./" (dirmes.sys in the host folder) and whose 14th is "import.txt".
// Tests write the host's files into it, run the program there, and compare
// what it appended, printed and left behind, byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace torvin::test {

// One 194-byte message directory record, built field by field and encoded
// little-endian. Text fields are written up to their width; a text as long as
// its field has no NUL. `filler` goes into every byte the program never
// interprets, so a test can show that those bytes change nothing.
struct Msg {
  char type = 'B';
  char status = 'N';
  int32_t number = 0;
  int32_t size = 0;
  std::string origin;  // 7 bytes; empty marks a local message
  std::string via;     // 41 bytes
  std::string from;    // 7 bytes
  std::string to;      // 7 bytes
  std::string bid;     // 13 bytes
  std::string title;   // 61 bytes
  uint8_t attributes = 0;
  int32_t date = 0;
  uint8_t filler = 0;

  std::string bytes() const;
};

// The whole dirmes.sys: a header record, then the messages in order.
std::string dirmes(const std::vector<Msg>& messages);

// A request file: the send line from `sender`, the title line, then `body`
// exactly as given (each body line with its own "\n").
std::string request(const std::string& sender, const std::string& title, const std::string& body = "");

// A 12-byte bookmark record: callsign, NUL padding to 8 bytes, number (LE).
std::string bookmark(const std::string& callsign, int32_t next_number);

struct RunResult {
  int status = -1;       // exit status; -1 when it did not exit normally
  int signal = 0;        // the signal that ended it, else 0
  std::string err;       // everything written to standard error
  std::string out;       // everything written to standard output
  std::string appended;  // bytes added to import.txt by this run
};

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& rel) const { return dir_ + "/" + rel; }

  // Writes (replaces) a file below the host folder; folders are made.
  void write(const std::string& rel, const std::string& bytes) const;
  // The bytes of a file below the host folder, or nothing when it is missing.
  std::optional<std::string> read(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  void remove(const std::string& rel) const;

  void write_dirmes(const std::vector<Msg>& messages) const { write("dirmes.sys", dirmes(messages)); }
  void write_request(const std::string& bytes, const std::string& rel = "request.txt") const { write(rel, bytes); }
  // An init.srv whose 5th data line is `dirmes_dir` and 14th `import_path`.
  void write_init(const std::string& dirmes_dir, const std::string& import_path) const;

  // Runs torvin in the host folder with these arguments (the default is
  // the one request file "request.txt").
  RunResult run(const std::vector<std::string>& args = {"request.txt"}) const;
  // Runs with a limit on the size of the files it writes (SIGXFSZ ignored),
  // so that a write past `max_file_size` bytes fails with EFBIG.
  RunResult run_with_file_size_limit(size_t max_file_size,
                                     const std::vector<std::string>& args = {"request.txt"}) const;
  // Runs with a limit on the size of the files it writes that kills the
  // run (SIGXFSZ) at the first write that finds a file at the limit: a
  // write that would cross it is cut short at the limit first.
  RunResult run_killed_at_file_size(size_t max_file_size, const std::vector<std::string>& args = {"request.txt"}) const;
  // Runs as `run` does, calling `before_start` with the run's process id
  // before the program starts (the id it keeps when it starts).
  RunResult run_with_pid(const std::function<void(int pid)>& before_start,
                         const std::vector<std::string>& args = {"request.txt"}) const;
  // Shorthand: writes the request file, then runs on it.
  RunResult ask(const std::string& request_bytes) const {
    write_request(request_bytes);
    return run();
  }

 private:
  struct RunOptions {
    long max_file_size = -1;  // no limit
    bool killed_at_limit = false;
    const std::function<void(int pid)>* before_start = nullptr;
  };
  RunResult run_impl(const std::vector<std::string>& args, const RunOptions& options) const;

  std::string dir_;
};

}  // namespace torvin::test
