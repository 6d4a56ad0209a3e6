/* SPDX-License-Identifier: MIT */
/* Installed as include/ZEMRO.h for code that writes #include "ZEMRO.h": the
 * header and its vi_types.h live in include/zemro/, where no other package's
 * vi_types.h can be taken for ours or ours for theirs. */
#include <zemro/ZEMRO.h>
