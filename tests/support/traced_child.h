// SPDX-License-Identifier: MIT
// Runs one test of this test program again in a child process with the I/O
// trace switched on (the trace variable is read once per process), and
// gives back what it logged.
#pragma once

#include <string>

namespace zemro::test {

// Runs the test `filter` names with ZEMRO_IO_TRACE set to a fresh file and
// `childVariable` set to "1" (the child test skips itself without it).
// Adds a test failure, and returns "", when the child cannot run or fails.
std::string runTracedChild(const char *filter, const char *childVariable);

}  // namespace zemro::test
