// The server's work folder "TORVIN" in the host folder, and every file in
// it. Each name is said here once; everything else includes this header.
//
//   TORVIN/torvin.hlp            the help text, installed by the sysop
//   TORVIN/torvin.lck            the lock through which runs take turns
//   TORVIN/torvin.jnl            where older versions kept the mark of a
//                                run that is appending (it is now beside
//                                the import file: mark_path.h)
//   TORVIN/torvin.dat            the bookmark store
//   TORVIN/torvin.log            the run log, only when the sysop made it
//   TORVIN/<CALL>.flt            a user's saved filter
//   TORVIN/<CALL>.flt.<PID>.new  the new file of a save in progress
#pragma once

#include <string>
#include <string_view>

namespace torvin {

inline constexpr char kWorkDir[] = "TORVIN";
inline constexpr char kHelpPath[] = "TORVIN/torvin.hlp";
inline constexpr char kLockPath[] = "TORVIN/torvin.lck";
inline constexpr char kOlderMarkPath[] = "TORVIN/torvin.jnl";
inline constexpr char kBookmarkPath[] = "TORVIN/torvin.dat";
inline constexpr char kLogPath[] = "TORVIN/torvin.log";

inline constexpr std::string_view kSavedFilterSuffix = ".flt";
inline constexpr std::string_view kNewFilterSuffix = ".new";

// "TORVIN/" + callsign + ".flt".
inline std::string saved_filter_path(std::string_view callsign) {
  return std::string(kWorkDir) + "/" + std::string(callsign) + std::string(kSavedFilterSuffix);
}

// The new file of the save that run `pid` makes for `callsign`:
// "TORVIN/<CALL>.flt.<PID>.new". It is never read as a filter.
inline std::string new_filter_path(std::string_view callsign, long pid) {
  return saved_filter_path(callsign) + "." + std::to_string(pid) + std::string(kNewFilterSuffix);
}

}  // namespace torvin
