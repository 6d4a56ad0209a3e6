// SPDX-License-Identifier: MIT
// The forms values take in the instrument: a setting is stored as the query
// would answer it, so that storing and replying never disagree.
#pragma once

#include <string>
#include <string_view>

namespace zemro::sim {

// Numbers in the one reply form the instrument uses: "%.12g" in the C locale.
std::string formatNumber(double value);

// A string as the instrument replies it: double quotes, inner quotes doubled.
std::string quoteString(std::string_view text);

// A number in reply form (a leading '+' allowed), as a whole: false when any
// of `text` is not the number.
bool parseNumber(std::string_view text, double &value);

}  // namespace zemro::sim
