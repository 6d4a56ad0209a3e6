// SPDX-License-Identifier: MIT
// The value types an attribute can have.  The engine stores values by it,
// and a driver's attribute rows say with it which Ivi_AddAttribute* serves
// them, so both name the types the same way.
#pragma once

#include <cstdint>

namespace zemro::ivi {

enum class AttrType : std::uint8_t { Int32,
                                     Int64,
                                     Real64,
                                     String,
                                     Boolean,
                                     Session,
                                     Addr };

}  // namespace zemro::ivi
