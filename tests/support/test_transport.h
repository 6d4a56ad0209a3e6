// SPDX-License-Identifier: MIT
// The one switch that runs the driver tests over another transport:
// ZEMRO_TEST_TRANSPORT=socket (the default), vxi11 or hislip.  Fixtures pass
// their emulator options through testEmulatorOptions(); tests about the raw
// socket itself build their options without it and stay on the socket.
#pragma once

#include <string>

#include "emulator.h"

namespace zemro::testing {

// The transport the suite runs over.  An unknown value fails loudly at the
// first fixture rather than quietly testing the socket again.
zemro::sim::Protocol testProtocol();

// `options` made to serve the chosen transport.  For VXI-11 the emulator
// gets a loopback address of its own (127.x.y.z, from the process id and a
// counter), since its portmapper answers on port 111 of that address and
// tests of several processes run side by side.
zemro::sim::EmulatorOptions testEmulatorOptions(zemro::sim::EmulatorOptions options = {});

// A loopback address of this process's own (127.x.y.z, never 127.0.0.x).
std::string uniqueLoopbackAddress();

}  // namespace zemro::testing
