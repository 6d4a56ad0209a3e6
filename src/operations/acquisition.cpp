// Sweep control, trace transfer and trace arithmetic.  The trace comes back as
// an IEEE 488.2 definite-length block ("#", a digit n, n digits of length L, L
// bytes of little-endian doubles, a terminator) that is streamed straight into
// the caller's array: nothing is allocated from what the instrument claims.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "ZEMRO.h"
#include "operations/operations.h"
#include "session/frame.h"

using zemro::Frame;

namespace {

// Trace names go into commands verbatim, so only SCPI mnemonics are let
// through: a name can never end the command or append another.
bool isTraceName(ViConstString name) {
    if (name == nullptr || *name == '\0') return false;
    for (const char *p = name; *p; ++p) {
        const char c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

Frame &checkTraceName(Frame &f, ViConstString name, int position, const char *label) {
    char text[256];
    std::snprintf(text, sizeof text, "Invalid trace name for %s (letters, digits and underscores only)", label);
    return f.check(isTraceName(name), IVI_ERROR_INVALID_PARAMETER, position, text);
}

// The guarded instrument-command pattern shared by sweep control and trace arithmetic.
template <class Send>
ViStatus instrumentCommand(Frame &f, bool statusCheck, Send send) {
    if (f.guard()) f.instrument(send);
    if (statusCheck) f.checkStatus();
    return f.result();
}

// How the search for the block marker treats silence.
struct MarkerWait {
    bool acrossTimeouts = false;  // ReadYTrace: a sweep may outlast one I/O time-out
    ViInt32 maxTimeMs = 0;        // > 0: give up after this long with "Max Time Exceeded"
};

constexpr ViStatus kMaxTimeExceeded = static_cast<ViStatus>(0xBFFA2001);

ViStatus readExactly(ViSession io, ViByte *buffer, ViUInt32 count) {
    ViUInt32 done = 0;
    while (done < count) {
        ViUInt32 got = 0;
        ViStatus s = viRead(io, buffer + done, count - done, &got);
        if (s < 0) return s;
        if (got == 0) return VI_ERROR_IO;  // no progress: never spin
        done += got;
    }
    return 0;
}

ViStatus findMarker(ViSession io, const MarkerWait &wait) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    ViUInt32 savedTimeout = 0;
    const bool bounded = wait.acrossTimeouts && wait.maxTimeMs > 0;
    if (bounded) viGetAttribute(io, VI_ATTR_TMO_VALUE, &savedTimeout);
    ViStatus result = 0;
    for (;;) {
        if (bounded) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (elapsed >= wait.maxTimeMs) {
                result = kMaxTimeExceeded;
                break;
            }
            // Wait no longer than what is left of MaxTime for each byte.
            const ViUInt32 left = static_cast<ViUInt32>(wait.maxTimeMs - elapsed);
            viSetAttribute(io, VI_ATTR_TMO_VALUE, std::min(left, savedTimeout));
        }
        ViByte b = 0;
        ViUInt32 got = 0;
        ViStatus s = viRead(io, &b, 1, &got);
        if (s == VI_ERROR_TMO && wait.acrossTimeouts) continue;
        if (s < 0) {
            result = s;
            break;
        }
        if (got == 1 && b == '#') break;
    }
    if (bounded) viSetAttribute(io, VI_ATTR_TMO_VALUE, savedTimeout);
    return result;
}

ViStatus fetchTrace(ViSession vi, ViConstString traceName, ViInt32 arrayLength, ViInt32 *actualPoints,
                    ViReal64 amplitude[], const MarkerWait &wait) {
    Frame f(vi);
    f.pointer(amplitude, 5, "amplitude").pointer(actualPoints, 4, "Actual Points");
    checkTraceName(f, traceName, 2, "Trace Name");
    // Guarded, but the only guarded work that does not ask for a status check;
    // while simulating neither output is touched.
    if (!f.guard(false)) return f.result();
    f.instrument([](ViSession io) { return viPrintf(io, "FORM:TRAC REAL,64\n"); });
    f.instrument([&](ViSession io) { return viPrintf(io, ":TRAC? %s\n", traceName); });
    if (!f.ok()) return f.result();

    const ViSession io = f.io();
    viSetAttribute(io, VI_ATTR_TERMCHAR_EN, VI_FALSE);
    struct TermCharBack {  // on again on every path
        ViSession io;
        ~TermCharBack() { viSetAttribute(io, VI_ATTR_TERMCHAR_EN, VI_TRUE); }
    } termCharBack{io};

    f.instrument([&](ViSession) { return findMarker(io, wait); });
    if (!f.ok()) return f.result();

    // "#", one digit n (1-9), then n decimal digits of length.
    ViByte header[10] = {};
    f.instrument([&](ViSession) { return readExactly(io, header, 1); });
    if (!f.ok()) return f.result();
    if (header[0] < '1' || header[0] > '9') {
        char text[128];
        std::snprintf(text, sizeof text, "Trace block: digit count expected after '#', got byte 0x%02X", header[0]);
        return f.fail(IVI_ERROR_UNEXPECTED_RESPONSE, 0, text).result();
    }
    const ViUInt32 digits = header[0] - '0';
    f.instrument([&](ViSession) { return readExactly(io, header + 1, digits); });
    if (!f.ok()) return f.result();
    unsigned long long length = 0;
    for (ViUInt32 i = 1; i <= digits; ++i) {
        if (header[i] < '0' || header[i] > '9') {
            char text[128];
            std::snprintf(text, sizeof text, "Trace block: length digit expected, got byte 0x%02X", header[i]);
            return f.fail(IVI_ERROR_UNEXPECTED_RESPONSE, 0, text).result();
        }
        length = length * 10 + (header[i] - '0');
    }

    const unsigned long long points = length / 8;
    const unsigned long long capacity = arrayLength > 0 ? static_cast<unsigned long long>(arrayLength) : 0;
    const unsigned long long stored = std::min(points, capacity);
    // The values go straight into the caller's doubles (little-endian, as sent).
    ViByte *target = reinterpret_cast<ViByte *>(amplitude);
    for (unsigned long long left = stored * 8; f.ok() && left > 0;) {
        const ViUInt32 chunk = static_cast<ViUInt32>(std::min<unsigned long long>(left, 1u << 30));
        f.instrument([&](ViSession) { return readExactly(io, target, chunk); });
        target += chunk;
        left -= chunk;
    }
    // The rest of the block (points beyond the array, a partial last value)
    // and the terminator are read and dropped so the connection stays in step.
    unsigned long long rest = length - stored * 8 + 1;
    ViByte sink[4096];
    while (f.ok() && rest > 0) {
        const ViUInt32 chunk = static_cast<ViUInt32>(std::min<unsigned long long>(rest, sizeof sink));
        f.instrument([&](ViSession) { return readExactly(io, sink, chunk); });
        rest -= chunk;
    }
    if (!f.ok()) return f.result();

    *actualPoints = static_cast<ViInt32>(stored);
    if (points > capacity) {
        char text[160];
        std::snprintf(text, sizeof text, "The trace holds %llu points; Amplitude holds %lld (ArrayLength)", points,
                      static_cast<long long>(arrayLength));
        f.fail(IVI_ERROR_INVALID_PARAMETER, Ivi_ParamPositionError(4), text);
    }
    return f.result();
}

// Destination = Trace1 (+ or -) Trace2, computed by the instrument.
ViStatus traceMath(ViSession vi, ViConstString destination, ViConstString trace1, ViConstString trace2,
                   const char *operation) {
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

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Initiate(ViSession vi) {
    Frame f(vi);
    return instrumentCommand(f, false, [](ViSession io) { return viPrintf(io, ":INIT:IMM\n"); });
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Abort(ViSession vi) {
    Frame f(vi);
    return instrumentCommand(f, false, [](ViSession io) {
        ViStatus s = viPrintf(io, ":ABORt\n");
        return s < 0 ? s : viClear(io);
    });
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_FetchYTrace(ViSession vi, ViConstString TraceName, ViInt32 ArrayLength,
                                                 ViInt32 *ActualPoints, ViReal64 Amplitude[]) {
    return fetchTrace(vi, TraceName, ArrayLength, ActualPoints, Amplitude, MarkerWait{});
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ReadYTrace(ViSession vi, ViConstString traceName, ViInt32 MaxTime,
                                                ViInt32 ArrayLength, ViInt32 *ActualPoints, ViReal64 Amplitude[]) {
    Frame f(vi);
    checkTraceName(f, traceName, 2, "Trace Name");  // before anything is sent
    f.inner([&] { return ZEMRO_Initiate(vi); });
    // Unguarded: a simulating session hands the I/O layer its null handle.
    f.unguarded().inner([&] { return viPrintf(f.io(), "*wai\n"); });
    f.inner([&] { return fetchTrace(vi, traceName, ArrayLength, ActualPoints, Amplitude, MarkerWait{true, MaxTime}); });
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AddTraces(ViSession vi, ViConstString DestinationTrace, ViConstString Trace1,
                                               ViConstString Trace2) {
    return traceMath(vi, DestinationTrace, Trace1, Trace2, "PSUM");
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SubtractTraces(ViSession vi, ViConstString DestinationTrace, ViConstString Trace1,
                                                    ViConstString Trace2) {
    return traceMath(vi, DestinationTrace, Trace1, Trace2, "PDIF");
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CopyTrace(ViSession vi, ViConstString DestinationTrace, ViConstString SourceTrace) {
    Frame f(vi);
    checkTraceName(f, DestinationTrace, 2, "Destination Trace");
    checkTraceName(f, SourceTrace, 3, "Source Trace");
    return instrumentCommand(f, true,
                             [&](ViSession io) { return viPrintf(io, ":TRAC:COPY %s,%s\n", DestinationTrace, SourceTrace); });
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ExchangeTraces(ViSession vi, ViConstString Trace1, ViConstString Trace2) {
    Frame f(vi);
    checkTraceName(f, Trace1, 2, "Trace 1");
    checkTraceName(f, Trace2, 3, "Trace 2");
    return instrumentCommand(f, true, [&](ViSession io) { return viPrintf(io, ":TRAC:EXCH %s,%s\n", Trace1, Trace2); });
}

}  // extern "C"

ViStatus ZEMRO_AcquisitionStatus(ViSession vi, ViInt32 *status) {
    Frame f(vi);
    f.pointer(status, 2, "Status");
    if (status != nullptr) *status = -1;  // the class value for "unknown"
    return f.result();
}

ViStatus ZEMRO_QueryTraceSize(ViSession vi, ViConstString traceName, ViInt32 *traceSize) {
    Frame f(vi);
    f.inner([&] { return Ivi_GetAttributeViInt32(vi, traceName, ZEMRO_ATTR_TRACE_SIZE, 0, traceSize); });
    return f.result();
}

ViStatus ZEMRO_SendSoftwareTrigger(ViSession vi) {
    Frame f(vi);
    return f.result();
}
