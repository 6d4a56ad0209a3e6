// SPDX-License-Identifier: MIT
// Sweeps that say when they end, and the instrument's service requests, for
// callers that would rather be told than block in "*wai" or poll.  The waits
// hold no session lock while nothing has come, so that other calls and a
// close from another thread go on; what they read or change of the session
// afterwards they do under the lock like any call.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "ZEMRO.h"
#include "platform/visa/visa.h"
#include "session/frame.h"
#include "session/internal.h"
#include "session/replies.h"
#include "session/service_request_state.h"

using zemro::Frame;
using zemro::ServiceRequestState;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr ViUInt16 kEventSummary = 0x20;    // ESB: the event status register, as *ESE masks it
constexpr ViUInt16 kRequestService = 0x40;  // RQS

// The state of the frame's session; a raw socket has no channel for requests.
ServiceRequestState stateOf(Frame &f)
{
    if (f.ok() && f.io() == VI_NULL) f.fail(VI_ERROR_INV_OBJECT, 0, "There is no instrument to tell while simulating");
    ServiceRequestState state = zemro::serviceRequestState(f.vi(), f.io());
    if (f.ok() && !state.queueOn && !state.handlerOn && !state.polled) {
        ViChar kind[256] = "";
        if (viGetAttribute(f.io(), VI_ATTR_RSRC_CLASS, kind) >= 0) state.polled = std::strcmp(kind, "SOCKET") == 0;
    }
    return state;
}

// Requests are queued for the waits from the first call that needs them on.
void takeRequests(Frame &f, ServiceRequestState &state)
{
    if (!f.ok() || state.polled || state.queueOn) return;
    f.instrument([](ViSession io) { return viEnableEvent(io, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL); });
    if (f.ok()) state.queueOn = true;
}

// Lets the request fall so that the next can come: a serial poll, then the
// event status register read (and so cleared).  With status checks on this
// read is the status check, errors reported; without, it is only read.
ViStatus acknowledge(ViSession vi, ViSession io)
{
    ViUInt16 stb = 0;
    ViStatus s = viReadSTB(io, &stb);
    if (s < 0) return s;
    if (Ivi_QueryInstrStatus(vi)) {
        s = zemroCheckStatusCallback(vi, io);
        if (s < 0) return s;
        return Ivi_SetNeedToCheckStatus(vi, VI_FALSE);
    }
    s = viPrintf(io, "*ESR?\n");
    char reply[zemro::kReplyMax + 1] = "";
    bool truncated = false;
    if (s >= 0) s = zemro::readWholeReply(io, reply, truncated);
    return s < 0 ? s : 0;
}

// The end of a wait: the deadline of `timeoutMs` (negative: none).
struct WaitLimit {
    explicit WaitLimit(ViInt32 timeoutMs)
        : endless(timeoutMs < 0), until(Clock::now() + std::chrono::milliseconds(std::max<ViInt32>(timeoutMs, 0)))
    {
    }
    bool passed() const { return !endless && Clock::now() >= until; }
    // What is left, for the I/O layer's wait, in ms.
    ViUInt32 left() const
    {
        if (endless) return VI_TMO_INFINITE;
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        return ms > 0 ? static_cast<ViUInt32>(ms) : 0;
    }
    void pause() const
    {
        auto nap = std::chrono::duration_cast<Clock::duration>(kPollInterval);
        if (!endless) nap = std::min(nap, std::max(until - Clock::now(), Clock::duration::zero()));
        std::this_thread::sleep_for(nap);
    }
    bool endless;
    Clock::time_point until;
};

// One look at the instrument, under the session lock: its status byte
// (a serial poll, "*STB?" over a raw socket) into `stb`.
ViStatus pollStatusByte(ViSession vi, ViUInt16 &stb, ServiceRequestState &state)
{
    Frame f(vi);
    f.unguarded(true);
    if (f.ok()) state = zemro::serviceRequestState(vi, f.io());
    f.instrument([&](ViSession io) { return viReadSTB(io, &stb); });
    return f.result();
}

ViStatus _VI_FUNCH callHandler(ViSession io, ViEventType, ViEvent, ViAddr userHandle)
{
    const auto vi = static_cast<ViSession>(reinterpret_cast<std::uintptr_t>(userHandle));
    ZEMRO_ServiceRequestHandler handler = nullptr;
    ViAddr userData = nullptr;
    if (zemro::serviceRequestHandler(vi, io, handler, userData)) handler(vi, userData);
    return VI_SUCCESS;
}

}  // namespace

extern "C" {

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_StartSweep(ViSession vi)
{
    Frame f(vi);
    f.unguarded(true);
    ServiceRequestState state = stateOf(f);
    takeRequests(f, state);
    f.print("*ESE 1;*SRE 32\n");
    // A completion of an earlier "*OPC" must not pass for this sweep's end.
    f.inner([&] { return acknowledge(vi, f.io()); });
    if (f.ok() && state.queueOn)
        f.instrument([](ViSession io) { return viDiscardEvents(io, VI_EVENT_SERVICE_REQ, VI_QUEUE); });
    if (!f.ok()) return f.result();
    state.armed = true;
    state.operationComplete = false;
    state.complete = false;
    zemro::storeServiceRequestState(vi, state);
    f.print(":INIT:IMM;*OPC\n");
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_WaitForSweep(ViSession vi, ViInt32 timeoutMs, ViBoolean *complete)
{
    ViSession io = VI_NULL;
    ServiceRequestState state;
    {
        Frame f(vi);
        f.pointer(complete, 3, "Complete");
        f.unguarded(true);
        state = stateOf(f);
        if (f.ok() && !state.armed)
            f.fail(ZEMRO_ERROR_NO_SWEEP_STARTED, 0, "ZEMRO_WaitForSweep needs a sweep started with ZEMRO_StartSweep");
        if (!f.ok()) return f.result();
        *complete = state.complete ? VI_TRUE : VI_FALSE;
        if (state.complete) return 0;
        io = f.io();
    }

    const WaitLimit limit(timeoutMs);
    for (;;) {
        // The end shows in the status byte's event summary; a status check
        // of another call may have cleared it first, and said so.
        ViUInt16 stb = 0;
        if (state.polled) {
            ViStatus s = pollStatusByte(vi, stb, state);
            if (s < 0) return s;
        } else if (!state.operationComplete) {
            ViEventType type = 0;
            ViEvent context = VI_NULL;
            ViStatus s = viWaitOnEvent(io, VI_EVENT_SERVICE_REQ, limit.left(), &type, &context);
            if (s == VI_ERROR_TMO) return 0;
            if (s < 0) return s;  // the session closed meanwhile: nothing of it may be touched
            viClose(context);
            s = pollStatusByte(vi, stb, state);
            if (s < 0) return s;
        }
        if ((stb & kEventSummary) != 0 || state.operationComplete) break;
        if (limit.passed()) return 0;
        if (state.polled) limit.pause();
        else state = zemro::serviceRequestState(vi, io);
    }

    Frame f(vi);
    f.unguarded(true);
    f.inner([&] { return acknowledge(vi, f.io()); });
    if (!f.ok()) return f.result();
    state = zemro::serviceRequestState(vi, f.io());
    state.complete = true;
    zemro::storeServiceRequestState(vi, state);
    *complete = VI_TRUE;
    return 0;
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_WaitForServiceRequest(ViSession vi, ViInt32 timeoutMs, ViInt16 *statusByte)
{
    ViSession io = VI_NULL;
    ServiceRequestState state;
    {
        Frame f(vi);
        f.pointer(statusByte, 3, "Status Byte");
        f.unguarded(true);
        state = stateOf(f);
        takeRequests(f, state);
        if (!f.ok()) return f.result();
        zemro::storeServiceRequestState(vi, state);
        *statusByte = 0;
        io = f.io();
    }

    const WaitLimit limit(timeoutMs);
    for (;;) {
        if (!state.polled) {
            ViEventType type = 0;
            ViEvent context = VI_NULL;
            ViStatus s = viWaitOnEvent(io, VI_EVENT_SERVICE_REQ, limit.left(), &type, &context);
            if (s < 0 && s != VI_ERROR_TMO) return s;  // closed meanwhile
            if (s == VI_ERROR_TMO) break;
            viClose(context);
        }
        ViUInt16 stb = 0;
        ViStatus s = pollStatusByte(vi, stb, state);
        if (s < 0) return s;
        if (!state.polled || (stb & kRequestService) != 0) {
            *statusByte = static_cast<ViInt16>(stb);
            return 0;
        }
        if (limit.passed()) break;
        limit.pause();
    }
    Frame f(vi);
    return f.fail(VI_ERROR_TMO, 0, "No service request came within the time-out").result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_InstallServiceRequestHandler(ViSession vi, ZEMRO_ServiceRequestHandler handler,
                                                                  ViAddr userData)
{
    Frame f(vi);
    f.unguarded();
    ServiceRequestState state = stateOf(f);
    if (f.ok() && state.polled)
        f.fail(VI_ERROR_NSUP_OPER, 0, "A raw socket cannot tell of service requests; wait with ZEMRO_WaitForServiceRequest");
    if (!f.ok()) return f.result();
    const auto key = reinterpret_cast<ViAddr>(static_cast<std::uintptr_t>(vi));
    // Requests are queued for the waits from here on too, as from their own first call.
    if (handler != nullptr) takeRequests(f, state);
    if (handler != nullptr && !state.handlerOn) {
        f.instrument([&](ViSession io) { return viInstallHandler(io, VI_EVENT_SERVICE_REQ, callHandler, key); });
        f.instrument([](ViSession io) { return viEnableEvent(io, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL); });
        if (!f.ok()) return f.result();
        state.handlerOn = true;
    } else if (handler == nullptr && state.handlerOn) {
        f.instrument([](ViSession io) { return viDisableEvent(io, VI_EVENT_SERVICE_REQ, VI_HNDLR); });
        f.instrument([&](ViSession io) { return viUninstallHandler(io, VI_EVENT_SERVICE_REQ, callHandler, key); });
        state.handlerOn = false;
    }
    state.handler = handler;
    state.userData = handler != nullptr ? userData : nullptr;
    zemro::storeServiceRequestState(vi, state);
    return f.result();
}

}  // extern "C"
