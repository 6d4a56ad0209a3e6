// SPDX-License-Identifier: MIT
#include "engineering_units.h"

#include <charconv>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <string>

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

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// A number and at most one multiplier letter; `anyCase` reads the letters
// of kilo and up in either case (the unit word's form).
EngineeringRead readNumber(std::string_view text, bool anyCase)
{
    EngineeringRead read;
    // from_chars takes no leading '+', people do.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return read;
    }
    if (text.empty()) return read;
    // "inf" and "nan" parse as numbers below; a letter-only start never is one.
    if (text.front() != '-' && text.front() != '.' && (text.front() < '0' || text.front() > '9')) return read;
    double value = 0.0;
    const char *end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (error != std::errc{} && error != std::errc::result_out_of_range) return read;
    double factor = 1.0;
    if (next != end) {
        if (next + 1 != end) return read;
        const char letter = *next;
        factor = 0.0;
        for (const Multiplier &m : kMultipliers) {
            if (m.suffix == '\0') continue;
            if (!anyCase ? m.suffix == letter
                         : m.factor > 1.0 && std::toupper(static_cast<unsigned char>(m.suffix)) ==
                                                 std::toupper(static_cast<unsigned char>(letter)))
                factor = m.factor;
        }
        if (factor == 0.0) return read;
    }
    // A number too large (or too small) for a double is one all the same.
    if (error == std::errc::result_out_of_range || !std::isfinite(value * factor)) {
        read.outOfRange = true;
        return read;
    }
    read.value = value * factor;
    return read;
}

}  // namespace

EngineeringRead readEngineering(std::string_view text, std::string_view unit)
{
    if (!unit.empty() && text.size() > unit.size() && equalsIgnoringCase(text.substr(text.size() - unit.size()), unit)) {
        text.remove_suffix(unit.size());
        // One space may stand before the unit word with its prefix: "1.5 MHz", "10 Hz".
        std::string number(text);
        if (!number.empty() && number.back() == ' ') {
            number.pop_back();
        } else if (number.size() >= 2 && number[number.size() - 2] == ' ' &&
                   std::isalpha(static_cast<unsigned char>(number.back()))) {
            number.erase(number.size() - 2, 1);
        }
        if (number.find(' ') != std::string::npos) return {};
        return readNumber(number, true);
    }
    return readNumber(text, false);
}

std::optional<double> parseEngineering(std::string_view text)
{
    return readNumber(text, false).value;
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
