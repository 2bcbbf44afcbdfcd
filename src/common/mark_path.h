// Where the mark of an import file lives: beside the file it guards, so
// that whichever run or program takes the file's lock next finds it, from
// whatever host folder it runs.
//
//   ../spool/import.txt        ->  ../spool/.import.txt.torvin
//   import.txt                 ->  .import.txt.torvin
//   link -> ../spool/imp.txt   ->  ../spool/.imp.txt.torvin   (the link's end)
//
// A name whose mark would be longer than a file name may be (255 bytes)
// keeps its first 200 bytes, then "~" and the 16 lower-case hex digits of
// the FNV-1a hash of the whole name:
//
//   .<name, first 200 bytes>~<fnv1a64 of name>.torvin
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvin {

inline constexpr std::string_view kMarkPrefix = ".";
inline constexpr std::string_view kMarkSuffix = ".torvin";

// The 64-bit FNV-1a hash of `bytes`.
constexpr uint64_t fnv1a64(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// The mark's file name for an import file named `name` (no folder).
std::string mark_name(std::string_view name);

// The path of the mark of the file `path` names, through the folder as the
// path names it, without a look at links: "../spool/import.txt" gives
// "../spool/.import.txt.torvin".
std::string mark_path_beside(const std::string& path);

// The path of the mark of the import file at `import_path`. When the path
// is a symbolic link, the mark goes beside the file the link leads to (the
// chain of links followed to its end, each relative target taken from its
// link's folder); otherwise it is named through the folder as the path
// names it. "" with errno set when the path or a link on it cannot be
// looked at (another error than a missing file).
std::string import_mark_path(const std::string& import_path);

}  // namespace torvin
