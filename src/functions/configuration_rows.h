// SPDX-License-Identifier: MIT
// The words the configuration rows are written in.
#pragma once

#include "session/frame.h"

namespace zemro::configuration {

using zemro::Attribute;
using zemro::checkedSettings;
using zemro::settings;
using zemro::step;
using zemro::unlockedSettings;

using Bool = ViBoolean;
using Int = ViInt32;
using Real = ViReal64;

// A manual value follows its auto flag only when the flag is off (0); a
// value behind a switch only when the switch is on (exactly 1).
constexpr Only kIfAutoOff = Only::IfPreviousIsZero;
constexpr Only kIfOn = Only::IfPreviousIsOne;

}  // namespace zemro::configuration
