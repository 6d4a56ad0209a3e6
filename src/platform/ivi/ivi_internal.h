// SPDX-License-Identifier: MIT
// Engine services beyond the IVI-C operations: introspection for tests and
// a small per-session store for the driver's own numbers.  Not exported.
#pragma once

#include "ivi.h"

#ifdef __cplusplus
extern "C" {
#endif

// Attribute ids of the session, in the order they were added (inherent ones
// first, as the engine creates them).  *count receives the total even when it
// exceeds maxCount; at most maxCount ids are written.
ViStatus iviListAttributes(ViSession vi, ViInt32 maxCount, ViAttr ids[], ViInt32 *count);
// Invalidation pairs in the order they were added: pairs[2*i] is the written
// attribute, pairs[2*i+1] the invalidated one.  Same counting as above.
ViStatus iviListInvalidations(ViSession vi, ViInt32 maxPairs, ViAttr pairs[], ViInt32 *count);

// A few integers per session that belong to the driver (e.g. the current
// marker and limit-line numbers).  They start at 0, live and die with the
// session, and are not attributes.  slot is 0..kIviDriverSlots-1.
#define IVI_DRIVER_SLOTS 8
ViStatus iviSetDriverSlot(ViSession vi, ViInt32 slot, ViInt32 value);
ViStatus iviGetDriverSlot(ViSession vi, ViInt32 slot, ViInt32 *value);

// The session's I/O handle (VI_NULL for an unknown or closed session, or
// when it has none), read without waiting for the session lock: another
// thread may hold the lock for a long instrument call, and this is how that
// call's pending I/O is found in order to cancel it.
ViSession iviPeekIOSession(ViSession vi);

// Sets the value the session-handle counter issues next (taken modulo 2^31),
// so that tests can reach its wrap without 2^31 opens.
void iviSetHandleCounter(ViUInt32 next);

// The option string's Backend= (0 auto or not given, 1 own, 2 the system's
// VISA library), the choice of I/O implementation for the session's open.
ViStatus iviGetIoBackend(ViSession vi, ViUInt16 *value);

// The driver-setup text given in the option string ("" when absent).
ViStatus iviGetDriverSetup(ViSession vi, ViInt32 bufSize, ViChar value[]);

// The engine's own text for a status code, or VI_NULL when it has none.
const char *iviEngineStatusText(ViStatus code);

// Appends a warning to the session's interchange-check queue (what
// Ivi_GetNextInterchangeCheckString hands out), when interchange checking is on.
ViStatus iviAddInterchangeWarning(ViSession vi, ViConstString warning);

// The caller's own set (IVI_VAL_DIRECT_USER_CALL) of a value the cache
// already holds, made only when it can be made without waiting, without the
// instrument and without a record: VI_SUCCESS when the session's lock was free
// (or the calling thread's), the attribute takes the value without coercion,
// the cache holds it and no status check is due after it.  Otherwise 1, with
// nothing changed and nothing recorded: the full set then does what is due
// (and reports what it refuses).  Not repeated attributes only.  For callers
// that hold a lock of their own across the call, which must not wait on I/O.
ViStatus iviSetCachedViInt32(ViSession vi, ViAttr attributeId, ViInt32 value);
ViStatus iviSetCachedViReal64(ViSession vi, ViAttr attributeId, ViReal64 value);
ViStatus iviSetCachedViBoolean(ViSession vi, ViAttr attributeId, ViBoolean value);
// The get on the same terms: VI_SUCCESS with *value the cached value where
// the caller's get would take it from the cache; otherwise 1, *value untouched.
ViStatus iviGetCachedViInt32(ViSession vi, ViAttr attributeId, ViInt32 *value);
ViStatus iviGetCachedViReal64(ViSession vi, ViAttr attributeId, ViReal64 *value);
ViStatus iviGetCachedViBoolean(ViSession vi, ViAttr attributeId, ViBoolean *value);

#ifdef __cplusplus
}
#endif
