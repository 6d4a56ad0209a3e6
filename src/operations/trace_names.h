// Trace names go into commands verbatim, so only SCPI mnemonics are let
// through: a name can never end the command or append another.
#pragma once

#include <cstdio>

#include "session/frame.h"

namespace zemro {

inline bool isTraceName(ViConstString name) {
    if (name == nullptr || *name == '\0') return false;
    for (const char *p = name; *p; ++p) {
        const char c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// Refuses anything else with 0xBFFA000F at the parameter's position, before anything is sent.
inline Frame &checkTraceName(Frame &f, ViConstString name, int position, const char *label) {
    char text[256];
    std::snprintf(text, sizeof text, "Invalid trace name for %s (letters, digits and underscores only)", label);
    return f.check(isTraceName(name), IVI_ERROR_INVALID_PARAMETER, position, text);
}

}  // namespace zemro
