// SPDX-License-Identifier: MIT
// Sweep control, trace transfer and trace arithmetic.  The trace comes back as
// an IEEE 488.2 definite-length block of little-endian doubles, which the
// SCPI layer streams straight into the caller's array.
#include <chrono>
#include <cstdio>

#include "ZEMRO.h"
#include "functions/internal.h"
#include "functions/trace_names.h"
#include "platform/scpi/block.h"
#include "platform/scpi/visa_source.h"
#include "session/frame.h"
#include "platform/visa/visa_extensions.h"

using zemro::checkTraceName;
using zemro::Frame;

namespace {

// The guarded instrument-command pattern shared by sweep control and trace arithmetic.
template <class Send>
ViStatus instrumentCommand(Frame &f, bool statusCheck, Send send)
{
    if (f.guard()) f.instrument(send);
    if (statusCheck) f.checkStatus();
    return f.result();
}

using Clock = std::chrono::steady_clock;

// What bounds the reading of one trace reply.
struct FetchLimits {
    bool acrossTimeouts = false;  // ReadYTrace: the search for "#" waits out a sweep longer than one time-out
    ViInt32 maxTimeMs = 0;        // > 0: the whole call ends by start + MaxTime, with "Max Time Exceeded"
    Clock::time_point start = Clock::now();
};

ViStatus fetchTrace(ViSession vi, ViConstString traceName, ViInt32 arrayLength, ViInt32 *actualPoints,
                    ViReal64 amplitude[], const FetchLimits &limits)
{
    Frame f(vi);
    f.pointer(amplitude, 5, "amplitude").pointer(actualPoints, 4, "Actual Points");
    checkTraceName(f, traceName, 2, "Trace Name");
    // Guarded, but the only guarded work that does not ask for a status check;
    // while simulating neither output is touched.
    if (!f.guard(false)) return f.result();
    f.instrument([](ViSession io) { return viPrintf(io, "FORM:TRAC REAL,64\n"); });
    f.instrument([&](ViSession io) { return viPrintf(io, ":TRAC? %s\n", traceName); });
    if (!f.ok()) return f.result();

    zemro::scpi::VisaSource source(f.io());
    zemro::scpi::Deadline deadline;
    if (limits.maxTimeMs > 0)
        deadline.bound(limits.start + std::chrono::milliseconds(limits.maxTimeMs), ZEMRO_ERROR_MAX_TIME_EXCEEDED);
    const unsigned long long capacity = arrayLength > 0 ? static_cast<unsigned long long>(arrayLength) : 0;
    const zemro::scpi::Block block =
        zemro::scpi::readBlock(source, deadline,
                               limits.acrossTimeouts ? zemro::scpi::BlockStart::WhenReady
                                                     : zemro::scpi::BlockStart::WithinTimeout,
                               amplitude, capacity, sizeof(ViReal64));
    if (block.status < 0) return f.fail(block.status, 0, nullptr).result();  // as an instrument step records it
    if (block.fault != zemro::scpi::BlockFault::None) {
        char text[128];
        zemro::scpi::describeBlockFault(block, "Trace", text, sizeof text);
        return f.fail(IVI_ERROR_UNEXPECTED_RESPONSE, 0, text).result();
    }

    *actualPoints = static_cast<ViInt32>(block.stored);
    if (block.values > capacity) {
        char text[160];
        std::snprintf(text, sizeof text, "The trace holds %llu points; Amplitude holds %lld (ArrayLength)", block.values,
                      static_cast<long long>(arrayLength));
        f.fail(IVI_ERROR_INVALID_PARAMETER, Ivi_ParamPositionError(4), text);
    }
    return f.result();
}

// Destination = Trace1 (+ or -) Trace2, computed by the instrument.
ViStatus traceMath(ViSession vi, ViConstString destination, ViConstString trace1, ViConstString trace2,
                   const char *operation)
{
    Frame f(vi);
    checkTraceName(f, destination, 2, "Destination Trace");
    checkTraceName(f, trace1, 3, "Trace 1");
    checkTraceName(f, trace2, 4, "Trace 2");
    return instrumentCommand(f, true, [&](ViSession io) {
        return viPrintf(io, ":CALC:MATH %s,%s,%s,%s\n", destination, operation, trace1, trace2);
    });
}

}  // namespace

extern "C" {

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Initiate(ViSession vi)
{
    Frame f(vi);
    return instrumentCommand(f, false, [](ViSession io) { return viPrintf(io, ":INIT:IMM\n"); });
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Abort(ViSession vi)
{
    Frame f(vi);
    return instrumentCommand(f, false, [](ViSession io) {
        ViStatus s = viPrintf(io, ":ABORt\n");
        if (s < 0) return s;
        // The clear must not overtake the abort (on HiSLIP it travels on the
        // other channel, and the instrument may drop what it has not run).
        // An instrument that cannot say it took the command is cleared all
        // the same: unsticking it is what the clear is for.
        s = zemro::visa::settle(io);
        if (s == VI_ERROR_CONN_LOST || s == VI_ERROR_ABORT) return s;
        return viClear(io);
    });
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_FetchYTrace(ViSession vi, ViConstString TraceName, ViInt32 ArrayLength,
                                                 ViInt32 *ActualPoints, ViReal64 Amplitude[])
{
    return fetchTrace(vi, TraceName, ArrayLength, ActualPoints, Amplitude, FetchLimits{});
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ReadYTrace(ViSession vi, ViConstString traceName, ViInt32 MaxTime,
                                                ViInt32 ArrayLength, ViInt32 *ActualPoints, ViReal64 Amplitude[])
{
    const FetchLimits limits{true, MaxTime, Clock::now()};  // MaxTime > 0 bounds the whole call
    Frame f(vi);
    checkTraceName(f, traceName, 2, "Trace Name");  // before anything is sent
    f.inner([&] { return ZEMRO_Initiate(vi); });
    // Unguarded: a simulating session hands the I/O layer its null handle.
    f.unguarded().inner([&] { return viPrintf(f.io(), "*wai\n"); });
    f.inner([&] { return fetchTrace(vi, traceName, ArrayLength, ActualPoints, Amplitude, limits); });
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AddTraces(ViSession vi, ViConstString DestinationTrace, ViConstString Trace1,
                                               ViConstString Trace2)
{
    return traceMath(vi, DestinationTrace, Trace1, Trace2, "PSUM");
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SubtractTraces(ViSession vi, ViConstString DestinationTrace, ViConstString Trace1,
                                                    ViConstString Trace2)
{
    return traceMath(vi, DestinationTrace, Trace1, Trace2, "PDIF");
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CopyTrace(ViSession vi, ViConstString DestinationTrace, ViConstString SourceTrace)
{
    Frame f(vi);
    checkTraceName(f, DestinationTrace, 2, "Destination Trace");
    checkTraceName(f, SourceTrace, 3, "Source Trace");
    return instrumentCommand(f, true,
                             [&](ViSession io) { return viPrintf(io, ":TRAC:COPY %s,%s\n", DestinationTrace, SourceTrace); });
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ExchangeTraces(ViSession vi, ViConstString Trace1, ViConstString Trace2)
{
    Frame f(vi);
    checkTraceName(f, Trace1, 2, "Trace 1");
    checkTraceName(f, Trace2, 3, "Trace 2");
    return instrumentCommand(f, true, [&](ViSession io) { return viPrintf(io, ":TRAC:EXCH %s,%s\n", Trace1, Trace2); });
}

}  // extern "C"

ViStatus ZEMRO_AcquisitionStatus(ViSession vi, ViInt32 *status)
{
    Frame f(vi);
    // Labelled with a capital A, unlike the other null-pointer texts.
    f.check(status != nullptr, IVI_ERROR_INVALID_PARAMETER, 2, "Null Address for Status");
    if (status != nullptr) *status = -1;  // the class value for "unknown"
    return f.result();
}

ViStatus ZEMRO_QueryTraceSize(ViSession vi, ViConstString traceName, ViInt32 *traceSize)
{
    Frame f(vi);
    f.inner([&] { return Ivi_GetAttributeViInt32(vi, traceName, ZEMRO_ATTR_TRACE_SIZE, 0, traceSize); });
    return f.result();
}

ViStatus ZEMRO_SendSoftwareTrigger(ViSession vi)
{
    Frame f(vi);
    return f.result();
}
