// SPDX-License-Identifier: MIT
// Trace names go into commands verbatim, so only the analyzer's own six are
// let through: a name can never end the command or append another, and a
// trace the instrument does not have is refused here instead of leaving the
// instrument silent while the driver waits for an answer.
#pragma once

#include <cstdio>

#include "attributes/instance_names.h"
#include "session/frame.h"

namespace zemro {

inline bool isTraceName(ViConstString name) { return traceOfName(name) != 0; }

// Refuses anything else with 0xBFFA000F at the parameter's position, before anything is sent.
inline Frame &checkTraceName(Frame &f, ViConstString name, int position, const char *label)
{
    char text[256];
    std::snprintf(text, sizeof text, "Invalid trace name for %s (TRACE1 to TRACE6)", label);
    return f.check(isTraceName(name), IVI_ERROR_INVALID_PARAMETER, position, text);
}

}  // namespace zemro
