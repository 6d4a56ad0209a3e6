// Replies from the instrument are checked before they become values: a
// status of 0 must mean that the value is the instrument's answer, so a reply
// that is not what was asked for fails instead of leaving a guess behind.
#pragma once

#include <cstddef>

#include "platform/visa/visa.h"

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
// whatever follows up to the end of the response message is dropped so that
// the next query gets its own answer (on VXI-11 and HiSLIP a message ends
// with END, and bytes after a line feed inside it are its tail).  `length`
// is the number of bytes kept; `truncated` tells that the text holds less
// than the reply: bytes were dropped past 511, or a NUL byte ends it early,
// which no text reply holds.
ViStatus readWholeReply(ViSession io, char (&buf)[kReplyMax + 1], bool &truncated, ViUInt32 &length);
ViStatus readWholeReply(ViSession io, char (&buf)[kReplyMax + 1], bool &truncated);

// After a formatted read of a reply (viQueryf, viScanf): the reply must have
// held what the format reads, each value ending where white space or the
// reply's end begins ("5\0xyz", "abc" for "%d" and an empty reply are none).
// Otherwise records and returns IVI_ERROR_UNEXPECTED_RESPONSE naming the
// query and quoting what followed; 0 when the reply was good.
ViStatus checkScannedReply(ViSession vi, ViSession io, const char *query);

// `length` bytes of `text` into out (capacity n), quoted, with control and
// non-ASCII bytes as \xNN, at most `limit` of them, "..." when there was more.
void quoteInto(char *out, std::size_t n, const char *text, std::size_t length, std::size_t limit);

// A reply of `length` bytes holds a NUL byte, which cuts it short as a C
// string without a word: no text, keyword or number holds one.
bool holdsNul(const char *text, std::size_t length);

// A one-token reply read with "%#s" (`length` bytes stored): a token that
// holds a NUL byte is no keyword, though as a C string it may look like one
// ("LOW\0xyz").  Records and returns IVI_ERROR_UNEXPECTED_RESPONSE then; 0 otherwise.
ViStatus checkToken(ViSession vi, const char *query, const char *token, ViInt32 length);

// Records and returns IVI_ERROR_UNEXPECTED_RESPONSE with an elaboration that
// names the query (its line feed left out) and quotes the start of the reply
// (`length` bytes of it, NUL bytes shown, when given).
ViStatus unexpectedReply(ViSession vi, const char *query, const char *reply, const char *expected,
                         std::size_t length = static_cast<std::size_t>(-1));

}  // namespace zemro
