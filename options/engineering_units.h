// SPDX-License-Identifier: MIT
// Numbers as people type and read them on an analyzer: "1.5G", "100k", "2.4e9".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zemro::tool {

// A decimal number (C syntax, exponent allowed) optionally followed by one
// multiplier: T 1e12, G 1e9, M 1e6, k 1e3, m 1e-3, u 1e-6, n 1e-9.  Case
// matters ("m" is milli, "M" is mega).  No spaces, no unit, finite only.
std::optional<double> parseEngineering(std::string_view text);

// The same, telling a number beyond a double's range ("1e400", "1e300T")
// from text that is no number, and taking a unit word after the number when
// `unit` is given ("1GHz", "1.5 MHz", "2.4ghz" for "Hz"): the unit in any
// case, a space before it allowed, and with it the prefix letter in any case
// too ("mHz" is megahertz: no analyzer tunes in millihertz).  Without the
// unit word the suffix letters are as above, case and all.
struct EngineeringRead {
    std::optional<double> value;
    bool outOfRange = false;  // a number, but none a double holds
};
EngineeringRead readEngineering(std::string_view text, std::string_view unit = {});

// The same, for counts: the result must be a whole number in [minimum, maximum].
std::optional<long long> parseEngineeringCount(std::string_view text, long long minimum, long long maximum);

// 2.4e9, "Hz" -> "2.4 GHz"; 0.0015, "s" -> "1.5 ms".  `digits` significant
// digits at most, trailing zeros dropped.
std::string formatEngineering(double value, std::string_view unit, int digits = 4);

// A plain number with up to `digits` significant digits ("%.*g"), always in
// the C locale's notation.
std::string formatNumber(double value, int digits = 6);

}  // namespace zemro::tool
