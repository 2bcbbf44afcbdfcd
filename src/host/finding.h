// The check's one verdict and its words: what each judgement of the check
// gives, from the permission rule to a file system's figures, and what a
// line of torvin-host check shows beside the file it names.
#pragma once

#include <string>
#include <utility>

namespace torvin::host {

// In the order of their weight: a line that joins two findings takes the
// heavier verdict.
enum class Verdict { ok, warning, fail };

// A verdict and its words: what was found, and for a warning or a failure
// why, and what to do.
struct Finding {
  Finding() = default;
  Finding(Verdict v, std::string t) : verdict(v), text(std::move(t)) {}

  Verdict verdict = Verdict::ok;
  std::string text;
};

}  // namespace torvin::host
