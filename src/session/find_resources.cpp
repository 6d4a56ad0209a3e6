// SPDX-License-Identifier: MIT
// ZEMRO_FindResources: the I/O layer's find, for callers of the shared
// library (the zemro command, the Python package), as lines of text.
#include <chrono>
#include <cstring>
#include <string>

#include "ZEMRO.h"
#include "platform/ivi/ivi.h"
#include "platform/visa/find.h"

namespace {

// A field of a record: what an instrument or a network name holds is
// outside input, so a tab, a line feed or any other control byte in it
// becomes a space rather than a field or a record of its own.
void appendField(std::string &line, const std::string &text)
{
    for (const char c : text) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
}

std::string recordLine(const zemro::visa::FoundResource &r)
{
    std::string line;
    for (const std::string *field : {&r.resource, &r.transport, &r.address, &r.hostName, &r.via}) {
        appendField(line, *field);
        line += '\t';
    }
    appendField(line, r.identification);
    return line + '\n';
}

constexpr ViInt32 kKnownFlags = ZEMRO_VAL_FIND_IDENTIFY | ZEMRO_VAL_FIND_LOOPBACK | ZEMRO_VAL_FIND_LOOPBACK_ONLY;
constexpr ViInt32 kLongestFindMs = 600000;

}  // namespace

extern "C" {

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_FindResources(ViConstString expression, ViInt32 timeoutMs, ViInt32 flags,
                                                   ViInt32 bufferSize, ViChar records[])
{
    if (timeoutMs < 0 || timeoutMs > kLongestFindMs || (flags & ~kKnownFlags) != 0 || bufferSize < 0 ||
        (bufferSize > 0 && records == nullptr))
        return IVI_ERROR_INVALID_PARAMETER;
    try {
        zemro::visa::FindOptions options;
        options.timeout = std::chrono::milliseconds(timeoutMs);
        options.identify = (flags & ZEMRO_VAL_FIND_IDENTIFY) != 0;
        if (flags & ZEMRO_VAL_FIND_LOOPBACK) options.networks = zemro::visa::FindNetworks::WithLoopback;
        if (flags & ZEMRO_VAL_FIND_LOOPBACK_ONLY) options.networks = zemro::visa::FindNetworks::LoopbackOnly;
        zemro::visa::FindOutcome outcome;
        const ViStatus status = zemro::visa::findResources(expression ? expression : "?*", options, outcome);
        if (status < VI_SUCCESS) return status;
        std::string text;
        std::size_t fits = 0;  // the length of the whole lines that fit
        auto add = [&](const std::string &line) {
            text += line;
            if (text.size() < static_cast<std::size_t>(bufferSize)) fits = text.size();
        };
        for (const std::string &note : outcome.notes) {
            std::string line = "#\t";
            appendField(line, note);
            add(line + '\n');
        }
        for (const auto &r : outcome.resources) add(recordLine(r));
        if (bufferSize > 0) {
            std::memcpy(records, text.data(), fits);
            records[fits] = '\0';
        }
        return text.size() < static_cast<std::size_t>(bufferSize) ? VI_SUCCESS : static_cast<ViStatus>(text.size() + 1);
    } catch (...) {
        return VI_ERROR_ALLOC;
    }
}

}  // extern "C"
