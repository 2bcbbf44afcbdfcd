// Reading files back, and writing the files a test sets up.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvin::test {

// The bytes of the file at `path`. Throws std::runtime_error, naming the
// path and the error, when it cannot be opened or read.
std::string read_file(const std::string& path);

// The bytes of the file at `path`, or nothing when there is no file of that
// name (no such entry, or a path through something that is no folder).
// Throws as read_file does for any other failure (a folder, no access).
std::optional<std::string> read_file_if_there(const std::string& path);

// Writes (replaces) the file at `path` with `bytes`; its folder must be
// there. A file that is there keeps its inode: its bytes are written over
// in place. Throws std::runtime_error when that fails.
void write_file(const std::string& path, const std::string& bytes);

// Appends `bytes` to the file at `path`, which must be there, in one
// write with O_APPEND, as another program that does not take the import
// file's lock does. Throws std::runtime_error when that fails.
void append_file(const std::string& path, const std::string& bytes);

// The names below the folder `dir`, sorted, each folder's with a trailing
// "/"; links are listed, not followed.
std::vector<std::string> tree(const std::string& dir);

// Every regular file below the folder `dir`, by its path relative to it,
// with its bytes.
std::map<std::string, std::string> files_below(const std::string& dir);

}  // namespace torvin::test
