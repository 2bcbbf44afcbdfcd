// torvin-host: a stand-in for the BBS that runs the list server.
//
//   torvin-host init DIR        make a host folder
//   torvin-host post DIR ...    add messages to its directory
//   torvin-host dump DIR        show the directory or the bookmarks
//   torvin-host send DIR ...    send a request to TORVIN and show the answer
//   torvin-host explain DIR ... tell why a message is listed or not
//   torvin-host check DIR       check a host folder before going on the air
//   torvin-host report [DIR]    report what the run log says
#pragma once

namespace torvin::host {

// The whole tool for its command line; returns the exit status: 0 done,
// 1 a fault of the host's files, 2 a wrong command line ("send" gives the
// server's own status).
int run_host(int argc, const char* const* argv);

}  // namespace torvin::host
