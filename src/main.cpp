// torvin: the list server of the BBS, run once per request.
#include "request/server.h"

int main(int argc, char** argv) { return torvin::run_server(argc, argv); }
