// SPDX-License-Identifier: MIT
#include "json_text.h"

#include <cmath>
#include <cstdio>

#include "engineering_units.h"

namespace zemro::tool {

// Turns text and doubles into JSON tokens that callers join into a document; both functions are
// stateless, and an empty text gives a pair of quotes.
std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Bytes outside ASCII are taken as Latin-1, so that the document
            // stays valid whatever an instrument sends.
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string jsonNumber(double value)
{
    if (!std::isfinite(value)) return "null";
    return formatNumber(value, 17);
}

}  // namespace zemro::tool
