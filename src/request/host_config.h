// The host's configuration and the system's work folder.
#pragma once

#include <string>
#include <string_view>

#include "common/line_reader.h"
#include "common/work_folder.h"

namespace torvin {

inline constexpr char kHostConfig[] = "init.srv";

// Where the host keeps its files, from init.srv.
struct HostPaths {
  std::string dirmes_path;  // the message directory file
  std::string import_path;  // the import file the replies are appended to
};
// The host's message directory file, in the folder that data line 5 names.
inline constexpr std::string_view kDirmesName = "dirmes.sys";

// Reads the two host paths from "init.srv" in the current folder; either
// may be empty (make_work_folder says what that means). Throws the fatal
// line "Error opening init.srv: #<errno>\n" when init.srv cannot be opened,
// and "Error reading init.srv: #<errno>\n" when a read of it fails.
HostPaths read_host_config();

// Throws "Error reading init.srv: no import file on data line 14\n" when
// `paths` names no import file; a run cannot answer then.
void require_import_file(const HostPaths& paths);

// Once init.srv was read: throws as require_import_file(), and creates
// nothing then; otherwise creates the work folder "TORVIN" (whatever the
// outcome).
void make_work_folder(const HostPaths& paths);

// What init.srv says, as far as this system reads it.
struct HostSettings {
  std::string callsign;  // data line 1: the BBS's callsign
  std::string address;   // data line 2: its hierarchical address
  HostPaths paths;       // data lines 5 and 14
};

// Reads the settings from an open init.srv. Lines beginning with "#" are
// comments; every other line, also an empty one, is a data line. A value is
// the line's text up to its first blank, tab, carriage return or newline.
// The 5th data line's value, with "dirmes.sys" appended, is the message
// directory, the 14th's the import file. Missing lines leave their values
// empty. Nothing after the 14th data line is read. A failed read throws
// "Error reading ...".
HostSettings read_host_settings(const Stream& init_srv);

// The two host paths of read_host_settings(); either may be empty
// (make_work_folder says what that means).
HostPaths read_host_paths(const Stream& init_srv);

}  // namespace torvin
