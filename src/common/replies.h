// The texts of the server's replies, each said once: the server writes
// them, and the stand-in's check quotes the missing help text. The tests
// spell out the bytes they expect on their own, so that a change here
// shows in them.
//
// In every format the first "%s" is the address part of the send line:
// "CALL" or "CALL @ BBS".
#pragma once

#include <string>

#include "common/work_folder.h"

namespace torvin {

// The listing's head; the listing lines and kMessageEnd follow.
inline constexpr char kListingHead[] = "#\nSP %s < TORVIN\nTorVin reply\n";
// The confirmation of a save or a delete; the second "%s" is "sav" or
// "delet", which the format's "ed" ends.
inline constexpr char kConfirmation[] = "#\nSP %s\nTorVin: command confirmation\nYour filter has been %sed.\n/EX\n";
// The current filter's head; the saved filter (or kNoFilterFound) and
// kMessageEnd follow.
inline constexpr char kCurrentFilterHead[] = "#\nSP %s\nTorVin: your current filter\n";
inline constexpr char kNoFilterFound[] = "No filter found.\n";
// The help reply's head; the help text (or missing_help_text()) and
// kHelpEnd follow.
inline constexpr char kHelpHead[] = "SP %s\nTorVin help\n";
inline constexpr char kHelpEnd[] = "\n/EX\n";
// The reply to a title that is neither a number nor "HELP"; the second
// "%s" is kHelpHint.
inline constexpr char kRequestErrorReply[] = "SP %s\nTorVin error\n%s/EX\n";
// The filter-error reply; then the filter error's text and kHelpHint.
inline constexpr char kFilterErrorReply[] = "SP %s\nTorVin: Filter error\n%s\n%s/EX\n";
// The line that ends a message.
inline constexpr char kMessageEnd[] = "/EX\n";

// The last line of both error replies.
inline constexpr char kHelpHint[] = "Send a message with HELP in the title to get the TorVin manual.\n";

// What the help reply holds when the help text is missing.
inline std::string missing_help_text() { return "Can't open " + std::string(kHelpPath) + "!"; }

}  // namespace torvin
