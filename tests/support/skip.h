// Tests that need what this machine may lack (root, setpriv, a mount
// namespace): skipped with the reason here, but failed under CI=1, where
// the continuous integration runs as root with every tool, so that a test
// that cannot run there is never passed over without a word.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

// Skips the test, or fails it under CI, for `reason` (a std::string or a
// C string). Returns from the test body.
#define TORVIN_SKIP_UNLESS_CI(reason)                                             \
  do {                                                                            \
    const auto& torvin_reason_ = (reason);                                        \
    if (std::getenv("CI") != nullptr) FAIL() << torvin_reason_ << " (CI is set)"; \
    GTEST_SKIP() << torvin_reason_;                                               \
  } while (false)
