// SPDX-License-Identifier: MIT
// The servers of the framed protocols (EmulatorOptions::protocol and alsoServe).
#pragma once

#include <memory>

#include "emulator.h"

namespace zemro::sim {

// nullptr when the emulator has no server for the chosen protocol.
std::unique_ptr<FramedServer> makeFramedServer(Emulator &emulator, Protocol protocol);

}  // namespace zemro::sim
