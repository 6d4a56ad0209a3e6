// SPDX-License-Identifier: MIT
// The patterns viFindRsrc takes ("?*", "TCPIP?*::INSTR", "?*::SOCKET"):
// VISA's own small regular-expression language, matched against a whole
// resource name without regard to case.
#pragma once

#include <memory>
#include <string>

#include "visa.h"

namespace zemro::visa {

class ResourceExpression {
public:
    // VI_SUCCESS, or VI_ERROR_INV_EXPR for a pattern that does not parse
    // (an open bracket or parenthesis, a trailing backslash, a repeat with
    // nothing before it) and for an attribute filter ("{...}"), which this
    // layer does not evaluate.
    static ViStatus compile(const char *pattern, ResourceExpression &out);

    bool matches(const std::string &resource) const;

    // VISA's pattern as the equivalent ECMAScript one (for the tests).
    const std::string &translated() const { return translated_; }

private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
    std::string translated_;
};

}  // namespace zemro::visa
