// SPDX-License-Identifier: MIT
// Serving an emulator in the foreground, as the programs that offer one do
// (zemro-sim and zemro sim): one set of options, one set of defaults.
#pragma once

#include <string>
#include <vector>

#include "emulator.h"

namespace zemro::sim {

// The tones an emulator started from the command line has when none are given.
std::vector<Tone> defaultTones();

// Whether the served emulator publishes DNS-SD records of what it serves.
enum class Advertise {
    WhenReachable,  // unless it listens on a loopback address only (the default)
    Always,         // --advertise: also on loopback, and say why when it cannot
    Never,          // --no-advertise
};

struct ServeCommandLine {
    EmulatorOptions options;  // loopback, an ephemeral port and the default tones unless given
    Advertise advertise = Advertise::WhenReachable;
    bool help = false;
};

// Parses the options of a serving program; `context` prefixes the messages
// ("zemro sim").  Throws zemro::tool::UsageError for a wrong command line.
ServeCommandLine parseServeOptions(const std::vector<std::string> &args, const std::string &context);

// "HZ:DBM" with engineering suffixes, e.g. "1.5G:-30"; throws UsageError.
Tone parseTone(const std::string &text, const std::string &context);

// "usage: <program> [--port N] ..." and one line per option.
std::string serveHelp(const std::string &program);

// Starts an emulator with these options, publishes its DNS-SD records as
// `advertise` says (through the Avahi daemon; the resources are printed once
// they are established, at most 5 s; at once when no daemon runs), prints
// the resource string of every transport it serves on standard output (one
// a line, resource() first), and serves until SIGINT or SIGTERM.  Returns the exit status: 0
// after a signal, 1 when a port cannot be bound (with a message on standard
// error that starts with `program` and names the address, port and cause),
// 3 when a replay met messages its recording could not answer (listed on
// standard error).
int serveUntilSignal(const EmulatorOptions &options, const char *program, Advertise advertise = Advertise::Never);

}  // namespace zemro::sim
