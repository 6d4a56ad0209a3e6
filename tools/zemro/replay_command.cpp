// SPDX-License-Identifier: MIT
// zemro replay-extract: the hand-editable dialogue of an I/O trace, for
// zemro-sim --replay.
#include <cstdio>

#include "commands.h"
#include "replay/dialogue.h"

namespace zemro::tool {

// Dialogue parsing and formatting are both left to the replay module; this function decides what
// counts as a usage error and what reaches standard output. The result is 0 for help and for a
// finished extract, and other failures leave as exceptions.
int runReplayExtract(const std::vector<std::string> &args)
{
    const std::string context = "zemro replay-extract";
    static constexpr Option kOptions[] = {kHelpOption};
    const ParsedArguments parsed = parseArguments(args, kOptions, context);
    // Tested before the argument count, so that --help works without a TRACE.
    if (parsed.has("help")) {
        std::printf("usage: zemro replay-extract TRACE\n"
                    "Prints the dialogue recorded in an I/O trace (ZEMRO_IO_TRACE=TRACE with\n"
                    "ZEMRO_IO_TRACE_FULL=1, so that no payload is abbreviated) in the form zemro-sim --replay\n"
                    "takes besides the trace: a line '> MESSAGE' per program message sent, then '< REPLY'\n"
                    "with the bytes that came back for it (line feed included), escaped as in the trace\n"
                    "(\\n \\r \\t \\\\ \\xNN); '#' starts a comment. Edit a reply to see a test fail.\n"
                    "An unreadable or abbreviated trace is a wrong command line (status 2).\n");
        return 0;
    }
    if (parsed.positional().size() != 1) throw UsageError(context + ": give one TRACE file (see zemro replay-extract --help)");
    const std::string &path = parsed.positional()[0];
    zemro::sim::Dialogue dialogue;
    // Only DialogueError is turned into a UsageError, with the command name put in front of its
    // message; any other exception passes through unchanged.
    try {
        dialogue = zemro::sim::readDialogueFile(path);
    } catch (const zemro::sim::DialogueError &error) {
        throw UsageError(context + ": " + error.what());
    }
    const std::string text = zemro::sim::dialogueText(dialogue, path);
    // Written by length, so a percent sign or a NUL byte in the text goes out as it is.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace zemro::tool
