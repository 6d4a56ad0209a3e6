// Sweep control, trace transfer and trace arithmetic.  The trace comes back as
// an IEEE 488.2 definite-length block ("#", a digit n, n digits of length L, L
// bytes of little-endian doubles, a terminator) that is streamed straight into
// the caller's array: nothing is allocated from what the instrument claims.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "ZEMRO.h"
#include "functions/internal.h"
#include "functions/trace_names.h"
#include "session/frame.h"
#include "platform/visa/visa_extensions.h"

using zemro::checkTraceName;
using zemro::Frame;

namespace {

// The guarded instrument-command pattern shared by sweep control and trace arithmetic.
template <class Send>
ViStatus instrumentCommand(Frame &f, bool statusCheck, Send send) {
    if (f.guard()) f.instrument(send);
    if (statusCheck) f.checkStatus();
    return f.result();
}

using Clock = std::chrono::steady_clock;

constexpr ViStatus kMaxTimeExceeded = static_cast<ViStatus>(0xBFFA2001);

// What bounds the reading of one trace reply.
struct FetchLimits {
    bool acrossTimeouts = false;  // ReadYTrace: the search for "#" waits out a sweep longer than one time-out
    ViInt32 maxTimeMs = 0;        // > 0: the whole call ends by start + MaxTime, with "Max Time Exceeded"
    Clock::time_point start = Clock::now();
};

// The block is read in many reads, but it is one reply: its bounds hold for
// the reply as a whole.  Before each read the I/O time-out is lowered to the
// time left; the session's own time-out is given back at the end.
class ReplyBudget {
public:
    explicit ReplyBudget(ViSession io) : io_(io) { viGetAttribute(io, VI_ATTR_TMO_VALUE, &timeout_); }
    ~ReplyBudget() {
        if (lent_) viSetAttribute(io_, VI_ATTR_TMO_VALUE, timeout_);
    }
    ReplyBudget(const ReplyBudget &) = delete;
    ReplyBudget &operator=(const ReplyBudget &) = delete;

    // The reply must be in by `end`, or the read fails with `status`; the
    // earliest bound wins.
    void bound(Clock::time_point end, ViStatus status) {
        if (!bounded_ || end < end_) end_ = end, status_ = status;
        bounded_ = true;
    }
    // One session time-out from now (none when the time-out is infinite).
    void boundByTimeout() {
        if (timeout_ != VI_TMO_INFINITE) bound(Clock::now() + std::chrono::milliseconds(timeout_), VI_ERROR_TMO);
    }
    bool expired() const { return bounded_ && Clock::now() >= end_; }
    ViStatus expiredStatus() const { return status_; }

    // Before a read: the time-out becomes what is left.
    ViStatus lend() {
        if (!bounded_) return 0;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
        if (left <= 0) return status_;
        const ViUInt32 ms = static_cast<ViUInt32>(std::min<long long>(left, timeout_));
        if (!lent_ || ms != lentMs_) viSetAttribute(io_, VI_ATTR_TMO_VALUE, ms);
        lent_ = true;
        lentMs_ = ms;
        return 0;
    }
    // A read's time-out means the bound that ran out, when one did.
    ViStatus readStatus(ViStatus s) const { return s == VI_ERROR_TMO && expired() ? status_ : s; }

private:
    ViSession io_;
    ViUInt32 timeout_ = VI_TMO_INFINITE;
    bool bounded_ = false, lent_ = false;
    ViUInt32 lentMs_ = 0;
    Clock::time_point end_{};
    ViStatus status_ = VI_ERROR_TMO;
};

// What one read of a trace reply met besides its bytes.
enum class Met { Bytes, LineEnd, MessageEnd };

// Reads `count` bytes; `done` says how many came, also on failure.  `ended`
// tells that the reply's message ended with the last of them (END, on VXI-11
// and HiSLIP), perhaps before `count`: nothing more of it will come.
ViStatus readExactly(ViSession io, ReplyBudget &budget, ViByte *buffer, ViUInt32 count, ViUInt32 &done,
                     bool &ended) {
    done = 0;
    ended = false;
    while (done < count) {
        ViStatus s = budget.lend();
        if (s < 0) return s;
        ViUInt32 got = 0;
        s = viRead(io, buffer + done, count - done, &got);
        done += got;
        if (s < 0) return budget.readStatus(s);
        if (s == VI_SUCCESS) {
            ended = true;
            return 0;
        }
        if (got == 0) return VI_ERROR_IO;  // no progress: never spin
    }
    return 0;
}

// Drops bytes up to the block's "#".  The termination character is on, so
// that a line of text (a reply that is no block) ends the search at its line
// feed, and the session knows that line to have ended.
ViStatus findMarker(ViSession io, ReplyBudget &budget, bool acrossTimeouts, Met &met) {
    met = Met::Bytes;
    for (;;) {
        ViStatus s = budget.lend();
        if (s < 0) return s;
        ViByte b = 0;
        ViUInt32 got = 0;
        s = viRead(io, &b, 1, &got);
        if (s == VI_ERROR_TMO && acrossTimeouts && !budget.expired()) continue;
        if (s < 0) return budget.readStatus(s);
        if (got == 1 && b == '#') return 0;
        if (s == VI_SUCCESS_TERM_CHAR) {
            met = Met::LineEnd;
            return 0;
        }
        if (s == VI_SUCCESS) {
            met = Met::MessageEnd;
            return 0;
        }
    }
}

// Reads and drops up to `count` bytes of a block in pieces; `count` is left
// with what did not come.
ViStatus skipBytes(ViSession io, ReplyBudget &budget, unsigned long long &count, bool &ended) {
    ViByte sink[4096];
    while (count > 0 && !ended) {
        const ViUInt32 chunk = static_cast<ViUInt32>(std::min<unsigned long long>(count, sizeof sink));
        ViUInt32 done = 0;
        ViStatus s = readExactly(io, budget, sink, chunk, done, ended);
        count -= done;
        if (s < 0) return s;
    }
    return 0;
}

ViStatus fetchTrace(ViSession vi, ViConstString traceName, ViInt32 arrayLength, ViInt32 *actualPoints,
                    ViReal64 amplitude[], const FetchLimits &limits) {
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
    struct TermCharBack {  // on again on every path
        ViSession io;
        ~TermCharBack() { viSetAttribute(io, VI_ATTR_TERMCHAR_EN, VI_TRUE); }
    } termCharBack{io};
    ReplyBudget budget(io);
    if (limits.maxTimeMs > 0) budget.bound(limits.start + std::chrono::milliseconds(limits.maxTimeMs), kMaxTimeExceeded);
    // While a sweep may still run, only MaxTime bounds the wait for the
    // reply; from its first byte on (or at once, for a fetch) the session's
    // time-out bounds the reply as a whole.
    if (!limits.acrossTimeouts) budget.boundByTimeout();

    // A reply that goes wrong where its length is unknown is given up whole:
    // what has come of it when the next command goes out is dropped then
    // (on VXI-11 and HiSLIP through its end), so the next query gets its own answer.
    auto giveUp = [&] { zemro::visa::abandonReply(io); };
    // One whose length is known is read to its end first, in step at once.
    auto finish = [&] {
        ViStatus s = budget.lend();
        return s < 0 ? s : budget.readStatus(zemro::visa::finishReply(io));
    };
    auto unexpected = [&](const char *text) { return f.fail(IVI_ERROR_UNEXPECTED_RESPONSE, 0, text).result(); };
    auto badHeader = [&](const char *what, ViByte got) {
        giveUp();
        char text[128];
        std::snprintf(text, sizeof text, "Trace block: %s, got byte 0x%02X", what, got);
        return unexpected(text);
    };
    auto endedEarly = [&](const char *what) {
        char text[128];
        std::snprintf(text, sizeof text, "Trace block: the reply ended %s", what);
        return unexpected(text);
    };

    Met met = Met::Bytes;
    viSetAttribute(io, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    f.instrument([&](ViSession) { return findMarker(io, budget, limits.acrossTimeouts, met); });
    if (!f.ok()) return f.result();
    if (met != Met::Bytes) {
        // What came is no block, whatever the wait: a line of text fails at
        // once (its rest, within its message, dropped first).
        finish();
        return unexpected(met == Met::LineEnd ? "Trace block expected, got a line of text (a line feed before any '#')"
                                              : "Trace block expected, the reply ended before any '#'");
    }
    viSetAttribute(io, VI_ATTR_TERMCHAR_EN, VI_FALSE);
    if (limits.acrossTimeouts) budget.boundByTimeout();

    // "#", one digit n (1-9), then n decimal digits of length.
    ViByte header[10] = {};
    ViUInt32 done = 0;
    bool ended = false;
    f.instrument([&](ViSession) { return readExactly(io, budget, header, 1, done, ended); });
    if (!f.ok()) {
        giveUp();
        return f.result();
    }
    if (ended) return endedEarly("after its '#'");
    if (header[0] < '1' || header[0] > '9') return badHeader("digit count expected after '#'", header[0]);
    const ViUInt32 digits = header[0] - '0';
    f.instrument([&](ViSession) { return readExactly(io, budget, header + 1, digits, done, ended); });
    if (!f.ok()) {
        giveUp();
        return f.result();
    }
    if (ended && done < digits) return endedEarly("within the block's length");
    unsigned long long length = 0;
    for (ViUInt32 i = 1; i <= digits; ++i) {
        if (header[i] < '0' || header[i] > '9') {
            if (ended) return unexpected("Trace block: length digit expected");
            return badHeader("length digit expected", header[i]);
        }
        length = length * 10 + (header[i] - '0');
    }
    if (ended && length > 0) return endedEarly("after the block's length");

    if (length % 8 != 0) {
        // No whole number of values: read past it all the same, so that the
        // session stays in step, and fail.
        unsigned long long left = length;
        if (skipBytes(io, budget, left, ended) < 0) giveUp();
        else if (!ended && finish() < 0) giveUp();
        char text[128];
        std::snprintf(text, sizeof text, "Trace block: %llu bytes are no whole number of 8-byte values", length);
        return unexpected(text);
    }
    const unsigned long long points = length / 8;
    const unsigned long long capacity = arrayLength > 0 ? static_cast<unsigned long long>(arrayLength) : 0;
    const unsigned long long stored = std::min(points, capacity);
    // The values go straight into the caller's doubles (little-endian, as
    // sent); then the points beyond the array are read and dropped, and the
    // rest of the reply through its end (a line feed, "\r\n", whatever an
    // instrument sends after a block).
    ViByte *target = reinterpret_cast<ViByte *>(amplitude);
    unsigned long long left = stored * 8;
    while (f.ok() && left > 0 && !ended) {
        const ViUInt32 chunk = static_cast<ViUInt32>(std::min<unsigned long long>(left, 1u << 30));
        f.instrument([&](ViSession) { return readExactly(io, budget, target, chunk, done, ended); });
        target += done;
        left -= done;
    }
    left += (points - stored) * 8;
    if (f.ok()) f.instrument([&](ViSession) { return skipBytes(io, budget, left, ended); });
    if (!f.ok()) {
        giveUp();
        return f.result();
    }
    if (left > 0) return endedEarly("within the block's data");
    // A slow or missing end fails the read; what of it comes later is dropped then.
    if (!ended) f.instrument([&](ViSession) { return finish(); });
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
                                                 ViInt32 *ActualPoints, ViReal64 Amplitude[]) {
    return fetchTrace(vi, TraceName, ArrayLength, ActualPoints, Amplitude, FetchLimits{});
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ReadYTrace(ViSession vi, ViConstString traceName, ViInt32 MaxTime,
                                                ViInt32 ArrayLength, ViInt32 *ActualPoints, ViReal64 Amplitude[]) {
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
    // Labelled with a capital A, unlike the other null-pointer texts.
    f.check(status != nullptr, IVI_ERROR_INVALID_PARAMETER, 2, "Null Address for Status");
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
