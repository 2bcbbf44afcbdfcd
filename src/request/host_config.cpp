#include "request/host_config.h"

#include <sys/stat.h>

#include <cstring>

#include "common/fatal.h"
#include "common/line_reader.h"

namespace torvin {
namespace {

// The data lines read, counted from 1.
constexpr int kCallsignLine = 1;
constexpr int kAddressLine = 2;
constexpr int kDirmesLine = 5;
constexpr int kImportLine = 14;

std::string line_value(const LineBuffer& line) {
  const char* text = line.c_str();
  return std::string(text, std::strcspn(text, " \t\r\n"));
}

}  // namespace

HostSettings read_host_settings(const Stream& init_srv) {
  HostSettings settings;
  LineBuffer line;
  int data_lines = 0;
  while (line.read(init_srv)) {
    if (line.c_str()[0] == '#') continue;
    switch (++data_lines) {
      case kCallsignLine:
        settings.callsign = line_value(line);
        break;
      case kAddressLine:
        settings.address = line_value(line);
        break;
      case kDirmesLine:
        settings.paths.dirmes_path = line_value(line) + std::string(kDirmesName);
        break;
      case kImportLine:
        settings.paths.import_path = line_value(line);
        return settings;
    }
  }
  return settings;
}

HostPaths read_host_paths(const Stream& init_srv) { return read_host_settings(init_srv).paths; }

HostPaths read_host_config() {
  const Stream init_srv = open_or_die(kHostConfig, "rt");
  return read_host_paths(init_srv);
}

void require_import_file(const HostPaths& paths) {
  if (paths.import_path.empty())
    fail(FileAction::reading, kHostConfig, "no import file on data line " + std::to_string(kImportLine));
}

void make_work_folder(const HostPaths& paths) {
  require_import_file(paths);
  // Only a host's folder gets a work folder. Most often it exists already;
  // any other failure shows when a file inside it cannot be opened.
  ::mkdir(kWorkDir, 0777);
}

}  // namespace torvin
