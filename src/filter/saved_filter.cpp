#include "filter/saved_filter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace torvin {

bool is_plain_callsign(std::string_view callsign) {
  if (callsign.empty() || callsign.size() > 6) return false;
  for (char c : callsign) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string saved_filter_path(const std::string& callsign) { return "TORVIN/" + callsign + ".flt"; }

void save_filter(std::FILE* request, const std::string& sender) {
  const std::string path = saved_filter_path(sender);
  if (!is_plain_callsign(sender)) raise_filter_error("Can't save filter in %s: err #%d\n", path.c_str(), EINVAL);

  const std::string fresh = path + ".new";
  File out = open_file(fresh, "wt");
  if (!out) raise_filter_error("Can't save filter in %s: err #%d\n", path.c_str(), errno);

  int error = 0;
  auto put = [&](const char* text) {
    if (error == 0 && std::fputs(text, out.get()) == EOF) error = errno != 0 ? errno : EIO;
  };
  put("-----\n");
  LineBuffer line;
  while (line.read(request)) {
    if (line.starts_with("-----") || line.equals("/EX\n")) break;
    if (line.equals_ignoring_case("SAVE\n") || line.equals_ignoring_case("SHOW\n")) continue;
    if (line.is_empty_line()) continue;
    put(line.c_str());
  }
  if (error == 0 && std::fflush(out.get()) == EOF) error = errno;
  if (error == 0 && ::fsync(fileno(out.get())) != 0) error = errno;
  if (std::fclose(out.release()) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(fresh.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    std::remove(fresh.c_str());
    raise_filter_error("Can't save filter in %s: err #%d\n", path.c_str(), error);
  }
}

void delete_filter(const std::string& sender) {
  if (is_plain_callsign(sender)) std::remove(saved_filter_path(sender).c_str());
}

File open_saved_filter(const std::string& sender) {
  if (!is_plain_callsign(sender)) return File();
  return open_file(saved_filter_path(sender), "rt");
}

void load_saved_filter(FilterRun& run, const std::string& sender) {
  File saved = open_saved_filter(sender);
  if (saved) parse_filter_section(run, saved.get(), sender, SectionSource::saved_filter);
}

}  // namespace torvin
