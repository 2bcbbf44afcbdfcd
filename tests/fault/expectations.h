// What a run of a scenario that was failed or killed at a point may leave:
// the outcomes that are allowed (a clean failure, the run as a clean one, a
// filter error, the replies in and the request kept, ...), each compared
// with the exit status, standard error, import file, request file, mark and
// stores that the run left, and the checks of the run that comes after a
// killed one.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "fault_harness.h"

namespace torvin::fault {

// The messages of an import file's appended part, each ending "/EX\n"; a
// last piece without "/EX\n" is returned as it is.
std::vector<std::string> split_messages(const std::string& bytes);

// Checks of what a failed point left. Each returns "" when the outcome is
// allowed, else the sentence that says what is wrong.
// `before` is the host folder of this run as it was set up (the mark of a
// killed run names its own import file's inode).
// The reads and seeks of a stream that the C library makes again by
// itself after a seek back, of bytes its buffer held, in each scenario: a
// failure of one of them leaves the run clean, since the next call reads
// the bytes right. Each names a call of its scenario's clean run.
struct RepeatedCall {
  const char* scenario;
  const char* point;
};
std::span<const RepeatedCall> repeated_calls();

std::string check_failed_point(const Baseline& base, const Point& point, int error, const Outcome& outcome,
                               const Snapshot& before, const Snapshot& after);

// Checks after a killed run and the follow-up run that came after it.
std::string check_after_kill(const Baseline& base, const Outcome& follow_up, bool retried, const Snapshot& after);

}  // namespace torvin::fault
