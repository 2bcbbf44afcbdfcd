// torvin-host: the stand-in for the BBS that runs torvin.
#include "host/torvin_host.h"

int main(int argc, char** argv) { return torvin::host::run_host(argc, argv); }
