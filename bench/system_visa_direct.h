// SPDX-License-Identifier: MIT
// The direct C client of system_visa_direct.c.
#pragma once

#include <stddef.h>

#include "visa.h"

#ifdef __cplusplus
extern "C" {
#endif

struct direct_visa;
// The library by file name, the resource through it; NULL on failure.
struct direct_visa *direct_visa_open(const char *library, const char *resource);
// ":TRAC? TRACE1" into `out` (room for `points`): the points read, or -1.
long direct_visa_fetch(struct direct_visa *d, double *out, size_t points);
void direct_visa_close(struct direct_visa *d);

#ifdef __cplusplus
}
#endif
