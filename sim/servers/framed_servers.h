// SPDX-License-Identifier: MIT
// The servers of the framed protocols (EmulatorOptions::protocol and alsoServe).
#pragma once

#include <memory>

#include "framed.h"

namespace zemro::sim {

// nullptr when the emulator has no server for the chosen protocol.
std::unique_ptr<FramedServer> makeFramedServer(FramedHost &emulator, Protocol protocol);

}  // namespace zemro::sim
