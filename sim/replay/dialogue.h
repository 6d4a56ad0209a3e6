// SPDX-License-Identifier: MIT
// A recorded dialogue with an instrument: each program message a client sent
// and the bytes that came back for it, in the order they were exchanged.  It
// is read from an I/O trace (ZEMRO_IO_TRACE, recorded with
// ZEMRO_IO_TRACE_FULL=1 so that no payload is abbreviated) or from the
// hand-editable dialogue text that `zemro replay-extract` writes:
//
//   # zemro replay dialogue
//   > *IDN?
//   < ZOLVEK,ZK9020,100042,2.01.05\n
//   > :SENS:FREQ:STAR 1000000000
//   > :TRAC? TRACE1
//   < #18\x00\x00\x00\x00\x00\x00\x00\x00\n
//
// "> " starts a program message (without its line feed), "< " a reply to the
// message above it: its bytes exactly, line feed included, escaped as in the
// trace (\n \r \t \\ \" \xNN; a leading or trailing space as \x20).  Several
// "< " lines make one reply; a message with none is a command.  "#" starts a
// comment line; blank lines are ignored.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zemro::sim {

struct Exchange {
    std::string message;                       // without its line feed (and a carriage return before it)
    std::shared_ptr<const std::string> reply;  // never null; empty for a command
    std::size_t line = 0;                      // where it stands in the file it came from
};

struct Dialogue {
    std::vector<Exchange> exchanges;
};

// A file that is neither form, or a trace that abbreviated a payload; the
// message names the file's line.
class DialogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Either form, told apart by its first line.  Throws DialogueError.
Dialogue readDialogueFile(const std::string &path);
Dialogue parseDialogue(std::string_view text);  // either form, as read from a file
Dialogue parseTrace(std::string_view text);
Dialogue parseDialogueText(std::string_view text);

// The hand-editable form of a dialogue.
std::string dialogueText(const Dialogue &dialogue, const std::string &source = {});

// The trace's escaping and its inverse (false on a malformed escape).
std::string escapeDialogueBytes(std::string_view bytes);
bool unescapeDialogueBytes(std::string_view text, std::string &out);

}  // namespace zemro::sim
