// SPDX-License-Identifier: MIT
// The functions of the measurement applications.  Most set or get one
// attribute, or an automatic switch and then its value; each is one line
// naming its row below: the attribute, the parameter's position in the call
// and the label a failure is recorded with.  The reference-level and
// phase-noise marker functions talk SCPI themselves.
#include <cstdio>
#include <type_traits>

#include "ZEMRO.h"
#include "session/frame.h"
#include "session/replies.h"

using zemro::Frame;

namespace {

// set and get pass these three on unchanged. A row shared by several functions therefore needs its
// value at the same place in each of them, as kSweepTime has it third in both the setter and the
// getter.
struct Parameter {
    ViAttr attribute;
    // Counted from 1 with the session first, so a lone value is 2 and the value that follows an
    // automatic switch is 3.
    int position;
    const char *label;
};

// Whether finish runs checkStatus before it takes the result. None leaves out only that check; a
// failure of the set or get itself is still returned.
enum class Check { Status,
                   None };

// ---- the selectors ---------------------------------------------------------------------------
constexpr Parameter kMeasurementType{ZEMRO_ATTR_MEASUREMENT_TYPE, 2, "Measurement Type"};
constexpr Parameter kInstModeType{ZEMRO_ATTR_INSTMODE_TYPE, 2, "InstMode Type"};

// ---- phase noise -----------------------------------------------------------------------------
constexpr Parameter kCarrier{ZEMRO_ATTR_PNOISE_FREQUENCYCARRIER, 2, "Pnoise Frequency Carrier"};
// Takes no value from the caller: its one user writes VI_TRUE.
constexpr Parameter kCarrierSearch{ZEMRO_ATTR_PNOISE_FREQUENCYCARRIER_SEARCH, 2, "Pnoise Frequency Carrier Search"};
constexpr Parameter kStartOffset{ZEMRO_ATTR_PNOISE_FREQUENCY_STARTOFFSET, 2, "Pnoise Frequency StartOffset"};
constexpr Parameter kStopOffset{ZEMRO_ATTR_PNOISE_FREQUENCY_STOPOFFSET, 3, "Pnoise Frequency StopOffset"};
constexpr Parameter kLogPlot{ZEMRO_ATTR_PNOISE_LOGPLOT, 2, "Pnoise Logplot"};

// ---- basic I/Q analysis (the centre, sweep points, average count and
// continuous sweep serve analog demodulation too) -------------------------------------------
constexpr Parameter kCenter{ZEMRO_ATTR_BASIC_FREQUENCY_CENTER, 2, "Basic Frequency Center"};
constexpr Parameter kBasicAttenuationAuto{ZEMRO_ATTR_BASIC_FREQUENCY_ATTENUATION_AUTO, 2, "Basic Frequency Attenuation Auto"};
constexpr Parameter kBasicAttenuation{ZEMRO_ATTR_BASIC_FREQUENCY_ATTENUATION, 3, "Basic Frequency Attenuation"};
constexpr Parameter kBasicSpan{ZEMRO_ATTR_BASIC_SPAN_BWIDTH, 2, "Basic Span BWidth"};
constexpr Parameter kBasicBandwidthAuto{ZEMRO_ATTR_BASIC_BANDWIDTH_RESOLUTION_AUTO, 2, "Basic BandWidth Resolution Auto"};
constexpr Parameter kBasicBandwidth{ZEMRO_ATTR_BASIC_BANDWIDTH_RESOLUTION, 3, "Basic BandWidth Resolution"};
// Used by both the basic and the analog demodulation setter, so a failure in either is recorded
// with this one label.
constexpr Parameter kSweepPoints{ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_POINTS, 2, "Basic Sweep Points"};
constexpr Parameter kSweepLength{ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_LENGTH, 2, "Basic MeasurementSet Sweep Length"};
constexpr Parameter kContinuous{ZEMRO_ATTR_BASIC_MEASUREMENTCONTROL_SWEEP_CONTINUOUS, 2, "Basic MeasurementControl Sweep Continuous"};
constexpr Parameter kAverageCount{ZEMRO_ATTR_BASIC_MEASUREMENTSET_AVERAGE_COUNT, 2, "Basic Measurement Average Count"};
// Unlike the average count, the average mode has a row of its own for each application;
// kDemodAverageMode is the other.
constexpr Parameter kBasicAverageMode{ZEMRO_ATTR_BASIC_MEASUREMENTSET_AVERAGE_MODE, 2, "Basic Measurement Average Mode"};
constexpr Parameter kSweepTimeAuto{ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_TIME_AUTO, 2, "Basic MeasurementSet Sweep Time Auto"};
constexpr Parameter kSweepTime{ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_TIME, 3, "Basic MeasurementSet Sweep Time"};

// ---- analog demodulation ---------------------------------------------------------------------
constexpr Parameter kDemodReferenceLevel{ZEMRO_ATTR_ANALOGDEMOD_FREQUENCY_REFERRENCE_LEVEL, 2, "Basic Frequency Reference Level"};
constexpr Parameter kDemodAttenuationAuto{ZEMRO_ATTR_ANALOGDEMOD_FREQUENCY_ATTENUATION_AUTO, 2, "AnalogDemod Frequency Attenuation Auto"};
constexpr Parameter kDemodAttenuation{ZEMRO_ATTR_ANALOGDEMOD_FREQUENCY_ATTENUATION, 3, "AnalogDemod Frequency Attenuation"};
constexpr Parameter kDemodSpan{ZEMRO_ATTR_ANALOGDEMOD_SPAN_BWIDTH, 2, "AnalogDemod Span BWidth"};
constexpr Parameter kRfBandwidthAuto{ZEMRO_ATTR_ANALOGDEMOD_RFBANDWIDTH_RESOLUTION_AUTO, 2, "AnalogDemod RFBandWidth Resolution Auto"};
constexpr Parameter kRfBandwidth{ZEMRO_ATTR_ANALOGDEMOD_RFBANDWIDTH_RESOLUTION, 3, "AnalogDemod RFBandWidth Resolution"};
constexpr Parameter kAfBandwidthAuto{ZEMRO_ATTR_ANALOGDEMOD_AFBANDWIDTH_RESOLUTION_AUTO, 2, "AnalogDemod AFBandWidth Resolution Auto"};
constexpr Parameter kAfBandwidth{ZEMRO_ATTR_ANALOGDEMOD_AFBANDWIDTH_RESOLUTION, 3, "AnalogDemod AFBandWidth Resolution"};
constexpr Parameter kDemodAverageMode{ZEMRO_ATTR_ANALOGDEMOD_MEASUREMENTSET_AVERAGE_MODE, 2, "AnalogDemod MeasureMentSet Average Mode"};
// The three filter rows are written with a ViInt32, so they go through Frame::set and not
// setBoolean, although their names end in State.
constexpr Parameter kHighPass{ZEMRO_ATTR_ANALOGDEMOD_FILTERSET_HIGHPASS_STATE, 2, "AnalogDemod FilterSet Highpass State"};
constexpr Parameter kLowPass{ZEMRO_ATTR_ANALOGDEMOD_FILTERSET_LOWPASS_STATE, 2, "AnalogDemod FilterSet Lowpass State"};
constexpr Parameter kDeemphasis{ZEMRO_ATTR_ANALOGDEMOD_FILTERSET_DEMPHASISPASS_STATE, 2, "AnalogDemod FilterSet DEMPhasispass State"};

// The static type of the value picks the Frame call, so what a caller passes matters: a ViBoolean
// goes to setBoolean, while a ViInt32 or ViReal64 goes to set.
template <class T>
Frame &set(Frame &f, const Parameter &p, T value)
{
    // Decided at compile time, so the branch not taken is never instantiated for that T. ViBoolean
    // is a typedef of ViUInt16, so a value of either name takes this branch.
    if constexpr (std::is_same_v<T, ViBoolean>) return f.setBoolean(p.attribute, value, p.position, p.label);
    else return f.set(p.attribute, value, p.position, p.label);
}

// No split by type is needed here: the pointer's type selects the Frame::get, for a ViBoolean too.
// The caller's own address is passed on, with no local copy in between.
template <class T>
Frame &get(Frame &f, const Parameter &p, T *value)
{
    return f.get(p.attribute, value, p.position, p.label);
}

// checkStatus yields a Frame again, so both choices end in the same result call, and an error
// found by the check is part of what is returned.
ViStatus finish(Frame &f, Check check) { return (check == Check::Status ? f.checkStatus() : f).result(); }

// T is deduced from the argument, so the exported functions pass their typed parameters straight
// through. Status is checked unless the caller says Check::None.
template <class T>
ViStatus configure(ViSession vi, const Parameter &p, T value, Check check = Check::Status)
{
    Frame f(vi);
    set(f, p, value);
    return finish(f, check);
}

// The value follows only a switch of VI_FALSE; any other switch value sets
// the switch alone.
ViStatus configureAuto(ViSession vi, const Parameter &autoSwitch, ViBoolean on, const Parameter &value, ViReal64 v)
{
    // One Frame spans both writes, so the switch and its value are set under one hold of the
    // session lock and share one status check.
    Frame f(vi);
    set(f, autoSwitch, on);
    // With VI_TRUE and 20.0 only the switch is written and the 20.0 is ignored without an error;
    // with VI_FALSE and 20.0 the switch goes first and then the value.
    if (on == VI_FALSE) set(f, value, v);
    return finish(f, Check::Status);
}

// A null output is refused before anything is asked, so that a getter of
// two values never leaves the first one written when the second is null.
template <class T>
ViStatus query(ViSession vi, const Parameter &p, T *value, const char *name, Check check = Check::Status)
{
    Frame f(vi);
    // The pointer test and the get report the same position, but name is the parameter's name in
    // the call while the row's label names the attribute.
    f.pointer(value, p.position, name);
    // The get is an argument of finish, so it has run before any status check is made.
    return finish(get(f, p, value), check);
}

// The reply to a numbered query, checked before it becomes the value.
ViStatus queryReal(ViSession vi, ViSession io, const char *format, ViInt32 number, ViReal64 *out)
{
    // The longest query here, the reference level's, is 24 characters without its number; a
    // ViInt32 adds at most 11, so 35 and the terminator fit well within 96.
    char text[96];
    // The text is built first because it serves twice, as what is sent and as the query named when
    // the reply is unexpected. The format must hold exactly one %d: marker 2 turns MARK%d into
    // MARK2.
    std::snprintf(text, sizeof text, format, number);
    // Sent through "%s" so that the finished text is not read as a format a second time.
    ViStatus s = viPrintf(io, "%s", text);
    // VISA errors are negative; positive values are completion codes or warnings and let the query
    // go on.
    if (s < 0) return s;
    char reply[zemro::kReplyMax + 1];
    bool truncated = false;
    // A reply that was cut short is told through truncated and not through the status, so it has
    // to be tested separately below.
    if ((s = zemro::readWholeReply(io, reply, truncated)) < 0) return s;
    ViReal64 v = 0;
    // A cut number can still parse: 1.25E+09 shortened to 1.25E+0 would read as 1.25. Parsing goes
    // into a local, so the caller's value stays untouched on either failure.
    if (truncated || !zemro::scpi::parseReal(reply, v)) return zemro::unexpectedReply(vi, text, reply, "a number");
    *out = v;
    // A plain 0, so that a positive completion code left in s does not reach the caller.
    return 0;
}

}  // namespace

extern "C" {

// ---- the selectors ---------------------------------------------------------------------------
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMeasurementType(ViSession vi, ViInt32 measurementType)
{
    return configure(vi, kMeasurementType, measurementType);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureInstModeType(ViSession vi, ViInt32 instrumentModeType)
{
    return configure(vi, kInstModeType, instrumentModeType);
}

// ---- phase noise -----------------------------------------------------------------------------
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_PNoise_FrequencyCarrier(ViSession vi, ViReal64 CarrierFrequency)
{
    return configure(vi, kCarrier, CarrierFrequency);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_PNoise_FrequencyCarrierSearchExecute(ViSession vi)
{
    // VI_TRUE is a plain integer constant; without the cast T would be int and set would not
    // choose setBoolean.
    return configure(vi, kCarrierSearch, static_cast<ViBoolean>(VI_TRUE));
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_PNoise_FrequencyOffset(ViSession vi, ViReal64 StartOffset, ViReal64 StopOffset)
{
    // Both offsets go out under one Frame, start before stop, with a single status check after the
    // pair. They are not compared with each other here.
    Frame f(vi);
    set(f, kStartOffset, StartOffset);
    set(f, kStopOffset, StopOffset);
    return finish(f, Check::Status);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_PNoise_LogPlotConfigure(ViSession vi)
{
    return configure(vi, kLogPlot, static_cast<ViBoolean>(VI_TRUE));
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_PNoise_MarkerConfigure(ViSession vi, ViInt32 Marker, ViReal64 XFrequency, ViInt32 XPosition)
{
    Frame f(vi);
    // Must come before the first instrument call, as in the other functions here that send SCPI
    // themselves.
    f.unguarded();
    f.instrument([&](ViSession io) { return viPrintf(io, " :CALC:LPL:MARK%d:X %lf\n", Marker, XFrequency); });
    f.instrument([&](ViSession io) {
        // %lf takes a double from the variable arguments, so the ViInt32 has to be converted
        // first; position 3 is sent as 3.000000.
        return viPrintf(io, " :CALC:LPL:MARK%d:X:POS %lf\n", Marker, static_cast<ViReal64>(XPosition));
    });
    // The marker functions take the result directly, without the checkStatus that the
    // reference-level functions make through finish.
    return f.result();
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_PNoise_MarkerQuery(ViSession vi, ViInt32 Marker, ViReal64 *XFrequency,
                                                        ViReal64 *XPosition, ViReal64 *YPhasisNoise)
{
    Frame f(vi);
    // The marker number is parameter 2, so the outputs count from 3. They are tested together
    // before the first query is sent.
    f.pointer(XFrequency, 3, "XFrequency").pointer(XPosition, 4, "XPosition").pointer(YPhasisNoise, 5, "YPhasisNoise");
    f.unguarded();
    // Each output is written as soon as its own reply has parsed, so a failure in a later query
    // leaves the earlier outputs already filled.
    f.instrument([&](ViSession io) { return queryReal(vi, io, ":CALC:LPL:MARK%d:X?\n", Marker, XFrequency); });
    f.instrument([&](ViSession io) { return queryReal(vi, io, ":CALC:LPL:MARK%d:X:POS?\n", Marker, XPosition); });
    f.instrument([&](ViSession io) { return queryReal(vi, io, ":CALC:LPL:MARK%d:Y?\n", Marker, YPhasisNoise); });
    return f.result();
}

// ---- basic I/Q analysis ----------------------------------------------------------------------
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_BASIC_FREQUENCY_CENTER(ViSession vi, ViReal64 CenterFrequency)
{
    return configure(vi, kCenter, CenterFrequency);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_AmplitudeSetReferenceLevel(ViSession vi, ViInt32 WindowNumber, ViReal64 ReferenceLevel)
{
    Frame f(vi);
    f.unguarded().instrument([&](ViSession io) {
        // Window 1 and a level of -10 give ":DISP:WIND1:TRAC:Y:RLEV -10.000000". The window number
        // is put in as given.
        return viPrintf(io, ":DISP:WIND%d:TRAC:Y:RLEV %lf\n", WindowNumber, ReferenceLevel);
    });
    return finish(f, Check::Status);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_AmplitudeGetReferenceLevel(ViSession vi, ViInt32 WindowNumber, ViReal64 *ReferenceLevel)
{
    Frame f(vi);
    f.pointer(ReferenceLevel, 3, "ReferenceLevel");
    f.unguarded().instrument([&](ViSession io) {
        // io carries the query and its reply; vi is needed only to report a reply that is not a
        // number.
        return queryReal(vi, io, ":DISP:WIND%d:TRAC:Y:RLEV?\n", WindowNumber, ReferenceLevel);
    });
    // The check runs after the level has been stored, so the output may hold a new reading even
    // when an error is returned.
    return finish(f, Check::Status);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_AmplitudeConfigureAttenuation(ViSession vi, ViBoolean AttenuationAuto, ViReal64 Attenuation)
{
    return configureAuto(vi, kBasicAttenuationAuto, AttenuationAuto, kBasicAttenuation, Attenuation);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_SpanConfigure(ViSession vi, ViReal64 Span)
{
    return configure(vi, kBasicSpan, Span);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_BandWidthConfigure(ViSession vi, ViBoolean BandWidthAuto, ViReal64 BandWidth)
{
    return configureAuto(vi, kBasicBandwidthAuto, BandWidthAuto, kBasicBandwidth, BandWidth);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_SweepPointsConfigure(ViSession vi, ViInt32 SweepPoints)
{
    return configure(vi, kSweepPoints, SweepPoints);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementSweepLengthConfigure(ViSession vi, ViInt32 SweepLength)
{
    return configure(vi, kSweepLength, SweepLength);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementSweepLengthQuery(ViSession vi, ViInt32 *SweepLength)
{
    return query(vi, kSweepLength, SweepLength, "SweepLength");
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementControlContinuoushConfigure(ViSession vi, ViBoolean ContinuousSwtich)
{
    return configure(vi, kContinuous, ContinuousSwtich);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementAverageCountConfigure(ViSession vi, ViInt32 AverageCount)
{
    // Returns without a status check, as do the other average-count functions and the basic
    // average-mode pair.
    return configure(vi, kAverageCount, AverageCount, Check::None);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementAverageCountQuery(ViSession vi, ViInt32 *AverageCount)
{
    return query(vi, kAverageCount, AverageCount, "AverageCount", Check::None);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementAverageModeConfigure(ViSession vi, ViInt32 AverageMode)
{
    return configure(vi, kBasicAverageMode, AverageMode, Check::None);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementAverageModeQuery(ViSession vi, ViInt32 *AverageMode)
{
    return query(vi, kBasicAverageMode, AverageMode, "AverageMode", Check::None);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementSweepTimeConfigure(ViSession vi, ViBoolean SweepTimeAuto, ViReal64 SweepTime)
{
    return configureAuto(vi, kSweepTimeAuto, SweepTimeAuto, kSweepTime, SweepTime);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementSweepTimeQuery(ViSession vi, ViBoolean *SweepTimeAuto, ViReal64 *SweepTime)
{
    Frame f(vi);
    // query handles a single output, so this getter works on the Frame itself and tests both
    // pointers before the first get.
    f.pointer(SweepTimeAuto, 2, "SweepTimeAuto").pointer(SweepTime, 3, "SweepTime");
    get(f, kSweepTimeAuto, SweepTimeAuto);
    get(f, kSweepTime, SweepTime);
    // Unlike the setter, which skips the time when the switch is on, the getter asks for both
    // values whatever the switch says.
    return finish(f, Check::Status);
}

// ---- analog demodulation ---------------------------------------------------------------------
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ANALOGDEMOD_FREQUENCY_CENTER(ViSession vi, ViReal64 CenterFrequency)
{
    // Writes the same attribute as ZEMRO_BASIC_FREQUENCY_CENTER, so the two functions overwrite
    // each other's setting.
    return configure(vi, kCenter, CenterFrequency);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_AmplitudeReferenceLevelConfigure(ViSession vi, ViReal64 ReferenceLevel)
{
    // An attribute with no window number, where the basic counterpart sends SCPI for a numbered
    // window.
    return configure(vi, kDemodReferenceLevel, ReferenceLevel);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_AmplitudeReferenceLevelQuery(ViSession vi, ViReal64 *ReferenceLevel)
{
    return query(vi, kDemodReferenceLevel, ReferenceLevel, "ReferenceLevel");
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_AmplitudeAttenuationConfigure(ViSession vi, ViBoolean AttenuationAuto, ViReal64 Attenuation)
{
    return configureAuto(vi, kDemodAttenuationAuto, AttenuationAuto, kDemodAttenuation, Attenuation);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_SpanConfigure(ViSession vi, ViReal64 Span)
{
    return configure(vi, kDemodSpan, Span);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_RFBandWidthConfigure(ViSession vi, ViBoolean RFBandWidthAuto, ViReal64 RFBandWidth)
{
    return configureAuto(vi, kRfBandwidthAuto, RFBandWidthAuto, kRfBandwidth, RFBandWidth);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_AFBandWidthConfigure(ViSession vi, ViBoolean AFBandWidthAuto, ViReal64 AFBandWidth)
{
    return configureAuto(vi, kAfBandwidthAuto, AFBandWidthAuto, kAfBandwidth, AFBandWidth);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_SweepPointsConfigure(ViSession vi, ViInt32 SweepPoints)
{
    return configure(vi, kSweepPoints, SweepPoints);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementAverageCountConfigure(ViSession vi, ViInt32 AverageCount)
{
    return configure(vi, kAverageCount, AverageCount, Check::None);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementAverageCountQuery(ViSession vi, ViInt32 *AverageCount)
{
    return query(vi, kAverageCount, AverageCount, "AverageCount", Check::None);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementAverageModeConfigure(ViSession vi, ViInt32 AverageMode)
{
    // Status is checked here and in the query below, unlike in the basic average-mode functions.
    return configure(vi, kDemodAverageMode, AverageMode);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementAverageModeQuery(ViSession vi, ViInt32 *AverageMode)
{
    return query(vi, kDemodAverageMode, AverageMode, "AverageMode");
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementHighPassConfigure(ViSession vi, ViInt32 HighPassState)
{
    return configure(vi, kHighPass, HighPassState);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementLowPassConfigure(ViSession vi, ViInt32 LowPassState)
{
    return configure(vi, kLowPass, LowPassState);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementDEMPhasisConfigure(ViSession vi, ViInt32 DEMPhasisState)
{
    return configure(vi, kDeemphasis, DEMPhasisState);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementControlContinuoushConfigure(ViSession vi, ViBoolean ContinuousSwtich)
{
    // The row is shared with the basic function, so this switches continuous sweeping through the
    // same attribute; the ViBoolean parameter leads to setBoolean.
    return configure(vi, kContinuous, ContinuousSwtich);
}

}  // extern "C"
