// The records that one run fills once and later steps read.
#pragma once

#include <cstdint>
#include <string>

namespace torvin {

// Where the host keeps its files, from init.srv.
struct HostPaths {
  std::string dirmes_path;  // the message directory file
  std::string import_path;  // the import file the replies are appended to
};

// The incoming request, as parsed from the request file.
struct Request {
  // Reserved request numbers of a title that does not start with a number.
  static constexpr int32_t kHelp = -2;
  static constexpr int32_t kUnrecognised = -1;

  std::string sender;    // at most 6 characters, exactly as written
  std::string reply_to;  // at most 7 characters, upper case; may be empty
  std::string home_bbs;  // at most 6 characters; may be empty
  int32_t request_number = kUnrecognised;
  // The title started with a number: the request is answered in full and
  // its file is deleted once the replies are in the import file.
  bool numbered = false;
};

// Settings that the commands of a filter section change.
struct RequestOptions {
  int16_t linelen = 78;  // length of a listing line; at least 46
  int16_t maxlines = 0;  // most listing lines; 0 means no limit
  int16_t show = 0;      // send the current filter after the listing
  int16_t save = 0;      // store the section as the sender's saved filter
  int16_t remove = 0;    // remove the sender's saved filter ("delete")
};

}  // namespace torvin
