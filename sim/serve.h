// Serving an emulator in the foreground, as the programs that offer one do.
#pragma once

#include "emulator.h"

namespace zemro::sim {

// Starts an emulator with these options, prints its resource string on
// standard output, and serves until SIGINT or SIGTERM.  Returns the exit
// status: 0 after a signal, 1 when the port cannot be bound (with a message
// on standard error that starts with `program`).
int serveUntilSignal(const EmulatorOptions &options, const char *program);

}  // namespace zemro::sim
