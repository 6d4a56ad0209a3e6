// SPDX-License-Identifier: MIT
// What a reply in text says: a number, a keyword, a text, an error-queue
// entry.  A reply is taken only when it is wholly what was asked for, so
// that a status of 0 means the value is the instrument's answer; none of
// these guesses at a value from a reply that is something else.
#pragma once

#include <cstddef>

#include "platform/visa/visa.h"

namespace zemro::scpi {

// The white space SCPI allows around a reply's value (C's isspace in the
// "C" locale, whatever the process's locale is).
bool isWhiteSpace(char c);

// A reply that is one decimal number (SCPI NR1, NR2 or NR3: "1500", "+1.5",
// "1.5E3", ".5") and nothing else but white space, finite as a double.
// Underflow reads as 0 (or the nearest denormal).
bool parseReal(const char *text, ViReal64 &out);
// The same, integral and within ViInt32's range ("1500", "1.5E3", "+1500").
bool parseInt32(const char *text, ViInt32 &out);

// A reply of the form  code,"message"  (an error-queue entry; the message
// may be left out, as a bare *TST? result is): the code an integer within
// [minCode, maxCode], the message up to its closing quote, at most 256
// characters, stored zero-terminated in `message` (257 bytes).
bool parseCodeAndMessage(const char *text, long minCode, long maxCode, long &code, char *message);

// A reply of `length` bytes holds a NUL byte, which cuts it short as a C
// string without a word: no text, keyword or number holds one, so a reply
// that does is none of them however it looks ("LOW\0xyz").
bool holdsNul(const char *text, std::size_t length);

// `length` bytes of `text` into out (capacity n), quoted, with control and
// non-ASCII bytes as \xNN, at most `limit` of them, "..." when there was
// more: a reply shown in an error text, whatever bytes it holds.
void quoteInto(char *out, std::size_t n, const char *text, std::size_t length, std::size_t limit);

}  // namespace zemro::scpi
