// SPDX-License-Identifier: MIT
// A tiny driver for exercising the engine: a handful of attributes whose
// callbacks count their calls and talk to a pretend instrument.
#pragma once

#include <atomic>
#include <string>

#include "platform/ivi/ivi.h"
#include "platform/ivi/ivi_internal.h"

namespace ivitest {

enum : ViAttr {
    kReal = IVI_SPECIFIC_PRIVATE_ATTR_BASE + 100,  // cached ViReal64, read+write callbacks
    kDiscrete,                                     // ViInt32, discrete table 1, 2, 5
    kAtten,                                        // ViReal64, coerced table like the attenuation one
    kVbw,                                          // ViReal64, ranged 1..50e6
    kNever,                                        // ViInt32, never cached
    kHidden,                                       // ViInt32, hidden from callers
    kUserReadOnly,                                 // ViInt32, callers may only read
    kText,                                         // ViString with read+write callbacks
    kFlag,                                         // ViBoolean, no callbacks
    kSimCallbacks,                                 // ViReal64, callbacks also while simulating
    kPerTrace,                                     // ViInt32 repeated over "Trace"
    kTrigger,                                      // ViInt32; a write invalidates kReal and kPerTrace
    kWide,                                         // ViInt64
    kHandle,                                       // ViSession
    kAddress,                                      // ViAddr
    kReentrant,                                    // ViInt32 whose read callback reads kReal through the engine
};

// What the pretend instrument holds and how often it was asked.
struct Counters {
    std::atomic<int> reads{0}, writes{0};
};
Counters &counters(ViAttr id);
void resetInstrument();
// The instrument's value of a numeric attribute (what read callbacks return).
void setInstrumentValue(ViAttr id, double v);
double lastWritten(ViAttr id);
std::string lastWrittenText();
std::string lastRepCapSeen();
void setInstrumentText(const std::string &t);
// The next callback of any attribute fails with this status once (0: none).
void failNextCallback(ViStatus st);

extern IviRangeTable discreteTable, attenTable, vbwTable;

// Creates a session with the options and registers the test attributes.
ViStatus openTestSession(const char *options, ViSession *vi);

}  // namespace ivitest
