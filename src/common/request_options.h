// The settings of a listing that a filter section's commands change, and
// the fixed part of a listing line that they are measured against.
#pragma once

#include <cstdint>

namespace torvin {

// The columns of a listing line before its title: the number, type, size,
// addressee, routing area, sender, date and flags. They are also the
// shortest line length a user may ask for.
inline constexpr int16_t kFixedColumns = 46;

// Settings that the commands of a filter section change.
struct RequestOptions {
  int16_t linelen = 78;  // length of a listing line; at least kFixedColumns
  int16_t maxlines = 0;  // most listing lines; 0 means no limit
  bool show = false;     // send the current filter after the listing
  bool save = false;     // store the section as the sender's saved filter
  bool remove = false;   // remove the sender's saved filter ("delete")
};

}  // namespace torvin
