// SPDX-License-Identifier: MIT
// What a driver session knows of its service requests between calls: whether
// a sweep was started to request service at its end, whether its end was
// seen, and the caller's handler.  Kept beside the engine's session rather
// than in it, since the waiting functions read it without the session lock
// and the I/O layer's handler thread reads it with no session at all.
#pragma once

#include "ZEMRO.h"

namespace zemro {

struct ServiceRequestState {
    ViSession io = VI_NULL;          // the I/O session the rest belongs to
    bool polled = false;             // no channel to be told on: "*STB?" is asked instead
    bool queueOn = false;            // the I/O session queues requests for the waits
    bool handlerOn = false;          // the I/O session calls the handler trampoline
    bool armed = false;              // ZEMRO_StartSweep came
    bool operationComplete = false;  // its "*OPC" was seen in the event status register
    bool complete = false;           // the end was acknowledged
    ZEMRO_ServiceRequestHandler handler = nullptr;
    ViAddr userData = nullptr;
};

// A copy of the state of `vi` (a fresh one, for `io`, when none or another
// I/O session's is kept).
ServiceRequestState serviceRequestState(ViSession vi, ViSession io);
void storeServiceRequestState(ViSession vi, const ServiceRequestState &state);

// The status check read the event status register: an operation-complete
// bit in it is the end of a started sweep, which the waits must not miss
// because the check cleared the register before they looked.
void noteEventStatus(ViSession vi, ViInt32 esr);

// The session closes: nothing of it is kept, and its handler is not called again.
void forgetServiceRequests(ViSession vi);

// The caller's handler of `vi` and its data, if any, for the handler thread.
bool serviceRequestHandler(ViSession vi, ViSession io, ZEMRO_ServiceRequestHandler &handler, ViAddr &userData);

}  // namespace zemro
