// SPDX-License-Identifier: MIT
// The class configuration functions: one call per group of settings.  Each
// attribute-only function is one row of steps below (attribute, the
// parameter's position, its label, the condition on the step before), served
// by the frame's apply; every value thus passes the engine's range check,
// coercion and cache on its way to the attribute's write callback.  The
// centre/span conversion, the trace type's own commands and the trace-name
// copy are written out after the rows.
//
// Then the analyzer's own settings, one Configure/Get pair each.  A pair is one
// row: its attribute steps with the parameter's position and label, the
// condition under which the configure makes its second step, and whether it
// holds the session lock.  None runs the status check.  The frame trigger
// picks its level and slope attributes by the sync source; six functions
// talk SCPI themselves.
#include <span>

#include "ZEMRO.h"
#include "attributes/value_tables.h"
#include "functions/configuration_rows.h"
#include "functions/trace_names.h"
#include "session/frame.h"

namespace zemro::configuration {
namespace {

// clang-format off
constexpr auto kStartStop = checkedSettings(
    step<Real>(ZEMRO_ATTR_FREQUENCY_START,              2, "Start Frequency"),
    step<Real>(ZEMRO_ATTR_FREQUENCY_STOP,               3, "Stop Frequency"));
constexpr auto kOffset = checkedSettings(
    step<Real>(ZEMRO_ATTR_FREQUENCY_OFFSET,             2, "Offset Frequency"));
// Three auto/value pairs. A value step tests the step directly before it, so each flag has to stay
// right in front of its value. With ResolutionBandwidthAuto true and ResolutionBandwidth 1000.0,
// the flag is set and the 1000.0 is left out; the video and sweep-time pairs are then decided on
// their own flags.
constexpr auto kSweepCoupling = checkedSettings(
    step<Bool>(ZEMRO_ATTR_RESOLUTION_BANDWIDTH_AUTO,    2, "ResolutionBandwidthAuto"),
    step<Real>(ZEMRO_ATTR_RESOLUTION_BANDWIDTH,         3, "ResolutionBandwidth", kIfAutoOff),
    step<Bool>(ZEMRO_ATTR_VIDEO_BANDWIDTH_AUTO,         4, "VideoBandwidthAuto"),
    step<Real>(ZEMRO_ATTR_VIDEO_BANDWIDTH,              5, "VideoBandwidth", kIfAutoOff),
    step<Bool>(ZEMRO_ATTR_SWEEP_TIME_AUTO,              6, "SweepTimeAuto"),
    step<Real>(ZEMRO_ATTR_SWEEP_TIME,                   7, "SweepTime", kIfAutoOff));
// Just the detector type is conditional, and it depends on DetectorTypeAuto, the step before it,
// not on the sweep mode. The sweep count goes out in continuous mode as well, and the vertical
// scale goes out whatever the detector flag says.
constexpr auto kAcquisition = checkedSettings(
    step<Bool>(ZEMRO_ATTR_SWEEP_MODE_CONTINUOUS,        2, "SweepModeContinuous"),
    step<Int>(ZEMRO_ATTR_NUMBER_OF_SWEEPS,              3, "Number of Sweeps"),
    step<Bool>(ZEMRO_ATTR_DETECTOR_TYPE_AUTO,           4, "DetectorTypeAuto"),
    step<Int>(ZEMRO_ATTR_DETECTOR_TYPE,                 5, "Detector Type", kIfAutoOff),
    step<Int>(ZEMRO_ATTR_VERTICAL_SCALE,                6, "Vertical Scale"));
// The first four steps are unconditional. Attenuation hangs on AttenuationAuto, so a new step
// belongs before that pair or after it, not between the two. The units are listed ahead of the two
// levels, and the positions 2 to 7 follow the parameter list of ZEMRO_ConfigureLevel, where vi is
// number 1.
constexpr auto kLevel = checkedSettings(
    step<Int>(ZEMRO_ATTR_AMPLITUDE_UNITS,               2, "Amplitude Units"),
    step<Real>(ZEMRO_ATTR_INPUT_IMPEDANCE,              3, "Input Impedance"),
    step<Real>(ZEMRO_ATTR_REFERENCE_LEVEL,              4, "Reference Level"),
    step<Real>(ZEMRO_ATTR_REFERENCE_LEVEL_OFFSET,       5, "Reference Level Offset"),
    step<Bool>(ZEMRO_ATTR_ATTENUATION_AUTO,             6, "AttenuationAuto"),
    step<Real>(ZEMRO_ATTR_ATTENUATION,                  7, "Attenuation", kIfAutoOff));
constexpr auto kTriggerSource = checkedSettings(
    step<Int>(ZEMRO_ATTR_TRIGGER_SOURCE,                2, "Trigger Source"));
// Level and slope are both written without a condition, and neither step touches the trigger
// source; that stays the job of kTriggerSource.
constexpr auto kExternalTrigger = checkedSettings(
    step<Real>(ZEMRO_ATTR_EXTERNAL_TRIGGER_LEVEL,       2, "External Trigger Level"),
    step<Int>(ZEMRO_ATTR_EXTERNAL_TRIGGER_SLOPE,        3, "External Trigger Slope"));
// Same shape as the row before, but on the second external input's own attributes, so the two
// inputs keep separate levels and slopes.
constexpr auto kExternal2Trigger = checkedSettings(
    step<Real>(ZEMRO_ATTR_EXTERNAL2_TRIGGER_LEVEL,      2, "External2 Trigger Level"),
    step<Int>(ZEMRO_ATTR_EXTERNAL2_TRIGGER_SLOPE,       3, "External2 Trigger Slope"));
constexpr auto kVideoTrigger = checkedSettings(
    step<Real>(ZEMRO_ATTR_VIDEO_TRIGGER_LEVEL,          2, "Video Trigger Level"),
    step<Int>(ZEMRO_ATTR_VIDEO_TRIGGER_SLOPE,           3, "Video Trigger Slope"));

// The trace modes the trace type writes itself; any other type sends nothing.
constexpr struct {
    // Compared for equality with the caller's TraceType in traceTypeKeyword; the order of the rows
    // does not matter as long as no type occurs twice.
    ViInt32 type;
    // The argument that follows TYPE in the command, a string literal and so valid for the life of
    // the program.
    const char *keyword;
} kTraceTypes[] = {
    {ZEMRO_VAL_TRACE_TYPE_CLEAR_WRITE, "WRITe"},
    {ZEMRO_VAL_TRACE_TYPE_AVERAGE,     "AVERage"},
    {ZEMRO_VAL_TRACE_TYPE_MAX_HOLD,    "MAXHold"},
    {ZEMRO_VAL_TRACE_TYPE_MIN_HOLD,    "MINHold"},
};
// clang-format on

constexpr Attribute<ViReal64> kStart{ZEMRO_ATTR_FREQUENCY_START};
// The typed handle lets Frame::set take the stop edge without a row, and so without a parameter
// position or label to report.
constexpr Attribute<ViReal64> kStop{ZEMRO_ATTR_FREQUENCY_STOP};
// Read by ZEMRO_GetTraceName as the upper bound for its index.
constexpr Attribute<ViInt32> kTraceCount{ZEMRO_ATTR_TRACE_COUNT};

// Finds the keyword by a linear search and returns the literal from the table, which the caller
// must not free. Null is a normal answer here: ZEMRO_ConfigureTraceType takes it to mean that
// there is no command to send.
const char *traceTypeKeyword(ViInt32 type)
{
    for (const auto &t : kTraceTypes)
        if (t.type == type) return t.keyword;
    // No match, which the caller has to test before it formats the keyword with %s.
    return nullptr;
}

}  // namespace
}  // namespace zemro::configuration

using namespace zemro::configuration;
using zemro::Frame;

extern "C" {

// The arguments after the row have to come in the order of its steps. Both edges are passed on as
// given; they are not compared with each other here.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyStartStop(ViSession vi, ViReal64 StartFrequency,
                                                                 ViReal64 StopFrequency)
{
    return configure(vi, kStartStop, StartFrequency, StopFrequency);
}

// No centre or span attribute on this road: the edges are set, start first.
// Neither step has a parameter of its own, so a refusal is returned with
// nothing recorded.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyCenterSpan(ViSession vi, ViReal64 CenterFrequency, ViReal64 Span)
{
    // The frame carries the first failure through the calls that follow, which is why neither set
    // is tested on its own.
    Frame f(vi);
    // Half the span lies on each side of the centre. Centre 1.0e9 and span 2.0e8 give a start of
    // 9.0e8 here and a stop of 1.1e9 in the next step; a span of 0 puts both edges on the centre.
    f.set(kStart, CenterFrequency - Span / 2.0);
    // Worked out from the caller's centre and span, not from the start just set, so a coerced
    // start does not shift the stop.
    f.set(kStop, CenterFrequency + Span / 2.0);
    // The status check comes once, after both edges, rather than after each one.
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyOffset(ViSession vi, ViReal64 FrequencyOffset)
{
    return configure(vi, kOffset, FrequencyOffset);
}

// The caller has to pass all six values, but a bandwidth or time whose auto flag is true is
// ignored. Flags true, false, true with a VideoBandwidth of 3000.0 set the three flags and that
// one value.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSweepCoupling(ViSession vi, ViBoolean ResolutionBandwidthAuto,
                                                            ViReal64 ResolutionBandwidth, ViBoolean VideoBandwidthAuto,
                                                            ViReal64 VideoBandwidth, ViBoolean SweepTimeAuto,
                                                            ViReal64 SweepTime)
{
    return configure(vi, kSweepCoupling, ResolutionBandwidthAuto, ResolutionBandwidth, VideoBandwidthAuto,
                     VideoBandwidth, SweepTimeAuto, SweepTime);
}

// DetectorType counts only when DetectorTypeAuto is false; the other three settings apply on every
// successful call.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAcquisition(ViSession vi, ViBoolean SweepModeContinuous,
                                                          ViInt32 NumberOfSweeps, ViBoolean DetectorTypeAuto,
                                                          ViInt32 DetectorType, ViInt32 VerticalScale)
{
    return configure(vi, kAcquisition, SweepModeContinuous, NumberOfSweeps, DetectorTypeAuto, DetectorType,
                     VerticalScale);
}

// Attenuation is ignored while AttenuationAuto is true; the units, impedance, reference level and
// offset are passed on either way.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLevel(ViSession vi, ViInt32 AmplitudeUnits, ViReal64 InputImpedance,
                                                    ViReal64 ReferenceLevel, ViReal64 ReferenceLevelOffset,
                                                    ViBoolean AttenuationAuto, ViReal64 Attenuation)
{
    return configure(vi, kLevel, AmplitudeUnits, InputImpedance, ReferenceLevel, ReferenceLevelOffset, AttenuationAuto,
                     Attenuation);
}

// The trace's mode, written directly rather than through the trace-type
// attribute, whose cached values it then leaves stale: they are dropped, so
// that the next get asks.  The name becomes the command's first header node,
// so it is refused unless it is a mnemonic, before anything is sent.  The
// write is made also while simulating, and then fails on the null I/O handle.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureTraceType(ViSession vi, ViConstString TraceName, ViInt32 TraceType)
{
    Frame f(vi);
    // Position 2 and the label name the parameter to blame. This has to precede the print, because
    // the name is pasted into the command text unchanged.
    zemro::checkTraceName(f, TraceName, 2, "Trace Name");
    // A type outside the table skips both the command and the invalidation and is not reported as
    // an error by this function; what remains is the name check before and the status check after.
    if (const char *keyword = traceTypeKeyword(TraceType)) {
        // TraceName "TRACE1" with the max-hold type goes out as ":TRACE1:TYPE MAXHold" and a
        // newline. The keyword cannot be null here, since the enclosing condition has tested it.
        f.unguarded(true).print(":%s:TYPE %s\n", TraceName, keyword);
        // Every trace's: the name need not be spelt as the trace's instance.
        f.invalidate(ZEMRO_ATTR_TRACE_TYPE);
    }
    // Reached also when no command was sent, so the status check runs for an unlisted type too.
    return f.checkStatus().result();
}

// Turns a trace index that counts from 1 into the trace's name. The name is first fetched whole
// into a local buffer and then copied, so the size of the caller's buffer plays no part in the
// lookup itself.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetTraceName(ViSession vi, ViInt32 index, ViInt32 nameBufferSize, ViChar name[])
{
    Frame f(vi);
    // A null name is accepted together with a size of 0, where there is no room to write to; with
    // any other size it is refused as parameter 4.
    f.check(nameBufferSize == 0 || name != nullptr, IVI_ERROR_INVALID_PARAMETER, 4, "Null address for Trace Name");
    // Starting from 0 means that no index can pass the range test below unless a real count has
    // been read.
    ViInt32 count = 0;
    f.get(kTraceCount, &count);
    // Both ends are included: with a count of 6, the indexes 1 to 6 pass while 0 and 7 are refused
    // as parameter 2. The test needs the count, so it must stay after the get.
    f.check(index >= 1 && index <= count, IVI_ERROR_INVALID_PARAMETER, 2, "Trace Index");
    // Room for 255 characters and the terminator; it starts as an empty string so that it is
    // terminated from the beginning.
    ViChar trace[256] = "";
    // The engine counts repeated capabilities from 1 as well, so the index is handed over without
    // adjustment. A failure of the call is put down to parameter 2.
    f.inner([&] { return Ivi_GetNthRepCapName(vi, "Trace", index, sizeof trace, trace); }, 2, "Index");
    // Leaves before the copy, so that after a failure the caller's buffer is not touched and the
    // first error is what comes back.
    if (!f.ok()) return f.result();
    // The helper's return value, not the frame's, becomes the result of the call, so what it
    // reports about the copy reaches the caller.
    return zemro::copyReturnedText(trace, nameBufferSize, name);
}

// Selects the source alone. The level and slope of a source are set by the separate trigger calls
// below and are not changed here.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureTriggerSource(ViSession vi, ViInt32 TriggerSource)
{
    return configure(vi, kTriggerSource, TriggerSource);
}

// May be called before or after the source is selected, since the row has no step that looks at
// the source.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureExternalTrigger(ViSession vi, ViReal64 ExternalTriggerLevel,
                                                              ViInt32 ExternalTriggerSlope)
{
    return configure(vi, kExternalTrigger, ExternalTriggerLevel, ExternalTriggerSlope);
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureExternal2Trigger(ViSession vi, ViReal64 External2TriggerLevel,
                                                               ViInt32 External2TriggerSlope)
{
    return configure(vi, kExternal2Trigger, External2TriggerLevel, External2TriggerSlope);
}

// Like the two external triggers, it writes level and slope without making video the trigger
// source.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureVideoTrigger(ViSession vi, ViReal64 VideoTriggerLevel,
                                                           ViInt32 VideoTriggerSlope)
{
    return configure(vi, kVideoTrigger, VideoTriggerLevel, VideoTriggerSlope);
}

}  // extern "C"

// ---- the analyzer's own settings ---------------------------------------------

namespace zemro::configuration {
namespace {

// clang-format off
constexpr auto kBandRatio = settings(
    step<Bool>(ZEMRO_ATTR_BAND_RATIO_AUTO,                2, "BandRatioAuto"),
    step<Int>(ZEMRO_ATTR_BAND_RATIO,                      3, "BandRatio", kIfAutoOff));
// The same flag-and-value pattern as the band ratio, but the ratio is a real number here and an
// integer there; the step type must match the parameter type of both the configure and the get.
constexpr auto kVideoRatio = settings(
    step<Bool>(ZEMRO_ATTR_VIDEO_RATIO_AUTO,               2, "VideoRatioAuto"),
    step<Real>(ZEMRO_ATTR_VIDEO_RATIO,                    3, "VideoRatio", kIfAutoOff));
// One row serves two parameter spellings: the configure calls it filterShape, the get FilterShape.
// The second label comes after the condition in the argument list, which is why Only::Always is
// spelt out here while other rows leave it away.
constexpr auto kFilterShape = settings(
    step<Int>(ZEMRO_ATTR_FILTER_SHAPE,                    3, "filterShape", Only::Always, "FilterShape"));
constexpr auto kFrequencyStep = settings(
    step<Bool>(ZEMRO_ATTR_FREQUENCY_STEP_AUTO,            2, "FrequencyStepAuto"),
    step<Real>(ZEMRO_ATTR_FREQUENCY_STEP,                 3, "FrequencyStep", kIfAutoOff));
// The span has an attribute of its own on this path, in contrast to the centre/span call, which
// turns the span into two edges first.
constexpr auto kFrequencySpan = settings(
    step<Real>(ZEMRO_ATTR_FREQUENCY_SPAN,                 3, "FrequencySpan"));
constexpr auto kSweepType = settings(
    step<Bool>(ZEMRO_ATTR_SWEEP_TYPE_AUTO,                2, "SweepTypeAuto"),
    step<Int>(ZEMRO_ATTR_SWEEP_TYPE,                      3, "SweepType", kIfAutoOff));
// Governs the rule by which an automatic sweep type is picked, with its own auto flag. It is a
// different pair of attributes from kSweepType, so setting one row leaves the other's flag alone.
constexpr auto kSweepTypeRules = settings(
    step<Bool>(ZEMRO_ATTR_SWEEP_TYPE_AUTO_RULE_AUTO,      2, "SweepTypeAutoRuleAuto"),
    step<Int>(ZEMRO_ATTR_SWEEP_TYPE_AUTO_RULE,            3, "SweepTypeAutoRule", kIfAutoOff));
constexpr auto kFFTWidth = settings(
    step<Bool>(ZEMRO_ATTR_FFT_WIDTH_AUTO,                 2, "FFTWidthAuto"),
    step<Real>(ZEMRO_ATTR_FFT_WIDTH,                      3, "FFTWidth", kIfAutoOff));
// Built without the session lock, for the configure and the get alike, since both use this row.
// The same goes for the display rows that follow.
constexpr auto kAverageSwitch = unlockedSettings(
    step<Bool>(ZEMRO_ATTR_AVERAGE_SWITCH,                 2, "AverageSwitch"));
constexpr auto kDisplayGrid = unlockedSettings(
    step<Bool>(ZEMRO_ATTR_DISPLAY_GRID_STATE,             2, "DisplayGridState"));
constexpr auto kDisplayLine = unlockedSettings(
    step<Bool>(ZEMRO_ATTR_DISPLAY_LINE_STATE,             2, "DisplayLineState"),
    step<Real>(ZEMRO_ATTR_DISPLAY_LINE,                   3, "DisplayLine", kIfOn));
constexpr auto kDisplayAnnotation = unlockedSettings(
    step<Bool>(ZEMRO_ATTR_DISPLAY_ANNOTATION_STATE,       2, "DisplayAnnotationState"));
constexpr auto kDisplayFrequency = unlockedSettings(
    step<Bool>(ZEMRO_ATTR_DISPLAY_FREQUENCY_STATE,        2, "DisplayFrequencyState"));
constexpr auto kCouplingType = settings(
    step<Int>(ZEMRO_ATTR_INPUT_COUPLING_TYPE,             2, "InputCouplingType"));
constexpr auto kFeed = settings(
    step<Int>(ZEMRO_ATTR_INPUT_FEED,                      2, "InputFEED"));
constexpr auto kFeedAreference = settings(
    step<Int>(ZEMRO_ATTR_INPUT_FEED_AREFERENCE,           2, "InputFEEDAreference"));
constexpr auto kRoscSource = settings(
    step<Int>(ZEMRO_ATTR_INPUT_ROSC_SOURCE,               2, "InputROSCSource"));
constexpr auto kAuxOutput = settings(
    step<Int>(ZEMRO_ATTR_AUX_OUTPUT,                      2, "AUXOutput"));
constexpr auto kSif = settings(
    step<Real>(ZEMRO_ATTR_AUX_OUTPUT_SIF,                 2, "AUXOutputSIF"));
constexpr auto kAif = settings(
    step<Real>(ZEMRO_ATTR_AUX_OUTPUT_AIF,                 2, "AUXOutputAIF"));
// Switch and level are two separate rows with separate calls, so the level can be set while the
// switch is off; no condition ties them together.
constexpr auto kIfAutoGainSwitch = settings(
    step<Bool>(ZEMRO_ATTR_IF_AUTO_GAIN_SWITCH,            2, "IFAUTOGainSwitch"));
constexpr auto kIfAutoGainLevel = settings(
    step<Int>(ZEMRO_ATTR_IF_AUTO_GAIN_LEVEL,              2, "IFAUTOGainLevel"));
// There is no switch in front, so both steps are made on each configure. The delay of this trigger
// is held in kBurstTriggerDelay.
constexpr auto kBurstTrigger = settings(
    step<Real>(ZEMRO_ATTR_BURST_TRIGGER_LEVEL,            2, "BurstTriggerLevel"),
    step<Int>(ZEMRO_ATTR_BURST_TRIGGER_SLOPE,             3, "BurstTriggerSlope"));
// Period, offset and hold-off are one row each, so that a caller can change one without supplying
// the others.
constexpr auto kFramTriggerPeriod = settings(
    step<Real>(ZEMRO_ATTR_FRAM_TRIGGER_PERIOD,            2, "FRAMTriggerPeriod"));
constexpr auto kFramTriggerOffset = settings(
    step<Real>(ZEMRO_ATTR_FRAM_TRIGGER_OFFSET,            2, "FRAMTriggerOffset"));
constexpr auto kFramTriggerHoldOff = settings(
    step<Real>(ZEMRO_ATTR_FRAM_TRIGGER_HOLDOFF,           2, "FRAMTriggerHoldoff"));
// The video delay is set whatever its switch; the other delays only behind a switch that is on.
constexpr auto kVideoTriggerDelay = settings(
    step<Bool>(ZEMRO_ATTR_VIDEO_TRIGGER_DELAY_SWITCH,     2, "VideoTriggerDelaySwitch"),
    step<Real>(ZEMRO_ATTR_VIDEO_TRIGGER_DELAY,            3, "VideoTriggerDelay"));
// The attribute names carry no digit for the first external input, while the labels say External1
// to match the parameter names. With the switch false, the delay argument is ignored.
constexpr auto kExternal1TriggerDelay = settings(
    step<Bool>(ZEMRO_ATTR_EXTERNAL_TRIGGER_DELAY_SWITCH,  2, "External1TriggerDelaySwitch"),
    step<Real>(ZEMRO_ATTR_EXTERNAL_TRIGGER_DELAY,         3, "External1TriggerDelay", kIfOn));
constexpr auto kExternal2TriggerDelay = settings(
    step<Bool>(ZEMRO_ATTR_EXTERNAL2_TRIGGER_DELAY_SWITCH, 2, "External2TriggerDelaySwitch"),
    step<Real>(ZEMRO_ATTR_EXTERNAL2_TRIGGER_DELAY,        3, "External2TriggerDelay", kIfOn));
// Same rule as the two external delays: switch true and 1.0e-3 set both attributes, switch false
// sets the switch alone.
constexpr auto kBurstTriggerDelay = settings(
    step<Bool>(ZEMRO_ATTR_BURST_TRIGGER_DELAY_SWITCH,     2, "BurstTriggerDelaySwitch"),
    step<Real>(ZEMRO_ATTR_BURST_TRIGGER_DELAY,            3, "BurstTriggerDelay", kIfOn));
constexpr auto kAdcDither = settings(
    step<Bool>(ZEMRO_ATTR_ADC_DITHER_AUTO,                2, "ADCDitherAuto"),
    step<Int>(ZEMRO_ATTR_ADC_DITHER,                      3, "ADCDither", kIfAutoOff));
constexpr auto kAverageCount = settings(
    step<Int>(ZEMRO_ATTR_AVERAGE_COUNT,                   2, "AverageCount"));
constexpr auto kAverageType = settings(
    step<Bool>(ZEMRO_ATTR_AVERAGE_TYPE_AUTO,              2, "AverageTypeAuto"),
    step<Int>(ZEMRO_ATTR_AVERAGE_TYPE,                    3, "AverageType", kIfAutoOff));
constexpr auto kPhaseNoiseOpt = settings(
    step<Bool>(ZEMRO_ATTR_PHASENOISE_OPT_AUTO,            2, "PhaseNoiseOptAuto"),
    step<Int>(ZEMRO_ATTR_PHASENOISE_OPT,                  3, "PhaseNoiseOptType", kIfAutoOff));
// The attribute is spelt PRESELECTER and the label Preselector; the label follows the parameter
// name.
constexpr auto kPreselectorSwitch = settings(
    step<Bool>(ZEMRO_ATTR_PRESELECTER_SWITCH,             2, "PreselectorSwitch"));
// The n-dB pair configures the measurement and reads the level and its result.
constexpr auto kNdbConfigure = settings(
    step<Bool>(ZEMRO_ATTR_NDB_AUTO,                       2, "NDBAuto"),
    step<Real>(ZEMRO_ATTR_NDB,                            3, "NDB", kIfAutoOff));
// A row of its own because the get has other outputs than the configure: the level moves from
// position 3 to 2, the result takes 3, and the auto flag is not read at all. It also goes without
// the lock that kNdbConfigure holds.
constexpr auto kNdbGet = unlockedSettings(
    step<Real>(ZEMRO_ATTR_NDB,                            2, "NDB"),
    step<Real>(ZEMRO_ATTR_NDB_RESULT,                     3, "NDBResult"));
// Used by a configure call alone; there is no matching get for it.
constexpr auto kMeasureControl = settings(
    step<Int>(ZEMRO_ATTR_MEASURE_CONTROL_TYPE,            2, "MeasureControlType"));

// The frame trigger's sync source decides which attributes carry its level
// and slope; with any other source (4 is off) there are none.
constexpr auto kFramSync = settings(
    step<Int>(ZEMRO_ATTR_FRAM_TRIGGER_SYNC,               2, "FRAMTriggerSYNC"));
// Each entry ties one sync source to the row that holds its level and slope. All the rows have the
// same value types, a real and an integer, so one pointer type can stand for whichever is chosen.
// A new source with a level and slope needs an entry here and nothing in the two functions that
// use the table.
constexpr struct {
    // Matched against the caller's value in the configure and against the value read back in the
    // get.
    ViInt32 sync;
    // Held by value in a constant with static lifetime, so the pointer that framTriggerBySync
    // returns stays valid. The positions 2 and 3 are those in the list of
    // ZEMRO_ConfigureFRAMTrigger without its sync parameter counted.
    Settings<ViReal64, ViInt32> levelAndSlope;
} kFramBySync[] = {
    {ZEMRO_VAL_FRAM_TRIGGER_SYNC_EXTERNAL1, settings(
        step<Real>(ZEMRO_ATTR_FRAM_TRIGGER_SYNC_EXT1_LEVEL, 2, "FRAMTriggerSYNCEXT1Level"),
        step<Int>(ZEMRO_ATTR_FRAM_TRIGGER_SYNC_EXT1_SLOPE,  3, "FRAMTriggerSYNCEXT1Slope"))},
    {ZEMRO_VAL_FRAM_TRIGGER_SYNC_EXTERNAL2, settings(
        step<Real>(ZEMRO_ATTR_FRAM_TRIGGER_SYNC_EXT2_LEVEL, 2, "FRAMTriggerSYNCEXT2Level"),
        step<Int>(ZEMRO_ATTR_FRAM_TRIGGER_SYNC_EXT2_SLOPE,  3, "FRAMTriggerSYNCEXT2Slope"))},
    {ZEMRO_VAL_FRAM_TRIGGER_SYNC_RF_BURST, settings(
        step<Real>(ZEMRO_ATTR_FRAM_TRIGGER_SYNC_RFB_LEVEL,  2, "FRAMTriggerSYNCRFBLevel"),
        step<Int>(ZEMRO_ATTR_FRAM_TRIGGER_SYNC_RFB_SLOPE,   3, "FRAMTriggerSYNCRFBSlope"))},
};

// Commands that change settings behind the engine's back: what each sends,
// and the cached attributes it leaves stale, so that the next get asks.
constexpr ViAttr kSpanEdges[] = {ZEMRO_ATTR_FREQUENCY_START, ZEMRO_ATTR_FREQUENCY_STOP};
// Flag and value are listed together for each coupling, since the command can change both. If just
// the flags were dropped, a get could still return a bandwidth cached from before the command.
constexpr ViAttr kCouplings[] = {
    ZEMRO_ATTR_RESOLUTION_BANDWIDTH, ZEMRO_ATTR_RESOLUTION_BANDWIDTH_AUTO,
    ZEMRO_ATTR_VIDEO_BANDWIDTH,      ZEMRO_ATTR_VIDEO_BANDWIDTH_AUTO,
    ZEMRO_ATTR_SWEEP_TIME,           ZEMRO_ATTR_SWEEP_TIME_AUTO,
    ZEMRO_ATTR_ATTENUATION,          ZEMRO_ATTR_ATTENUATION_AUTO,
};
// Binds a command to the attributes it affects, so that direct() can handle all four commands with
// the same code.
struct DirectCommand {
    // Handed to print as the format string itself, so a percent sign in it would be taken as a
    // conversion. The newline that ends the message is part of the text.
    const char *command;
    // A view that owns nothing; it has to refer to an array with static lifetime, as kSpanEdges
    // and kCouplings do.
    std::span<const ViAttr> changes;
};
constexpr DirectCommand kCoupleAll{":COUPle ALL\n", kCouplings};
// A change of span moves both edges, so start and stop are dropped together, here and for the two
// span commands below.
constexpr DirectCommand kFullSpan{":FREQ:SPAN:FULL\n", kSpanEdges};
constexpr DirectCommand kPrevSpan{":FREQ:SPAN:PREV\n", kSpanEdges};
// Zero span brings start and stop to the same frequency. With edges cached at 9.0e8 and 1.1e9, a
// get without the invalidation could go on returning those two.
constexpr DirectCommand kZeroSpan{":FREQ:SPAN 0Hz\n", kSpanEdges};
// clang-format on

const Settings<ViReal64, ViInt32> *framTriggerBySync(ViInt32 sync)
{
    // Iterates by reference on purpose: the address of the entry's row is returned, and with a
    // copy it would point to a loop variable that is gone.
    for (const auto &s : kFramBySync)
        if (s.sync == sync) return &s.levelAndSlope;
    // Null means that the source has no level and slope; both callers test for it and then leave
    // those two alone.
    return nullptr;
}

// Unguarded: made also while simulating, and then it fails on the null I/O
// handle.  Only a command that went out leaves the cache stale.
ViStatus direct(ViSession vi, const DirectCommand &c)
{
    // Creates a frame of its own, so the four exported calls that end here need nothing but the
    // session and a command.
    Frame f(vi);
    f.unguarded().print(c.command);
    // Must follow the print, because whether the cache is stale depends on the outcome of the
    // send.
    for (ViAttr id : c.changes) f.invalidate(id);
    // Returned without a status check, unlike the trace type's direct write.
    return f.result();
}

}  // namespace
}  // namespace zemro::configuration

using namespace zemro::configuration;
using zemro::Frame;

extern "C" {

// BandRatio is ignored when BandRatioAuto is true: true with 10 sets the flag alone, false with 10
// sets the flag and then the ratio.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureBandRatio(ViSession vi, ViBoolean BandRatioAuto, ViInt32 BandRatio)
{
    return configure(vi, kBandRatio, BandRatioAuto, BandRatio);
}
// The row's condition concerns the configure, so both outputs are read whatever the flag turns out
// to be. The same holds for the other flag-and-value gets below.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetBandRatio(ViSession vi, ViBoolean *BandRatioAuto, ViInt32 *BandRatio)
{
    return readBack(vi, kBandRatio, BandRatioAuto, BandRatio);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureVideoRatio(ViSession vi, ViBoolean VideoRatioAuto, ViReal64 VideoRatio)
{
    return configure(vi, kVideoRatio, VideoRatioAuto, VideoRatio);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetVideoRatio(ViSession vi, ViBoolean *VideoRatioAuto, ViReal64 *VideoRatio)
{
    return readBack(vi, kVideoRatio, VideoRatioAuto, VideoRatio);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFilterShape(ViSession vi, ViInt32 filterShape)
{
    return configure(vi, kFilterShape, filterShape);
}
// Reads through the same row as the configure, but errors about the pointer go by the row's second
// label.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFilterShape(ViSession vi, ViInt32 *FilterShape)
{
    return readBack(vi, kFilterShape, FilterShape);
}
// The misspelt parameter name does not reach the error text, which takes its label from the row.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyStep(ViSession vi, ViBoolean FrequencyStepAuto,
                                                            ViReal64 FrequcenyStep)
{
    return configure(vi, kFrequencyStep, FrequencyStepAuto, FrequcenyStep);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFrequencyStep(ViSession vi, ViBoolean *FrequencyStepAuto,
                                                      ViReal64 *FrequcenyStep)
{
    return readBack(vi, kFrequencyStep, FrequencyStepAuto, FrequcenyStep);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencySpan(ViSession vi, ViReal64 frequencySPAN)
{
    return configure(vi, kFrequencySpan, frequencySPAN);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFrequencySpan(ViSession vi, ViReal64 *FrequencySpan)
{
    return readBack(vi, kFrequencySpan, FrequencySpan);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSweepType(ViSession vi, ViBoolean sweepTypeAuto, ViInt32 sweepType)
{
    return configure(vi, kSweepType, sweepTypeAuto, sweepType);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetSweepType(ViSession vi, ViBoolean *SweepTypeAuto, ViInt32 *SweepType)
{
    return readBack(vi, kSweepType, SweepTypeAuto, SweepType);
}
// Sets the rule for the automatic choice, not the sweep type itself; that takes
// ZEMRO_ConfigureSweepType.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSweepTypeRules(ViSession vi, ViBoolean sweepAutoRuleAuto,
                                                             ViInt32 sweepTypeAutoRule)
{
    return configure(vi, kSweepTypeRules, sweepAutoRuleAuto, sweepTypeAutoRule);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetSweepTypeRules(ViSession vi, ViBoolean *SweepTypeAutoRuleAuto,
                                                       ViInt32 *SweepTypeAutoRule)
{
    return readBack(vi, kSweepTypeRules, SweepTypeAutoRuleAuto, SweepTypeAutoRule);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFFTWidth(ViSession vi, ViBoolean FFTWidthAuto, ViReal64 FFTWidth)
{
    return configure(vi, kFFTWidth, FFTWidthAuto, FFTWidth);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFFTWidth(ViSession vi, ViBoolean *FFTWidthAuto, ViReal64 *FFTWidth)
{
    return readBack(vi, kFFTWidth, FFTWidthAuto, FFTWidth);
}
// Runs without the session lock, so a caller that needs this together with other settings as one
// unit has to do its own locking.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAverageSwitch(ViSession vi, ViBoolean AverageSwitch)
{
    return configure(vi, kAverageSwitch, AverageSwitch);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAverageSwitch(ViSession vi, ViBoolean *AverageSwitch)
{
    return readBack(vi, kAverageSwitch, AverageSwitch);
}
// The spelling Dispaly is part of the exported symbol, here and in the other display calls, so
// correcting it would break programs that link to it.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureDispalyGrid(ViSession vi, ViBoolean DisplayGridState)
{
    return configure(vi, kDisplayGrid, DisplayGridState);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetDispalyGrid(ViSession vi, ViBoolean *DisplayGridState)
{
    return readBack(vi, kDisplayGrid, DisplayGridState);
}
// To move the line, the state must be passed as true in the same call; a level given with false is
// not stored for later.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureDispalyLine(ViSession vi, ViBoolean DisplayLineState, ViReal64 DisplayLine)
{
    return configure(vi, kDisplayLine, DisplayLineState, DisplayLine);
}
// Reads the level also when the line is off, which is where it differs from the configure.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetDispalyLine(ViSession vi, ViBoolean *DisplayLineState, ViReal64 *DisplayLine)
{
    return readBack(vi, kDisplayLine, DisplayLineState, DisplayLine);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureDispalyAnnotation(ViSession vi, ViBoolean DisplayAnnotationState)
{
    return configure(vi, kDisplayAnnotation, DisplayAnnotationState);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetDispalyAnnotation(ViSession vi, ViBoolean *DisplayAnnotationState)
{
    return readBack(vi, kDisplayAnnotation, DisplayAnnotationState);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureDispalyFREQuency(ViSession vi, ViBoolean DisplayFrequencyState)
{
    return configure(vi, kDisplayFrequency, DisplayFrequencyState);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetDispalyFREQuency(ViSession vi, ViBoolean *DisplayFrequencyState)
{
    return readBack(vi, kDisplayFrequency, DisplayFrequencyState);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureCouplingType(ViSession vi, ViInt32 CouplingType)
{
    return configure(vi, kCouplingType, CouplingType);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetCouplingType(ViSession vi, ViInt32 *CouplingType)
{
    return readBack(vi, kCouplingType, CouplingType);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFEED(ViSession vi, ViInt32 FEED) { return configure(vi, kFeed, FEED); }
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFEED(ViSession vi, ViInt32 *FEED) { return readBack(vi, kFeed, FEED); }
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFEEDAreference(ViSession vi, ViInt32 InputFEEDAreference)
{
    return configure(vi, kFeedAreference, InputFEEDAreference);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFEEDAreference(ViSession vi, ViInt32 *InputFEEDAreference)
{
    return readBack(vi, kFeedAreference, InputFEEDAreference);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureROSCillatorSource(ViSession vi, ViInt32 ROSCillatorSource)
{
    return configure(vi, kRoscSource, ROSCillatorSource);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetROSCillatorSource(ViSession vi, ViInt32 *ROSCillatorSource)
{
    return readBack(vi, kRoscSource, ROSCillatorSource);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAUXOutput(ViSession vi, ViInt32 AUXOutput)
{
    return configure(vi, kAuxOutput, AUXOutput);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAUXOutput(ViSession vi, ViInt32 *AUXOutput)
{
    return readBack(vi, kAuxOutput, AUXOutput);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSIF(ViSession vi, ViReal64 SIF) { return configure(vi, kSif, SIF); }
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetSIF(ViSession vi, ViReal64 *SIF) { return readBack(vi, kSif, SIF); }
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAIF(ViSession vi, ViReal64 AIF) { return configure(vi, kAif, AIF); }
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAIF(ViSession vi, ViReal64 *AIF) { return readBack(vi, kAif, AIF); }
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureIFAUTOGainSwitch(ViSession vi, ViBoolean IFAUTOGainSwitch)
{
    return configure(vi, kIfAutoGainSwitch, IFAUTOGainSwitch);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetIFAUTOGainSwitch(ViSession vi, ViBoolean *IFAUTOGainSwitch)
{
    return readBack(vi, kIfAutoGainSwitch, IFAUTOGainSwitch);
}
// Sets the level whatever the gain switch is; it does not turn the switch on.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureIFAUTOGainLevel(ViSession vi, ViInt32 IFAUTOGainLevel)
{
    return configure(vi, kIfAutoGainLevel, IFAUTOGainLevel);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetIFAUTOGainLevel(ViSession vi, ViInt32 *IFAUTOGainLevel)
{
    return readBack(vi, kIfAutoGainLevel, IFAUTOGainLevel);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureBurstTrigger(ViSession vi, ViReal64 BurstTriggerLevel,
                                                           ViInt32 BurstTriggerSlope)
{
    return configure(vi, kBurstTrigger, BurstTriggerLevel, BurstTriggerSlope);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetBurstTrigger(ViSession vi, ViReal64 *BurstTriggerLevel,
                                                     ViInt32 *BurstTriggerSlope)
{
    return readBack(vi, kBurstTrigger, BurstTriggerLevel, BurstTriggerSlope);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFRAMTriggerPeriod(ViSession vi, ViReal64 FRAMTriggerPeriod)
{
    return configure(vi, kFramTriggerPeriod, FRAMTriggerPeriod);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFRAMTriggerPeriod(ViSession vi, ViReal64 *FRAMTriggerPeriod)
{
    return readBack(vi, kFramTriggerPeriod, FRAMTriggerPeriod);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFRAMTriggerOffset(ViSession vi, ViReal64 FRAMTriggerOffset)
{
    return configure(vi, kFramTriggerOffset, FRAMTriggerOffset);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFRAMTriggerOffset(ViSession vi, ViReal64 *FRAMTriggerOffset)
{
    return readBack(vi, kFramTriggerOffset, FRAMTriggerOffset);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFRAMTriggerHoldOff(ViSession vi, ViReal64 FRAMTriggerHoldoff)
{
    return configure(vi, kFramTriggerHoldOff, FRAMTriggerHoldoff);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFRAMTriggerHoldOff(ViSession vi, ViReal64 *FRAMTriggerHoldOff)
{
    return readBack(vi, kFramTriggerHoldOff, FRAMTriggerHoldOff);
}
// Switch false with a delay of 1.0e-3 still sets both attributes, so a delay can be prepared here
// before it is switched on. The external and burst delay calls drop the value in that case.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureVideoTriggerDelay(ViSession vi, ViBoolean VideoTriggerDelaySwitch,
                                                                ViReal64 VideoTriggerDelay)
{
    return configure(vi, kVideoTriggerDelay, VideoTriggerDelaySwitch, VideoTriggerDelay);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetVideoTriggerDelay(ViSession vi, ViBoolean *VideoTriggerDelaySwitch,
                                                          ViReal64 *VideoTriggerDelay)
{
    return readBack(vi, kVideoTriggerDelay, VideoTriggerDelaySwitch, VideoTriggerDelay);
}
// A delay passed with the switch false is neither set nor reported, so it has to be given again
// when the switch is turned on.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureExternal1TriggerDelay(ViSession vi, ViBoolean External1TriggerDelaySwitch,
                                                                    ViReal64 External1TriggerDelay)
{
    return configure(vi, kExternal1TriggerDelay, External1TriggerDelaySwitch, External1TriggerDelay);
}
// Both outputs are filled even when the switch reads false; the delay is then the attribute's
// value, not a sign that the delay is in use.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetExternal1TriggerDelay(ViSession vi, ViBoolean *External1TriggerDelaySwitch,
                                                              ViReal64 *External1TriggerDelay)
{
    return readBack(vi, kExternal1TriggerDelay, External1TriggerDelaySwitch, External1TriggerDelay);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureExternal2TriggerDelay(ViSession vi, ViBoolean External2TriggerDelaySwitch,
                                                                    ViReal64 External2TriggerDelay)
{
    return configure(vi, kExternal2TriggerDelay, External2TriggerDelaySwitch, External2TriggerDelay);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetExternal2TriggerDelay(ViSession vi, ViBoolean *External2TriggerDelaySwitch,
                                                              ViReal64 *External2TriggerDelay)
{
    return readBack(vi, kExternal2TriggerDelay, External2TriggerDelaySwitch, External2TriggerDelay);
}
// Follows the external delays, not the video one: the delay is set only behind a switch that is
// true.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureBurstTriggerDelay(ViSession vi, ViBoolean BurstTriggerDelaySwitch,
                                                                ViReal64 BurstTriggerDelay)
{
    return configure(vi, kBurstTriggerDelay, BurstTriggerDelaySwitch, BurstTriggerDelay);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetBurstTriggerDelay(ViSession vi, ViBoolean *BurstTriggerDelaySwitch,
                                                          ViReal64 *BurstTriggerDelay)
{
    return readBack(vi, kBurstTriggerDelay, BurstTriggerDelaySwitch, BurstTriggerDelay);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureADCDither(ViSession vi, ViBoolean ADCDitherAuto, ViInt32 ADCDither)
{
    return configure(vi, kAdcDither, ADCDitherAuto, ADCDither);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetADCDither(ViSession vi, ViBoolean *ADCDitherAuto, ViInt32 *ADCDither)
{
    return readBack(vi, kAdcDither, ADCDitherAuto, ADCDither);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAverageCount(ViSession vi, ViInt32 AverageCount)
{
    return configure(vi, kAverageCount, AverageCount);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAverageCount(ViSession vi, ViInt32 *AverageCount)
{
    return readBack(vi, kAverageCount, AverageCount);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAverageType(ViSession vi, ViBoolean AverageTypeAuto, ViInt32 AverageType)
{
    return configure(vi, kAverageType, AverageTypeAuto, AverageType);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAverageType(ViSession vi, ViBoolean *AverageTypeAuto, ViInt32 *AverageType)
{
    return readBack(vi, kAverageType, AverageTypeAuto, AverageType);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigurePhaseNoiseOpt(ViSession vi, ViBoolean PhaseNoiseOptAuto,
                                                            ViInt32 PhaseNoiseOptType)
{
    return configure(vi, kPhaseNoiseOpt, PhaseNoiseOptAuto, PhaseNoiseOptType);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetPhaseNoiseOpt(ViSession vi, ViBoolean *PhaseNoiseOptAuto,
                                                      ViInt32 *PhaseNoiseOptType)
{
    return readBack(vi, kPhaseNoiseOpt, PhaseNoiseOptAuto, PhaseNoiseOptType);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigurePreselectorSwitch(ViSession vi, ViBoolean PreselectorSwitch)
{
    return configure(vi, kPreselectorSwitch, PreselectorSwitch);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetPreselectorSwitch(ViSession vi, ViBoolean *PreselectorSwitch)
{
    return readBack(vi, kPreselectorSwitch, PreselectorSwitch);
}
// An NDB passed along with NDBAuto true is ignored; the level that applies can be read with
// ZEMRO_GetNDB.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureNDB(ViSession vi, ViBoolean NDBAuto, ViReal64 NDB)
{
    return configure(vi, kNdbConfigure, NDBAuto, NDB);
}
// Not the mirror image of the configure: it returns the level and the measured result, and has no
// output for the auto flag.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetNDB(ViSession vi, ViReal64 *NDB, ViReal64 *NDBResult)
{
    return readBack(vi, kNdbGet, NDB, NDBResult);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMeasureControl(ViSession vi, ViInt32 MeasureControlType)
{
    return configure(vi, kMeasureControl, MeasureControlType);
}

// Takes one level and one slope for whichever source is chosen, and routes them to that source's
// own attributes. The level and slope of the other sources are left as they are.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFRAMTrigger(ViSession vi, ViInt32 FRAMTriggerSYNC,
                                                          ViReal64 FRAMTriggerLevel, ViInt32 FRAMTriggerSlope)
{
    Frame f(vi);
    // The source goes first, so that a refused source stops the call before a level or slope is
    // written.
    f.apply(kFramSync, FRAMTriggerSYNC);
    // The lookup uses the caller's value. For the external 1 source, the level and slope go to the
    // EXT1 pair; for 4 the pointer is null, both arguments are ignored, and the result is that of
    // the sync step.
    if (const auto *levelAndSlope = framTriggerBySync(FRAMTriggerSYNC))
        f.apply(*levelAndSlope, FRAMTriggerLevel, FRAMTriggerSlope);
    return f.result();
}
// Every output is checked first, so that nothing is asked when one is null.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFRAMTrigger(ViSession vi, ViInt32 *FRAMTriggerSYNC, ViReal64 *FRAMTriggerLevel,
                                                    ViInt32 *FRAMTriggerSlope)
{
    Frame f(vi);
    // Both pointers are required even though a source without level and slope would not use them.
    // The demand on the caller thus does not depend on how the analyzer is set at the moment.
    f.pointer(FRAMTriggerLevel, 3, "FRAMTriggerLevel").pointer(FRAMTriggerSlope, 4, "FRAMTriggerSlope");
    f.read(kFramSync, FRAMTriggerSYNC);
    // Must stand before the next line, which dereferences FRAMTriggerSYNC: after a failure the
    // pointer may be null or its target may not have been filled.
    if (!f.ok()) return f.result();
    // The source just read picks the row, so the level and slope belong to that source. With 4
    // nothing more is read, and the caller's two variables keep what they held.
    if (const auto *levelAndSlope = framTriggerBySync(*FRAMTriggerSYNC))
        f.read(*levelAndSlope, FRAMTriggerLevel, FRAMTriggerSlope);
    return f.result();
}

// Drops eight cached attributes, the bandwidths, sweep time and attenuation with their flags,
// after the command has gone out.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureCoupleAll(ViSession vi) { return direct(vi, kCoupleAll); }
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyFullSpan(ViSession vi) { return direct(vi, kFullSpan); }
// Takes no frequencies and returns none; the caller learns the restored edges from the next get of
// start and stop.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyPrevSpan(ViSession vi) { return direct(vi, kPrevSpan); }
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyZeroSpan(ViSession vi) { return direct(vi, kZeroSpan); }

// The band type has no attribute: its keyword is looked up here, and a
// value the table lacks fails before anything is sent.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFilterBand(ViSession vi, ViInt32 filterBand)
{
    Frame f(vi);
    // Stays null if the lookup fails. The print below is then skipped by the frame, so the null
    // does not get as far as %s.
    ViString keyword = nullptr;
    // Has to come before the print, both to supply the keyword and to stop the call on an unknown
    // value.
    f.keywordOf(&attrFilterBandRangeTable, filterBand, &keyword);
    // There is no invalidation after the print, since no attribute caches the band type.
    return f.unguarded().print(":BAND:TYPE %s\n", keyword).result();
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFilterBand(ViSession vi, ViInt32 *filterBand)
{
    Frame f(vi);
    // Checked before the query, so a null output costs no exchange with the instrument.
    f.pointer(filterBand, 2, "filterBand");
    // Holds the keyword of the reply; empty at the start, so it is a terminated string before
    // anything is read into it.
    ViChar token[512] = "";
    f.unguarded().token(":BAND:TYPE?\n", token);
    ViInt32 band = 0;  // the caller's value stays as it was unless the token is known
    // ok() covers the whole frame, not just this lookup. A null pointer refused above or a failed
    // query therefore also keeps the assignment from being made, and filterBand is dereferenced
    // only after its check has passed.
    if (f.valueOf(&attrFilterBandRangeTable, token, &band).ok()) *filterBand = band;
    return f.result();
}

}  // extern "C"
