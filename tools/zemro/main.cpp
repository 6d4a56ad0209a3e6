// SPDX-License-Identifier: MIT
// zemro: sweep a ZK9020 (or the built-in emulator) and look at the spectrum.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "driver_session.h"
#include "plot.h"

// Runs one command of the tool per process: the first argument picks a run function, which gets
// the remaining arguments and whose return value becomes the exit status. Help requests go through
// the same run functions, and whatever matches no command ends in the general usage text.
// Exceptions thrown by a command are turned into a message on stderr and status 1 or 2 here. The
// two functions at the top are hooks that LeakSanitizer looks up by name, so they need C linkage
// and these exact names.
extern "C" const char *__lsan_default_suppressions() { return ZEMRO_PLOT_LEAK_SUPPRESSIONS; }
extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }

namespace {

// The caller picks the stream: stdout when help was asked for, stderr when the command line was
// wrong, so that error text never mixes with piped output.
void usage(FILE *to)
{
    // The whole text is the format string and the version macro is pasted in as a literal, so a
    // percent sign in either would have to be doubled.
    std::fprintf(to,
                 "usage: zemro COMMAND [OPTIONS]\n"
                 "  sweep   sweep and read a trace; summary or JSON, CSV, and an SVG, PNG or PDF plot\n"
                 "  idn     identification, driver and firmware revisions\n"
                 "  scpi    send SCPI commands; queries print their replies\n"
                 "  sim     run the emulated analyzer in the foreground (or replay a recorded session)\n"
                 "  replay-extract  the dialogue of an I/O trace, as text to edit and replay\n"
                 "  bench   round-trip and trace-transfer times of the link and the instrument\n"
                 "  view    serve the analyzer's live screen to browsers, with a form for its settings\n"
                 "  find    list the instruments on the network (VXI-11 broadcast and DNS-SD)\n"
                 "  help    'zemro help COMMAND' describes a command (as does 'zemro COMMAND --help')\n"
                 "Without --resource, sweep, idn, scpi, bench and view use a built-in emulator on a loopback port.\n"
                 "'zemro --version' prints the version (zemro " ZEMRO_VERSION_TEXT ").\n"
                 "Exit status: 0 done, 1 the instrument or the driver failed, 2 a wrong command line, 3 a sweep "
                 "that failed its --limit line, 130 a sweep stopped with Ctrl-C.\n");
}

}  // namespace

int main(int argc, char **argv)
{
    using namespace zemro::tool;
    // Must come before argv[1] and argv + 2 are used; with exactly one argument the range below is
    // empty and the command gets no arguments.
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        // main itself returns only 0, 1 or 2; a status such as 3 for a failed limit line passes
        // through from the run function.
        if (command == "sweep") return runSweep(args);
        if (command == "idn") return runIdn(args);
        if (command == "scpi") return runScpi(args);
        if (command == "sim") return runSim(args);
        if (command == "replay-extract") return runReplayExtract(args);
        if (command == "bench") return runBench(args);
        if (command == "view") return runView(args);
        if (command == "find") return runFind(args);
        if (command == "help" && args.size() == 1) {
            // Handing over --help makes 'zemro help sweep' take the same path as 'zemro sweep
            // --help', so each command's help text lives in one place.
            const std::vector<std::string> help = {"--help"};
            if (args[0] == "sweep") return runSweep(help);
            if (args[0] == "idn") return runIdn(help);
            if (args[0] == "scpi") return runScpi(help);
            if (args[0] == "sim") return runSim(help);
            if (args[0] == "replay-extract") return runReplayExtract(help);
            if (args[0] == "bench") return runBench(help);
            if (args[0] == "view") return runView(help);
            if (args[0] == "find") return runFind(help);
            // 'zemro help help' falls through to the general usage below and exits with 0.
            if (args[0] != "help") {
                std::fprintf(stderr, "zemro help: unknown command '%s'\n", args[0].c_str());
                usage(stderr);
                return 2;
            }
        }
        if (command == "--version" && args.empty()) {
            std::printf("zemro %s\n", ZEMRO_VERSION_TEXT);
            return 0;
        }
        // 'zemro help' with two or more arguments fails this test and is reported as an unknown
        // command with status 2, while --help and -h accept extra arguments.
        if (command == "--help" || command == "-h" || (command == "help" && args.size() <= 1)) {
            usage(stdout);
            return 0;
        }
        std::fprintf(stderr, "zemro: unknown command '%s'\n", command.c_str());
        usage(stderr);
        return 2;
    } catch (const UsageError &error) {
        // Printed without a prefix because the message is expected to start with the command's
        // name already; the handlers below add it themselves.
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    } catch (const DriverFailure &error) {
        std::fprintf(stderr, "zemro %s: %s\n", command.c_str(), error.what());
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "zemro %s: %s\n", command.c_str(), error.what());
        return 1;
    }
}
