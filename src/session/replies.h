// SPDX-License-Identifier: MIT
// Replies from the instrument are checked before they become values: a
// status of 0 must mean that the value is the instrument's answer, so a reply
// that is not what was asked for fails instead of leaving a guess behind.
// What a reply says is the SCPI layer's to tell (platform/scpi); what is
// here records a reply that is no answer on the session, naming the query.
#pragma once

#include <cstddef>

#include "platform/scpi/reply_text.h"
#include "platform/visa/visa.h"

namespace zemro {

constexpr ViUInt32 kReplyMax = 511;  // text replies go into 512-byte buffers

// The SCPI conventions of a reply's text (numbers, error-queue entries,
// NUL bytes, quoting) are the SCPI layer's (scpi::parseReal, scpi::parseInt32).
using scpi::holdsNul;
using scpi::parseCodeAndMessage;
using scpi::quoteInto;

// Reads one whole reply on the I/O session (scpi::readTextReply): at most
// 511 bytes are kept, zero-terminated, its rest dropped through the end of
// its response message.  `length` is the number of bytes kept; `truncated`
// tells that the text holds less than the reply.
ViStatus readWholeReply(ViSession io, char (&buf)[kReplyMax + 1], bool &truncated, ViUInt32 &length);
ViStatus readWholeReply(ViSession io, char (&buf)[kReplyMax + 1], bool &truncated);

// After a formatted read of a reply (viQueryf, viScanf): the reply must have
// held what the format reads, each value ending where white space or the
// reply's end begins ("5\0xyz", "abc" for "%d" and an empty reply are none).
// Otherwise records and returns IVI_ERROR_UNEXPECTED_RESPONSE naming the
// query and quoting what followed; 0 when the reply was good.
ViStatus checkScannedReply(ViSession vi, ViSession io, const char *query);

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
