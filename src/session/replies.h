// Replies from the instrument are checked before they become values: a
// status of 0 must mean that the value is the instrument's answer, so a reply
// that is not what was asked for fails instead of leaving a guess behind.
#pragma once

#include "visa.h"

namespace zemro {

constexpr ViUInt32 kReplyMax = 511;  // text replies go into 512-byte buffers

// A reply that is one decimal number (SCPI NR1, NR2 or NR3: "1500", "+1.5",
// "1.5E3", ".5") and nothing else but white space, finite as a double.
// Underflow reads as 0 (or the nearest denormal).
bool parseRealReply(const char *text, ViReal64 &out);
// The same, integral and within ViInt32's range ("1500", "1.5E3", "+1500").
bool parseInt32Reply(const char *text, ViInt32 &out);

// A reply of the form  code,"message"  (an error-queue entry; the message
// may be left out, as a bare *TST? result is): the code an integer within
// [minCode, maxCode], the message up to its closing quote, at most 256
// characters, stored zero-terminated in `message` (257 bytes).
bool parseCodeAndMessage(const char *text, long minCode, long maxCode, long &code, char *message);

// Reads one whole reply: at most 511 bytes are kept, zero-terminated, and
// whatever follows up to the reply's end is dropped so that the next query
// gets its own answer.  `truncated` tells that bytes were dropped.
ViStatus readWholeReply(ViSession io, char (&buf)[kReplyMax + 1], bool &truncated);

// Records and returns IVI_ERROR_UNEXPECTED_RESPONSE with an elaboration that
// names the query (its line feed left out) and quotes the start of the reply.
ViStatus unexpectedReply(ViSession vi, const char *query, const char *reply, const char *expected);

}  // namespace zemro
