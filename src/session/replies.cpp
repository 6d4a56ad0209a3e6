// SPDX-License-Identifier: MIT
#include "session/replies.h"

#include <cstdio>
#include <cstring>

#include "platform/ivi/ivi.h"
#include "platform/scpi/visa_source.h"
#include "platform/scpi/whole_reply.h"
#include "platform/visa/visa_extensions.h"

namespace zemro {

// The length overload does the work and the shorter one forwards to it. A failed read still fills
// `length` and `truncated` from the reply object, so callers must test the status first.
ViStatus readWholeReply(ViSession io, char (&buf)[kReplyMax + 1], bool &truncated, ViUInt32 &length)
{
    scpi::VisaSource source(io);
    scpi::TextReply reply;
    const ViStatus s = scpi::readTextReply(source, scpi::Deadline{}, buf, sizeof buf, reply);
    length = static_cast<ViUInt32>(reply.length);
    truncated = reply.truncated;
    return s;
}

ViStatus readWholeReply(ViSession io, char (&buf)[kReplyMax + 1], bool &truncated)
{
    ViUInt32 length = 0;
    return readWholeReply(io, buf, truncated, length);
}

ViStatus checkScannedReply(ViSession vi, ViSession io, const char *query)
{
    zemro::visa::ScanResult r{};
    // When the I/O session reports no scan there is nothing to judge, and the reply passes.
    if (zemro::visa::lastScan(io, &r) < 0) return 0;
    // With no byte left over, rest[0] is not read. After "%d", "5 dB" passes because a space
    // follows the value, and "5x" fails.
    const bool delimited = r.restKept == 0 || scpi::isWhiteSpace(static_cast<char>(r.rest[0]));
    if (r.matched && delimited) return 0;
    return unexpectedReply(vi, query, reinterpret_cast<const char *>(r.rest),
                           r.matched ? "a value alone (this follows it)" : "what the query reads (this is left of it)",
                           r.restKept);
}

ViStatus checkToken(ViSession vi, const char *query, const char *token, ViInt32 length)
{
    // The length test comes first, since the cast would turn a negative count into a huge one.
    if (length <= 0 || !holdsNul(token, static_cast<std::size_t>(length))) return 0;
    return unexpectedReply(vi, query, token, "a keyword", static_cast<std::size_t>(length));
}

ViStatus unexpectedReply(ViSession vi, const char *query, const char *reply, const char *expected,
                         std::size_t length)
{
    char q[96];
    // Trailing line ends are cut, so "*ESR?\n" is quoted as "*ESR?".
    std::size_t n = std::strlen(query);
    while (n > 0 && (query[n - 1] == '\n' || query[n - 1] == '\r')) --n;
    std::snprintf(q, sizeof q, "%.*s", static_cast<int>(n < 80 ? n : 80), query);
    char quoted[200];
    // The default length of -1 means a C string, while an explicit length lets bytes behind a NUL
    // be quoted.
    quoteInto(quoted, sizeof quoted, reply, length == static_cast<std::size_t>(-1) ? std::strlen(reply) : length, 40);
    char text[320];
    std::snprintf(text, sizeof text, "The reply to \"%s\" is not %s: %s", q, expected, quoted);
    Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_UNEXPECTED_RESPONSE, 0, text);
    return IVI_ERROR_UNEXPECTED_RESPONSE;
}

}  // namespace zemro
