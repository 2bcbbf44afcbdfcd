// Plain POSIX file calls as every part of the system makes them.
#pragma once

#include <string_view>

namespace torvin {

// Writes all of `bytes` to `fd`, again after an interrupted or short
// write. False when a write fails, with errno set; a write that takes no
// byte counts as a full disk (ENOSPC).
bool write_all(int fd, std::string_view bytes);

}  // namespace torvin
