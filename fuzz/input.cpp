// SPDX-License-Identifier: MIT
#include "input.h"

#include <cstdio>
#include <cstdlib>

namespace zemro::fuzz {

void fail(const char *what)
{
    // Goes to stderr, which is not fully buffered, because abort need not flush streams.
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace zemro::fuzz
