// zemro-sim: serves the emulated analyzer on a loopback port until stopped.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


#include "emulator.h"
#include "serve.h"

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: zemro-sim [--port N] [--bind ADDRESS] [--tone HZ:DBM]... [--idn TEXT] [--sweep-cap MS]\n"
                 "  --port N      TCP port, 0 (the default) for an ephemeral one\n"
                 "  --bind ADDR   address to listen on (default 127.0.0.1)\n"
                 "  --tone HZ:DBM a tone of the synthetic spectrum, e.g. 1e9:-20 (repeatable)\n"
                 "  --idn TEXT    the reply to *IDN?\n"
                 "  --sweep-cap MS  the longest a sweep really takes (default 200)\n"
                 "Prints the resource string to open, then serves until SIGINT or SIGTERM.\n");
}

bool parseDouble(const char *text, double &value)
{
    char *end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char **argv)
{
    zemro::sim::EmulatorOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            char *end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) {
                std::fprintf(stderr, "zemro-sim: bad port '%s'\n", argv[i]);
                return 2;
            }
            options.port = static_cast<std::uint16_t>(port);
        } else if (arg == "--bind" && hasValue) {
            options.bindAddress = argv[++i];
        } else if (arg == "--idn" && hasValue) {
            options.identification = argv[++i];
        } else if (arg == "--tone" && hasValue) {
            const std::string spec = argv[++i];
            const std::size_t colon = spec.find(':');
            zemro::sim::Tone tone{};
            if (colon == std::string::npos || !parseDouble(spec.substr(0, colon).c_str(), tone.frequencyHz) ||
                !parseDouble(spec.substr(colon + 1).c_str(), tone.levelDbm)) {
                std::fprintf(stderr, "zemro-sim: bad tone '%s' (want HZ:DBM)\n", spec.c_str());
                return 2;
            }
            options.tones.push_back(tone);
        } else if (arg == "--sweep-cap" && hasValue) {
            char *end = nullptr;
            const long cap = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || cap < 0) {
                std::fprintf(stderr, "zemro-sim: bad sweep cap '%s'\n", argv[i]);
                return 2;
            }
            options.maxSweepDuration = std::chrono::milliseconds(cap);
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }

    return zemro::sim::serveUntilSignal(options, "zemro-sim");
}
