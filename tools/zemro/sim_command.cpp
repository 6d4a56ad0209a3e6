// SPDX-License-Identifier: MIT
// zemro sim: the emulated analyzer in the foreground until SIGINT or SIGTERM,
// with the options and defaults of zemro-sim.

#include <cstdio>

#include "commands.h"
#include "serve.h"

namespace zemro::tool {

int runSim(const std::vector<std::string> &args)
{
    const std::string context = "zemro sim";
    const zemro::sim::ServeCommandLine line = zemro::sim::parseServeOptions(args, context);
    if (line.help) {
        std::printf("%s", zemro::sim::serveHelp(context).c_str());
        return 0;
    }
    return zemro::sim::serveUntilSignal(line.options, context.c_str(), line.advertise);
}

}  // namespace zemro::tool
