// SPDX-License-Identifier: MIT
// The subcommands of `zemro`.  Each takes the arguments after its name and
// returns the exit status: 0 done, 1 the instrument or the driver failed,
// 2 a wrong command line (UsageError, caught by main).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "arguments.h"
#include "emulator.h"

namespace zemro::tool {

int runSweep(const std::vector<std::string> &args);
int runIdn(const std::vector<std::string> &args);
int runScpi(const std::vector<std::string> &args);
int runSim(const std::vector<std::string> &args);
int runReplayExtract(const std::vector<std::string> &args);
int runBench(const std::vector<std::string> &args);
int runView(const std::vector<std::string> &args);
int runFind(const std::vector<std::string> &args);

// The instrument a command talks to: the one named by --resource, or the
// built-in emulator (with the --tone options, or the default tones).
struct Instrument {
    std::unique_ptr<zemro::sim::Emulator> builtIn;
    std::string resource;
    std::string backend;  // --backend: "own", "system", "auto" or "" (not given)
};
Instrument chooseInstrument(const ParsedArguments &args, const std::string &context);

// Options every instrument command takes.
inline constexpr Option kResourceOption{"resource", true};
inline constexpr Option kToneOption{"tone", true, true};
inline constexpr Option kHelpOption{"help", false};
inline constexpr Option kTimeoutOption{"timeout", true};
inline constexpr Option kBackendOption{"backend", true};
inline constexpr long long kDefaultTimeoutMs = 30000;

// --timeout in milliseconds, or the default.
long long timeoutOption(const ParsedArguments &args, const std::string &context);

// The lines of --help shared by the instrument commands.
extern const char *const kInstrumentHelp;

}  // namespace zemro::tool
