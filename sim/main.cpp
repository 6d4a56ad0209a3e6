// SPDX-License-Identifier: MIT
// zemro-sim: serves the emulated analyzer on a loopback port until stopped.
#include <cstdio>
#include <string>
#include <vector>

#include "arguments.h"
#include "serve.h"

int main(int argc, char **argv)
{
    const std::string program = "zemro-sim";
    try {
        const zemro::sim::ServeCommandLine line =
            zemro::sim::parseServeOptions(std::vector<std::string>(argv + 1, argv + argc), program);
        if (line.help) {
            std::printf("%s", zemro::sim::serveHelp(program).c_str());
            return 0;
        }
        return zemro::sim::serveUntilSignal(line.options, program.c_str());
    } catch (const zemro::tool::UsageError &error) {
        std::fprintf(stderr, "%s\n%s", error.what(), zemro::sim::serveHelp(program).c_str());
        return 2;
    }
}
