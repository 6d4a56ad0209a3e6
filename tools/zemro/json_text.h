// SPDX-License-Identifier: MIT
// Pieces of JSON text for documents that scripts read.
#pragma once

#include <string>
#include <string_view>

namespace zemro::tool {

// A quoted JSON string of plain ASCII: control characters and bytes above
// 0x7F (read as Latin-1) escaped.
std::string jsonString(std::string_view text);

// A number that reads back as the same double ("%.17g" in the C locale's
// notation); null for NaN and the infinities, which JSON cannot carry.
std::string jsonNumber(double value);

}  // namespace zemro::tool
