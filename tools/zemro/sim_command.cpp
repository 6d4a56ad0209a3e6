// zemro sim: the emulated analyzer in the foreground until SIGINT or SIGTERM.

#include <cstdio>
#include <cstring>

#include "commands.h"
#include "driver_session.h"
#include "serve.h"

namespace zemro::tool {

int runSim(const std::vector<std::string> &args)
{
    const std::string context = "zemro sim";
    static constexpr OptionSpec kSpecs[] = {{"port", true}, kToneOption, {"seed", true}, kHelpOption};
    const ParsedArguments parsed = parseArguments(args, kSpecs, context);
    if (parsed.has("help")) {
        std::printf("usage: zemro sim [--port N] [--tone HZ:DBM]... [--seed N]\n"
                    "Serves the emulated analyzer on 127.0.0.1, prints the resource string to open,\n"
                    "and runs until SIGINT (Ctrl-C) or SIGTERM.\n"
                    "  --port N       TCP port, 0 (the default) for an ephemeral one\n"
                    "  --tone HZ:DBM  a tone of the spectrum, e.g. 1.5G:-30 (repeatable;\n"
                    "                 default 1G:-20 and 2.4G:-40)\n"
                    "  --seed N       seed of the noise (default 1)\n");
        return 0;
    }
    if (!parsed.positional().empty()) throw UsageError(context + ": unexpected argument '" + parsed.positional()[0] + "'");
    zemro::sim::EmulatorOptions options;
    options.bindAddress = "127.0.0.1";
    if (parsed.has("port")) options.port = static_cast<std::uint16_t>(countOption(parsed, "port", 0, 65535, context));
    if (parsed.has("seed")) options.seed = static_cast<std::uint64_t>(countOption(parsed, "seed", 0, 1LL << 53, context));
    for (const std::string &text : parsed.values("tone")) options.tones.push_back(parseTone(text, context));
    if (!parsed.has("tone")) options.tones = defaultTones();

    return zemro::sim::serveUntilSignal(options, context.c_str());
}

}  // namespace zemro::tool
