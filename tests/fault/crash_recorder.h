// The crash recorder: a scenario's clean run, traced with every byte that it
// read and wrote, turned into the calls that the crash model (crash_model.h)
// replays to learn what a cut of the power may leave at each point.
#pragma once

#include <cstdint>
#include <vector>

#include "crash_model.h"
#include "fault_harness.h"
#include "scenarios.h"

namespace torvin::fault {

// The clean run of `scenario` in a host folder of its own, traced with every
// byte that it read and wrote: the files before and after it (an empty mark
// included), and each of its calls on a file or folder of the host folder
// that changes a file, a folder or a descriptor's offset, as the crash model
// replays them, and the import file's inode number. The new file of a save is named by its place, as Points
// name it. Throws std::runtime_error when strace did not show a call's
// bytes in full, or for a call that the model does not replay.
struct Recording {
  Snapshot before;
  Snapshot after;
  Outcome clean;
  std::vector<crash::Call> calls;
  uint64_t import_inode = 0;  // the import file's inode number, which the run's mark names
};
Recording record_run(const Scenario& scenario);

}  // namespace torvin::fault
