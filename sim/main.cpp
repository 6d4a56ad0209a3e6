// SPDX-License-Identifier: MIT
// zemro-sim: serves the emulated analyzer on a loopback port until stopped.
#include <cstdio>
#include <string>
#include <vector>

#include "arguments.h"
#include "serve.h"

// The serving options' help is shared with `zemro sim`; only the program has a version of its own.
constexpr const char *kVersionHelp = "  --version        prints the version, \"zemro-sim " ZEMRO_VERSION_TEXT "\"\n";

int main(int argc, char **argv)
{
    const std::string program = "zemro-sim";
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("zemro-sim %s\n", ZEMRO_VERSION_TEXT);
        return 0;
    }
    try {
        const zemro::sim::ServeCommandLine line =
            zemro::sim::parseServeOptions(std::vector<std::string>(argv + 1, argv + argc), program);
        if (line.help) {
            std::printf("%s%s", zemro::sim::serveHelp(program).c_str(), kVersionHelp);
            return 0;
        }
        return zemro::sim::serveUntilSignal(line.options, program.c_str(), line.advertise);
    } catch (const zemro::tool::UsageError &error) {
        std::fprintf(stderr, "%s\n%s", error.what(), zemro::sim::serveHelp(program).c_str());
        return 2;
    }
}
