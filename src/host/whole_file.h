// Whole files as torvin-host reads and writes them, on plain POSIX calls:
// read at once, or made new with all their bytes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace torvin::host {

// Reads the file at `path` from `offset` to its end into `bytes`: 0, or
// the error number of the failed open or read (`bytes` then holds what was
// read before it).
int read_whole(const std::string& path, std::string& bytes, off_t offset = 0);

// The bytes of the file at `path`. Throws HostError "cannot open PATH: ..."
// or "cannot read PATH: ...", with `what` ("the help text") before PATH
// when given.
std::string read_file(const std::string& path, const std::string& what = "");

// As read_file(), but nothing when the file does not exist (ENOENT).
std::optional<std::string> read_file_if_present(const std::string& path);

// read_file(source), or all of standard input for "-".
std::string read_input(const std::string& source);

// Creates the file `path` with `bytes`; never replaces a file. Throws
// HostError "cannot create PATH: ..." or "cannot write PATH: ...", and a
// file it could not write whole is removed again.
void create_file(const std::string& path, std::string_view bytes);

}  // namespace torvin::host
