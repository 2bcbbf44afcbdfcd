#include "request/host_config.h"

#include <sys/stat.h>

#include <cstring>

#include "common/fatal.h"
#include "common/line_reader.h"

namespace torvin {
namespace {

constexpr int kDirmesLine = 5;
constexpr int kImportLine = 14;

std::string line_value(const LineBuffer& line) {
  const char* text = line.c_str();
  return std::string(text, std::strcspn(text, " \t\r\n"));
}

}  // namespace

HostPaths read_host_paths(const Stream& init_srv) {
  HostPaths paths;
  LineBuffer line;
  int data_lines = 0;
  while (line.read(init_srv)) {
    if (line.c_str()[0] == '#') continue;
    ++data_lines;
    if (data_lines == kDirmesLine) {
      paths.dirmes_path = line_value(line) + std::string(kDirmesName);
    } else if (data_lines == kImportLine) {
      paths.import_path = line_value(line);
      break;
    }
  }
  return paths;
}

HostPaths read_host_config() {
  const Stream init_srv = open_or_die(kHostConfig, "rt");
  return read_host_paths(init_srv);
}

void make_work_folder(const HostPaths& paths) {
  if (paths.import_path.empty()) fatal("Error reading %s: no import file on data line %d\n", kHostConfig, kImportLine);
  // Only a host's folder gets a work folder. Most often it exists already;
  // any other failure shows when a file inside it cannot be opened.
  ::mkdir(kWorkDir, 0777);
}

}  // namespace torvin
