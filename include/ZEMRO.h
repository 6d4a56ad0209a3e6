/* ZEMRO: instrument driver for the ZOLVEK ZK9020 swept/FFT spectrum analyzer.
 *
 * A flat C interface: every function returns a ViStatus (0 success, negative
 * error, positive warning) and, apart from session creation, takes the
 * session handle first.  Link with -lzemro. */
#ifndef ZEMRO_H
#define ZEMRO_H

#include "vi_types.h"

#if defined(__GNUC__)
#define ZEMRO_EXPORT __attribute__((visibility("default")))
#else
#define ZEMRO_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ==== attribute identifiers ============================================== */
#define ZEMRO_ATTR_ID_QUERY_RESPONSE 1150001L /* ViString, read-only */

/* ==== value codes of enumerated attributes ==================================== */

/* ==== status codes ============================================================== */

/* ==== session lifecycle ========================================================= */

/* ==== inherent queries ========================================================== */


#ifdef __cplusplus
}
#endif

#endif /* ZEMRO_H */
