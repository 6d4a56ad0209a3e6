// SPDX-License-Identifier: MIT
// The I/O trace: one line per open, close, write, read and clear, switched on
// by the environment variable ZEMRO_IO_TRACE (a file name, or "-" for
// standard error).  The variable is read once; when it is unset every call
// below costs one predictable branch.  With ZEMRO_IO_TRACE_FULL=1 as well,
// read and write lines carry every byte instead of a long payload's head and
// tail, so that the trace can be replayed (zemro-sim --replay).
#pragma once

#include <cstddef>

#include "visa.h"

namespace zemro::visa::trace {

bool enabledSlow();

inline bool enabled()
{
    static const bool on = enabledSlow();
    return on;
}

// dir: '>' to the instrument, '<' from it, '-' no data.
void record(ViSession session, const char *op, char dir, const void *data, std::size_t count,
            ViStatus status, const char *note = nullptr);

// The escaping used in the trace, exposed for tests: printable ASCII as is,
// \n \r \t \\ \" and \xNN otherwise; more than `limit` bytes are abbreviated
// to their head and tail with the number of bytes left out.
void escapeBytes(const void *data, std::size_t count, std::size_t limit, char *out, std::size_t outSize);

}  // namespace zemro::visa::trace
