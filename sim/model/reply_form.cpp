// SPDX-License-Identifier: MIT
#include "reply_form.h"

#include <charconv>

namespace zemro::sim {

// Numbers become reply text and are read back through charconv, which ignores the process locale,
// so the decimal point stays a point.
std::string formatNumber(double value)
{
    if (value == 0.0) return "0";  // no "-0"
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 12);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

std::string quoteString(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

bool parseNumber(std::string_view text, double &value)
{
    // from_chars takes no leading plus, so "+5" is passed on as "5".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // For "12 Hz" value already holds 12 when the end check returns false.
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace zemro::sim
