// SPDX-License-Identifier: MIT
#include "engineering_units.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zemro::tool {

namespace {

struct Multiplier {
    char suffix;
    double factor;
};

// Largest first: formatting walks the list for the first factor that fits.
constexpr Multiplier kMultipliers[] = {
    {'T', 1e12},
    {'G', 1e9},
    {'M', 1e6},
    {'k', 1e3},
    {'\0', 1.0},
    {'m', 1e-3},
    {'u', 1e-6},
    {'n', 1e-9},
};

}  // namespace

std::optional<double> parseEngineering(std::string_view text)
{
    // from_chars takes no leading '+', people do.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const char *end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (error != std::errc{} || !std::isfinite(value)) return std::nullopt;
    // "inf" and "nan" parse as numbers above; a letter-only start never is one.
    if (text.front() != '-' && text.front() != '.' && (text.front() < '0' || text.front() > '9')) return std::nullopt;
    if (next == end) return value;
    if (next + 1 != end) return std::nullopt;
    for (const Multiplier &m : kMultipliers) {
        if (m.suffix != '\0' && m.suffix == *next) {
            const double scaled = value * m.factor;
            if (!std::isfinite(scaled)) return std::nullopt;
            return scaled;
        }
    }
    return std::nullopt;
}

std::optional<long long> parseEngineeringCount(std::string_view text, long long minimum, long long maximum)
{
    const std::optional<double> value = parseEngineering(text);
    if (!value || *value != std::floor(*value)) return std::nullopt;
    if (*value < static_cast<double>(minimum) || *value > static_cast<double>(maximum)) return std::nullopt;
    return static_cast<long long>(*value);
}

std::string formatNumber(double value, int digits)
{
    if (value == 0.0) value = 0.0;  // no "-0"
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
}

std::string formatEngineering(double value, std::string_view unit, int digits)
{
    const double magnitude = std::fabs(value);
    Multiplier chosen{'\0', 1.0};
    if (magnitude != 0.0 && std::isfinite(magnitude)) {
        chosen = kMultipliers[std::size(kMultipliers) - 1];
        for (const Multiplier &m : kMultipliers) {
            // Round first, so that 999.99995e6 shows as "1 G", not "1000 M".
            const double shown = std::stod(formatNumber(magnitude / m.factor, digits));
            if (shown >= 1.0) {
                chosen = m;
                break;
            }
        }
    }
    std::string text = formatNumber(value / chosen.factor, digits);
    text += ' ';
    if (chosen.suffix != '\0') text += chosen.suffix;
    text += unit;
    if (text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace zemro::tool
