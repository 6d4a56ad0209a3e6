// SPDX-License-Identifier: MIT
// The emulated analyzer's markers: twelve markers on the traces of the last
// sweep, their peak searches, delta readings and the frequency counter.
#pragma once

#include <span>

#include "command_table.h"
#include "model/peaks.h"

namespace zemro::sim {

// The marker commands (markers.cpp), looked up with the analyzer's own.
std::span<const CommandRow> markerCommands();

// Settings one peak search and one counter serve for all markers (the
// marker number of the command is dropped from the key).
void onInstrumentWide(Invocation &inv);

}  // namespace zemro::sim
