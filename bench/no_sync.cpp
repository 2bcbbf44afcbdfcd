// The syncs of a run counted out: linked into torvin_nosync with
// -Wl,--wrap=fsync,--wrap=fdatasync, so that every sync the server asks for
// succeeds at once and forces nothing to the disk. For measuring what
// durability costs on a real disk only; never a server to run. The names
// are the ones the linker's --wrap gives.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" int __wrap_fsync(int /*fd*/) { return 0; }
extern "C" int __wrap_fdatasync(int /*fd*/) { return 0; }
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
