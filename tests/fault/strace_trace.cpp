// Reading strace's output lines into calls: see strace_trace.h.
#include "strace_trace.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace torvin::fault {
namespace {

// Gives -1 for a character that is no hex digit, so unquote can test both digits of an escape
// before it combines them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works on the text alone and never asks the disk, so a symbolic link keeps its own name. From
// "/host", "./dirmes.sys" gives "/host/dirmes.sys". Normalising "/host/." leaves "/host/", hence
// the cut of end slashes, which spares the root "/".
std::string resolve(const std::string& base, const std::string& path) {
  fs::path p = path.size() > 0 && path[0] == '/' ? fs::path(path) : fs::path(base) / path;
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Where a call names its file: in the descriptor of its first argument, in a path as its first
// argument, or in a path that follows a folder's descriptor.
enum class Kind { fd, path, at };

// A call missing from this table gives nothing, and touched then reports no file for it.
std::optional<Kind> kind_of(const std::string& name) {
  static const std::map<std::string, Kind> kinds = {
      {"read", Kind::fd},       {"pread64", Kind::fd},   {"readv", Kind::fd},    {"write", Kind::fd},
      {"pwrite64", Kind::fd},   {"writev", Kind::fd},    {"fsync", Kind::fd},    {"fdatasync", Kind::fd},
      {"close", Kind::fd},      {"ftruncate", Kind::fd}, {"flock", Kind::fd},    {"lseek", Kind::fd},
      {"fstat", Kind::fd},      {"fcntl", Kind::fd},     {"open", Kind::path},   {"creat", Kind::path},
      {"mkdir", Kind::path},    {"unlink", Kind::path},  {"rename", Kind::path}, {"truncate", Kind::path},
      {"stat", Kind::path},     {"lstat", Kind::path},   {"rmdir", Kind::path},  {"openat", Kind::at},
      {"mkdirat", Kind::at},    {"unlinkat", Kind::at},  {"renameat", Kind::at}, {"renameat2", Kind::at},
      {"newfstatat", Kind::at}, {"statx", Kind::at},
  };
  auto it = kinds.find(name);
  if (it == kinds.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// All bracket kinds share one depth, and quoted text is copied without counting, so a "<" or a
// comma in a string splits nothing. Quotes and escapes stay in the pieces, since unquote needs
// them.
std::vector<std::string> split_args(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      current += c;
      // The character after a backslash is copied along with it, so \" does not end the string.
      if (c == '\\' && i + 1 < text.size()) {
        current += text[++i];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '(' || c == '{' || c == '[' || c == '<') {
      ++depth;
    } else if (c == ')' || c == '}' || c == ']' || c == '>') {
      --depth;
    } else if (c == ',' && depth == 0) {
      args.push_back(current);
      current.clear();
      // Drops the blank after the comma: unquote and fd_number look at an argument's very first
      // character.
      if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    current += c;
  }
  if (!current.empty()) args.push_back(current);
  return args;
}

std::optional<Call> parse_call(const std::string& line) {
  size_t p = 0;
  while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p]))) ++p;
  while (p < line.size() && line[p] == ' ') ++p;
  const size_t open = line.find('(', p);
  if (open == std::string::npos) return std::nullopt;
  Call call;
  call.name = line.substr(p, open - p);
  // Turns away resumed calls that have a parenthesis: "<... wait4 resumed>[{WIFEXITED(s)" yields a
  // name that starts with "<".
  for (char c : call.name)
    if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
      return std::nullopt;
  // The last " = " is taken, because a string argument may hold one too.
  const size_t eq = line.rfind(" = ");
  if (eq == std::string::npos || eq < open) return std::nullopt;
  // strace pads short calls with blanks before the result, so this steps back from the " = " to
  // the closing parenthesis.
  size_t close = eq;
  while (close > open && line[close] == ' ') --close;
  if (line[close] != ')') return std::nullopt;
  call.args = split_args(line.substr(open + 1, close - open - 1));
  call.result = line.substr(eq + 3);
  return call;
}

// Returns at the closing quote, which leaves out the "..." of a shortened string. Text whose quote
// never closes gives nothing.
std::optional<std::string> unquote(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '"') return std::nullopt;
  std::string text;
  for (size_t i = 1; i < arg.size(); ++i) {
    const char c = arg[i];
    if (c == '"') return text;
    if (c != '\\' || i + 1 >= arg.size()) {
      text += c;
      continue;
    }
    const char e = arg[++i];
    switch (e) {
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case 'v':
        text += '\v';
        break;
      case 'f':
        text += '\f';
        break;
      case 'x':
        // Both digits must be there: \xe9 gives 14 * 16 + 9 = 233. Otherwise the "x" stands for
        // itself.
        if (i + 2 < arg.size() && hex_value(arg[i + 1]) >= 0 && hex_value(arg[i + 2]) >= 0) {
          text += static_cast<char>(hex_value(arg[i + 1]) * 16 + hex_value(arg[i + 2]));
          i += 2;
        } else {
          text += e;
        }
        break;
      default:
        if (e >= '0' && e <= '7') {
          int value = e - '0';
          // Takes at most three octal digits and stops at the first other character: \177 gives 64
          // + 56 + 7 = 127, while \0 before another backslash is one zero byte.
          for (int digits = 1; digits < 3 && i + 1 < arg.size() && arg[i + 1] >= '0' && arg[i + 1] <= '7'; ++digits)
            value = value * 8 + (arg[++i] - '0');
          text += static_cast<char>(value);
        } else {
          text += e;
        }
    }
  }
  return std::nullopt;
}

std::optional<std::string> fd_path(const std::string& arg) {
  const size_t lt = arg.find('<');
  if (lt == std::string::npos || arg.empty() || arg.back() != '>') return std::nullopt;
  // Pipes and sockets show as "pipe:[1234]": no file of the host folder.
  if (lt + 1 >= arg.size() || arg[lt + 1] != '/') return std::nullopt;
  // For "3</host/init.srv>", 17 characters with "<" at 1, this takes 14 characters from position
  // 2.
  return arg.substr(lt + 1, arg.size() - lt - 2);
}

std::optional<int> fd_number(const std::string& arg) {
  // A failed result such as "-1 ENOENT" starts with no digit and so gives no descriptor.
  if (arg.empty() || !std::isdigit(static_cast<unsigned char>(arg[0]))) return std::nullopt;
  return static_cast<int>(std::strtol(arg.c_str(), nullptr, 10));
}

std::optional<Touched> touched(const Call& call, const std::string& cwd, const std::map<int, bool>& read_only_fds) {
  const auto kind = kind_of(call.name);
  if (!kind || call.args.empty()) return std::nullopt;
  Touched t;
  if (*kind == Kind::fd) {
    const auto path = fd_path(call.args[0]);
    if (!path) return std::nullopt;
    t.file = resolve(cwd, *path);
    const auto fd = fd_number(call.args[0]);
    if (fd) {
      // A descriptor that the map does not hold counts as not read only.
      auto it = read_only_fds.find(*fd);
      t.read_only = it != read_only_fds.end() && it->second;
    }
    return t;
  }
  size_t first = 0;
  std::string base = cwd;
  if (*kind == Kind::at) {
    if (call.args.size() < 2) return std::nullopt;
    // A folder descriptor without a shown path leaves `cwd` as the base.
    if (const auto dir = fd_path(call.args[0])) base = *dir;
    first = 1;
  }
  const auto path = unquote(call.args[first]);
  if (!path) return std::nullopt;
  if (path->empty()) {  // AT_EMPTY_PATH: the descriptor itself
    const auto self = fd_path(call.args[0]);
    if (!self) return std::nullopt;
    t.file = resolve(cwd, *self);
  } else {
    t.file = resolve(base, *path);
  }
  if (call.name == "rename" || call.name == "renameat" || call.name == "renameat2") {
    // rename has its new path second; renameat and renameat2 have it fourth, after the target's
    // own folder descriptor, which may differ from the first.
    size_t second = call.name == "rename" ? 1 : 3;
    std::string target_base = cwd;
    if (call.name != "rename" && call.args.size() > 2)
      if (const auto dir = fd_path(call.args[2])) target_base = *dir;
    if (call.args.size() > second)
      if (const auto to = unquote(call.args[second])) t.target = resolve(target_base, *to);
  }
  // The flags follow the path, at index 1 for open and 2 for openat, with the access mode in
  // front. Other calls that name a path keep read_only false, even a stat.
  if (call.name == "open" || call.name == "openat")
    t.read_only = call.args.size() > first + 1 && call.args[first + 1].starts_with("O_RDONLY");
  return t;
}

// Looks only at the line's end, so a call that was merely held back, marked "(DELAYED)", does not
// count.
bool acted_on(const std::string& line) { return line.ends_with("(INJECTED)") || line.ends_with("= ?"); }

}  // namespace torvin::fault
