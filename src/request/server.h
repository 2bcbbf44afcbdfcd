// One run of the server: one request read, answered and put away.
//
// The host starts the program once per request, in its own folder, with
// the path of the request file. Every answer is a message appended to the
// host's import file in "SP" form:
//   #                      (listing, confirmation and current filter only)
//   SP CALL[ @ BBS][ < TORVIN]
//   title line
//   body lines
//   /EX
#pragma once

namespace torvin {

// The whole run for the command line; returns the exit status: 0 after
// any reply, 1 after a fault of the environment (one line on standard
// error; nothing appended to the import file, and the request file kept
// so that the host can run it again; the one exception is a bookmark store
// that fails after the answer is in). "--help", "-h" and "--version" alone
// print the banner on standard output and give 0.
int run_server(int argc, const char* const* argv);

}  // namespace torvin
