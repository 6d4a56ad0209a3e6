// The class configuration functions: one call per group of settings.  Each
// attribute-only function is one row of steps below (attribute, the
// parameter's position, its label, the condition on the step before), served
// by the frame's apply; every value thus passes the engine's range check,
// coercion and cache on its way to the attribute's write callback.  The
// centre/span conversion, the trace type's own commands and the trace-name
// copy are written out after the rows.
#include "ZEMRO.h"
#include "operations/configuration_rows.h"
#include "operations/trace_names.h"
#include "session/frame.h"

namespace zemro::configuration {
namespace {

// clang-format off
constexpr auto kStartStop = checkedSettings(
    step<Real>(ZEMRO_ATTR_FREQUENCY_START,              2, "Start Frequency"),
    step<Real>(ZEMRO_ATTR_FREQUENCY_STOP,               3, "Stop Frequency"));
constexpr auto kOffset = checkedSettings(
    step<Real>(ZEMRO_ATTR_FREQUENCY_OFFSET,             2, "Offset Frequency"));
constexpr auto kSweepCoupling = checkedSettings(
    step<Bool>(ZEMRO_ATTR_RESOLUTION_BANDWIDTH_AUTO,    2, "ResolutionBandwidthAuto"),
    step<Real>(ZEMRO_ATTR_RESOLUTION_BANDWIDTH,         3, "ResolutionBandwidth", kIfAutoOff),
    step<Bool>(ZEMRO_ATTR_VIDEO_BANDWIDTH_AUTO,         4, "VideoBandwidthAuto"),
    step<Real>(ZEMRO_ATTR_VIDEO_BANDWIDTH,              5, "VideoBandwidth", kIfAutoOff),
    step<Bool>(ZEMRO_ATTR_SWEEP_TIME_AUTO,              6, "SweepTimeAuto"),
    step<Real>(ZEMRO_ATTR_SWEEP_TIME,                   7, "SweepTime", kIfAutoOff));
constexpr auto kAcquisition = checkedSettings(
    step<Bool>(ZEMRO_ATTR_SWEEP_MODE_CONTINUOUS,        2, "SweepModeContinuous"),
    step<Int>(ZEMRO_ATTR_NUMBER_OF_SWEEPS,              3, "Number of Sweeps"),
    step<Bool>(ZEMRO_ATTR_DETECTOR_TYPE_AUTO,           4, "DetectorTypeAuto"),
    step<Int>(ZEMRO_ATTR_DETECTOR_TYPE,                 5, "Detector Type", kIfAutoOff),
    step<Int>(ZEMRO_ATTR_VERTICAL_SCALE,                6, "Vertical Scale"));
constexpr auto kLevel = checkedSettings(
    step<Int>(ZEMRO_ATTR_AMPLITUDE_UNITS,               2, "Amplitude Units"),
    step<Real>(ZEMRO_ATTR_INPUT_IMPEDANCE,              3, "Input Impedance"),
    step<Real>(ZEMRO_ATTR_REFERENCE_LEVEL,              4, "Reference Level"),
    step<Real>(ZEMRO_ATTR_REFERENCE_LEVEL_OFFSET,       5, "Reference Level Offset"),
    step<Bool>(ZEMRO_ATTR_ATTENUATION_AUTO,             6, "AttenuationAuto"),
    step<Real>(ZEMRO_ATTR_ATTENUATION,                  7, "Attenuation", kIfAutoOff));
constexpr auto kTriggerSource = checkedSettings(
    step<Int>(ZEMRO_ATTR_TRIGGER_SOURCE,                2, "Trigger Source"));
constexpr auto kExternalTrigger = checkedSettings(
    step<Real>(ZEMRO_ATTR_EXTERNAL_TRIGGER_LEVEL,       2, "External Trigger Level"),
    step<Int>(ZEMRO_ATTR_EXTERNAL_TRIGGER_SLOPE,        3, "External Trigger Slope"));
constexpr auto kExternal2Trigger = checkedSettings(
    step<Real>(ZEMRO_ATTR_EXTERNAL2_TRIGGER_LEVEL,      2, "External2 Trigger Level"),
    step<Int>(ZEMRO_ATTR_EXTERNAL2_TRIGGER_SLOPE,       3, "External2 Trigger Slope"));
constexpr auto kVideoTrigger = checkedSettings(
    step<Real>(ZEMRO_ATTR_VIDEO_TRIGGER_LEVEL,          2, "Video Trigger Level"),
    step<Int>(ZEMRO_ATTR_VIDEO_TRIGGER_SLOPE,           3, "Video Trigger Slope"));

// The trace modes the trace type writes itself; any other type sends nothing.
constexpr struct {
    ViInt32 type;
    const char *keyword;
} kTraceTypes[] = {
    {ZEMRO_VAL_TRACE_TYPE_CLEAR_WRITE, "WRITe"},
    {ZEMRO_VAL_TRACE_TYPE_AVERAGE,     "AVERage"},
    {ZEMRO_VAL_TRACE_TYPE_MAX_HOLD,    "MAXHold"},
    {ZEMRO_VAL_TRACE_TYPE_MIN_HOLD,    "MINHold"},
};
// clang-format on

constexpr Attribute<ViReal64> kStart{ZEMRO_ATTR_FREQUENCY_START};
constexpr Attribute<ViReal64> kStop{ZEMRO_ATTR_FREQUENCY_STOP};
constexpr Attribute<ViInt32> kTraceCount{ZEMRO_ATTR_TRACE_COUNT};

const char *traceTypeKeyword(ViInt32 type) {
    for (const auto &t : kTraceTypes)
        if (t.type == type) return t.keyword;
    return nullptr;
}

}  // namespace
}  // namespace zemro::configuration

using namespace zemro::configuration;
using zemro::Frame;

extern "C" {

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyStartStop(ViSession vi, ViReal64 StartFrequency,
                                                                 ViReal64 StopFrequency) {
    return configure(vi, kStartStop, StartFrequency, StopFrequency);
}

// No centre or span attribute on this road: the edges are set, start first.
// Neither step has a parameter of its own, so a refusal is returned with
// nothing recorded.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyCenterSpan(ViSession vi, ViReal64 CenterFrequency, ViReal64 Span) {
    Frame f(vi);
    f.set(kStart, CenterFrequency - Span / 2.0);
    f.set(kStop, CenterFrequency + Span / 2.0);
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyOffset(ViSession vi, ViReal64 FrequencyOffset) {
    return configure(vi, kOffset, FrequencyOffset);
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSweepCoupling(ViSession vi, ViBoolean ResolutionBandwidthAuto,
                                                            ViReal64 ResolutionBandwidth, ViBoolean VideoBandwidthAuto,
                                                            ViReal64 VideoBandwidth, ViBoolean SweepTimeAuto,
                                                            ViReal64 SweepTime) {
    return configure(vi, kSweepCoupling, ResolutionBandwidthAuto, ResolutionBandwidth, VideoBandwidthAuto,
                     VideoBandwidth, SweepTimeAuto, SweepTime);
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAcquisition(ViSession vi, ViBoolean SweepModeContinuous,
                                                          ViInt32 NumberOfSweeps, ViBoolean DetectorTypeAuto,
                                                          ViInt32 DetectorType, ViInt32 VerticalScale) {
    return configure(vi, kAcquisition, SweepModeContinuous, NumberOfSweeps, DetectorTypeAuto, DetectorType,
                     VerticalScale);
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLevel(ViSession vi, ViInt32 AmplitudeUnits, ViReal64 InputImpedance,
                                                    ViReal64 ReferenceLevel, ViReal64 ReferenceLevelOffset,
                                                    ViBoolean AttenuationAuto, ViReal64 Attenuation) {
    return configure(vi, kLevel, AmplitudeUnits, InputImpedance, ReferenceLevel, ReferenceLevelOffset, AttenuationAuto,
                     Attenuation);
}

// The trace's mode, written directly rather than through the trace-type
// attribute, whose cached values it then leaves stale: they are dropped, so
// that the next get asks.  The name becomes the command's first header node,
// so it is refused unless it is a mnemonic, before anything is sent.  The
// write is made also while simulating, and then fails on the null I/O handle.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureTraceType(ViSession vi, ViConstString TraceName, ViInt32 TraceType) {
    Frame f(vi);
    zemro::checkTraceName(f, TraceName, 2, "Trace Name");
    if (const char *keyword = traceTypeKeyword(TraceType)) {
        f.unguarded(true).print(":%s:TYPE %s\n", TraceName, keyword);
        // Every trace's: the name need not be spelt as the trace's instance.
        f.invalidate(ZEMRO_ATTR_TRACE_TYPE);
    }
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetTraceName(ViSession vi, ViInt32 index, ViInt32 nameBufferSize, ViChar name[]) {
    Frame f(vi);
    f.check(nameBufferSize == 0 || name != nullptr, IVI_ERROR_INVALID_PARAMETER, 4, "Null address for Trace Name");
    ViInt32 count = 0;
    f.get(kTraceCount, &count);
    f.check(index >= 1 && index <= count, IVI_ERROR_INVALID_PARAMETER, 2, "Trace Index");
    ViChar trace[256] = "";
    f.inner([&] { return Ivi_GetNthRepCapName(vi, "Trace", index, sizeof trace, trace); }, 2, "Index");
    if (!f.ok()) return f.result();
    return zemro::copyReturnedText(trace, nameBufferSize, name);
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureTriggerSource(ViSession vi, ViInt32 TriggerSource) {
    return configure(vi, kTriggerSource, TriggerSource);
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureExternalTrigger(ViSession vi, ViReal64 ExternalTriggerLevel,
                                                              ViInt32 ExternalTriggerSlope) {
    return configure(vi, kExternalTrigger, ExternalTriggerLevel, ExternalTriggerSlope);
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureExternal2Trigger(ViSession vi, ViReal64 External2TriggerLevel,
                                                               ViInt32 External2TriggerSlope) {
    return configure(vi, kExternal2Trigger, External2TriggerLevel, External2TriggerSlope);
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureVideoTrigger(ViSession vi, ViReal64 VideoTriggerLevel,
                                                           ViInt32 VideoTriggerSlope) {
    return configure(vi, kVideoTrigger, VideoTriggerLevel, VideoTriggerSlope);
}

}  // extern "C"
