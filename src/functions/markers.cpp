// SPDX-License-Identifier: MIT
// The marker functions: modes, moves, peak searches, readings, the reference
// marker, the frequency counter, the peak table, and copying a marker's value
// into the frequency range or the reference level.
//
// Functions that take a marker number either put it into their own command
// or store it as the session's current marker number, which the marker
// attribute callbacks put into theirs.  The number is passed on unchecked:
// the instrument is the one that knows how many markers it has.
#include <climits>
#include <cstdlib>

#include "ZEMRO.h"
#include "attributes/attribute_rows.h"
#include "attributes/instance_names.h"
#include "attributes/value_tables.h"
#include "functions/internal.h"
#include "session/frame.h"

using zemro::Attribute;
using zemro::Frame;

namespace {

constexpr ViInt32 kTextBuffer = 512;

constexpr auto kMarkerSearchRow = zemro::checkedSettings(
    zemro::step<ViReal64>(ZEMRO_ATTR_PEAK_EXCURSION, 2, "Peak Excursion"),
    zemro::step<ViReal64>(ZEMRO_ATTR_MARKER_THRESHOLD, 3, "Marker Threshold"));
constexpr auto kSignalTrackRow =
    zemro::checkedSettings(zemro::step<ViBoolean>(ZEMRO_ATTR_SIGNAL_TRACK_ENABLED, 2, "Signal Track Enabled"));
constexpr auto kMarkerCoupleRow =
    zemro::settings(zemro::step<ViBoolean>(ZEMRO_ATTR_MARKER_COUPLE_SWITCH, 2, "MarkerCoupleSwitch"));

constexpr Attribute<ViReal64> kPosition{ZEMRO_ATTR_MARKER_POSITION};
constexpr Attribute<ViReal64> kAmplitude{ZEMRO_ATTR_MARKER_AMPLITUDE};
constexpr Attribute<ViReal64> kStart{ZEMRO_ATTR_FREQUENCY_START};
constexpr Attribute<ViReal64> kStop{ZEMRO_ATTR_FREQUENCY_STOP};
constexpr Attribute<ViReal64> kReferenceLevel{ZEMRO_ATTR_REFERENCE_LEVEL};
constexpr Attribute<ViInt32> kMarkerType{ZEMRO_ATTR_MARKER_TYPE};
constexpr Attribute<ViBoolean> kMarkerEnabled{ZEMRO_ATTR_MARKER_ENABLED};

// The mode commands, indexed by marker type; types without one send nothing.
constexpr const char *kModeCommands[] = {
    nullptr,
    ":CALC:MARK%d:MODE POS\n",
    ":CALC:MARK%d:MODE DELT\n",
    ":CALC:MARK%d:MODE FIX\n",
    ":CALC:MARK%d:MODE OFF\n",
};

// The search commands, indexed by search kind.
constexpr const char *kSearchCommands[] = {
    nullptr,
    ":CALC:MARK%d:MAX\n",
    ":CALC:MARK%d:MIN\n",
    ":CALC:MARK%d:MAX:NEXT\n",
    ":CALC:MARK%d:MAX:LEFT\n",
    ":CALC:MARK%d:MAX:RIGHt\n",
};

template <std::size_t N>
const char *commandFor(const char *const (&commands)[N], ViInt32 index)
{
    return index >= 0 && static_cast<std::size_t>(index) < N ? commands[index] : nullptr;
}

// A get that records nothing of its own: its failure comes back as the
// status alone (a callback that failed on the wire has recorded why).
template <class T>
Frame &plainGet(Frame &f, Attribute<T> a, T *value)
{
    return f.inner([&] {
        if constexpr (std::is_same_v<T, ViInt32>) return Ivi_GetAttributeViInt32(f.vi(), "", a.id, 0, value);
        else if constexpr (std::is_same_v<T, ViReal64>) return Ivi_GetAttributeViReal64(f.vi(), "", a.id, 0, value);
        else return Ivi_GetAttributeViBoolean(f.vi(), "", a.id, 0, value);
    });
}

Frame &storeMarker(Frame &f, ViInt32 marker)
{
    return f.inner([&] { return zemro::setCurrentMarkerNumber(f.vi(), marker); });
}

// A setting of the instrument that answers with a keyword of a value table.
ViStatus configureKeyword(ViSession vi, IviRangeTablePtr table, ViConstString format, ViInt32 value)
{
    Frame f(vi);
    f.unguarded();
    ViString keyword = nullptr;
    f.keywordOf(table, value, &keyword);
    return f.print(format, keyword).result();
}

ViStatus getKeyword(ViSession vi, IviRangeTablePtr table, ViConstString query, ViInt32 *value, const char *name)
{
    Frame f(vi);
    f.pointer(value, 2, name).unguarded();
    ViChar token[kTextBuffer] = "";
    f.token(query, token);
    return f.valueOf(table, token, value).result();
}

// A marker switch sent as given, with no status check.
ViStatus configureSwitch(ViSession vi, ViConstString format, ViInt32 marker, ViBoolean value)
{
    Frame f(vi);
    return f.unguarded().print(format, marker, static_cast<ViInt32>(value)).result();
}

// The reply is read into an integer and handed on as it came, so the output
// is written only once the whole reply is in.
ViStatus getSwitch(ViSession vi, ViConstString query, ViInt32 marker, ViBoolean *value, const char *name)
{
    Frame f(vi);
    f.pointer(value, 3, name).unguarded();
    ViInt32 reply = 0;
    if (f.query(query, "%d", marker, &reply).ok()) *value = static_cast<ViBoolean>(reply);
    return f.result();
}

}  // namespace

extern "C" {

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMarkerEnabled(ViSession vi, ViInt32 MarkerNumber, ViInt32 MarkerType)
{
    Frame f(vi);
    if (const char *command = commandFor(kModeCommands, MarkerType)) f.unguarded().print(command, MarkerNumber);
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMarkerFrequencyCounterEnabled(ViSession vi, ViInt32 MarkerNumber,
                                                                            ViBoolean MarkerFrequencyCounter)
{
    Frame f(vi);
    f.unguarded().print(":CALC:MARK%d:FCO:STAT %d\n", MarkerNumber, MarkerFrequencyCounter == VI_TRUE ? 1 : 0);
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMarkerFrequencyCounterResolution(ViSession vi, ViInt32 MarkerNumber,
                                                                               ViReal64 FrequencyCounterResolution)
{
    Frame f(vi);
    f.unguarded();
    f.inner([&] { return ZEMRO_ConfigureMarkerFrequencyCounterEnabled(vi, MarkerNumber, VI_TRUE); });
    // The resolution goes out as the counter's gate time, as the instrument takes it.
    f.print(":CALC:MARK%d:FCO:GAT %lf\n", MarkerNumber, FrequencyCounterResolution);
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMarkerSearch(ViSession vi, ViReal64 PeakExcursion, ViReal64 MarkerThreshold)
{
    return zemro::configure(vi, kMarkerSearchRow, PeakExcursion, MarkerThreshold);
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSignalTrackEnabled(ViSession vi, ViBoolean SignalTrackEnabled)
{
    return zemro::configure(vi, kSignalTrackRow, SignalTrackEnabled);
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_DisableAllMarkers(ViSession vi)
{
    Frame f(vi);
    if (f.guard()) f.print(":CALC:MARK:AOFF\n");
    return f.result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_MarkerSearch(ViSession vi, ViInt32 MarkerNumber, ViInt32 MarkerSearch)
{
    Frame f(vi);
    if (f.guard()) {
        const char *command = commandFor(kSearchCommands, MarkerSearch);
        f.check(command != nullptr, IVI_ERROR_INVALID_PARAMETER, 2, "Parameter to set");
        if (command) f.print(command, MarkerNumber);
    }
    return f.result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_MoveMarker(ViSession vi, ViInt32 MarkerNumber, ViReal64 MarkerPosition)
{
    Frame f(vi);
    if (f.guard()) f.print(":CALC:MARK%d:X %lf\n", MarkerNumber, MarkerPosition);
    return f.result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_QueryMarker(ViSession vi, ViInt32 MarkerNumber, ViReal64 *MarkerPosition,
                                                 ViReal64 *MarkerAmplitude)
{
    Frame f(vi);
    f.pointer(MarkerPosition, 3, "Marker Position").pointer(MarkerAmplitude, 4, "Marker Amplitude");
    storeMarker(f, MarkerNumber);
    f.get(kPosition, MarkerPosition, 2, "Marker Position");
    f.get(kAmplitude, MarkerAmplitude, 3, "Marker Amplitude");
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_QueryMarkerType(ViSession vi, ViInt32 *MarkerType)
{
    Frame f(vi);
    f.pointer(MarkerType, 2, "Marker Type");
    f.get(kMarkerType, MarkerType, 2, "Marker Type");
    return f.checkStatus().result();
}

// A failure of either inner call is the result: a lost connection must not
// come back as a marker made active.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetActiveMarker(ViSession vi, ViConstString ActiveMarker)
{
    Frame f(vi);
    f.pointer(ActiveMarker, 2, "Active Marker");
    if (!f.ok()) return f.result();
    // The whole text must name a marker: "2abc" or "1;*RST" names none, and a
    // number read off its front would make a marker active nobody asked for.
    const ViInt32 marker = zemro::markerOfText(ActiveMarker);
    f.check(marker != 0, ZEMRO_ERROR_INVALID_VALUE, 2, "Active Marker: not a marker number (1 to 12)");
    storeMarker(f, marker);
    ViInt32 mode = 0;
    f.inner([&] { return ZEMRO_QueryMarkerType(vi, &mode); });
    const ViInt32 newMode = mode == ZEMRO_VAL_MARKER_TYPE_OFF ? ZEMRO_VAL_MARKER_TYPE_POSITION : mode;
    f.inner([&] { return ZEMRO_ConfigureMarkerEnabled(vi, marker, newMode); });
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetInstrumentFromMarker(ViSession vi, ViInt32 InstrumentSetting)
{
    Frame f(vi);
    if (InstrumentSetting < 1 || InstrumentSetting > 5) {
        f.fail(ZEMRO_ERROR_INVALID_VALUE, 0, "The value of InstrumentSetting is invalid.");
        return f.result();
    }
    ViReal64 p = 0.0, s = 0.0, e = 0.0, a = 0.0;
    ViInt32 mode = 0;
    switch (InstrumentSetting) {
    case 1:
        plainGet(f, kPosition, &p), plainGet(f, kStart, &s), plainGet(f, kStop, &e);
        f.set(kStart, p - (e - s) / 2.0).set(kStop, p + (e - s) / 2.0);
        break;
    case 2: {
        plainGet(f, kMarkerType, &mode);
        plainGet(f, kPosition, &p), plainGet(f, kStart, &s), plainGet(f, kStop, &e);
        if (f.ok() && mode != ZEMRO_VAL_MARKER_TYPE_DELTA)
            f.fail(ZEMRO_ERROR_NOT_DELTA_MARKER, 0, "The active marker must be a delta marker for this operation.");
        const ViReal64 c = (s + e) / 2.0;
        f.set(kStart, c - p / 2.0).set(kStop, c + p / 2.0);
        break;
    }
    case 3:
        plainGet(f, kPosition, &p);
        f.set(kStart, p);
        break;
    case 4:
        plainGet(f, kPosition, &p);
        f.set(kStop, p);
        break;
    default:
        plainGet(f, kAmplitude, &a);
        f.set(kReferenceLevel, a);
        break;
    }
    return f.result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_MakeMarkerDelta(ViSession vi, ViInt32 MarkerNumber, ViBoolean DeltaMarker)
{
    Frame f(vi);
    storeMarker(f, MarkerNumber);
    ViBoolean enabled = VI_FALSE;
    plainGet(f, kMarkerEnabled, &enabled);
    if (f.ok() && !enabled) f.set(kMarkerEnabled, VI_TRUE);
    f.set(kMarkerType, DeltaMarker ? ZEMRO_VAL_MARKER_TYPE_DELTA : ZEMRO_VAL_MARKER_TYPE_POSITION);
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetMarkerName(ViSession vi, ViInt32 index, ViInt32 nameBufferSize, ViChar name[])
{
    Frame f(vi);
    if (nameBufferSize != 0) f.pointer(name, 4, "Marker Name");
    ViInt32 count = 0;
    f.inner([&] { return Ivi_GetAttributeViInt32(vi, "", ZEMRO_ATTR_MARKER_COUNT, 0, &count); });
    f.check(index >= 1 && index <= count, IVI_ERROR_INVALID_PARAMETER, 2, "Marker Index");
    ViChar marker[kTextBuffer] = "";
    if (f.ok()) {
        const ViStatus s = Ivi_GetNthRepCapName(vi, "Marker", index, sizeof marker, marker);
        if (s < 0) f.fail(s, Ivi_ParamPositionError(2), "Index");
    }
    if (!f.ok()) return f.result();
    return zemro::copyReturnedText(marker, nameBufferSize, name);
}

// The instrument names the reference marker of MarkerNumber; that marker
// stays the current one, so the readings that follow are of it.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_QueryReferenceMarker(ViSession vi, ViInt32 MarkerNumber,
                                                          ViReal64 *ReferenceMarkerAmplitude,
                                                          ViReal64 *ReferenceMarkerPosition)
{
    Frame f(vi);
    f.pointer(ReferenceMarkerAmplitude, 3, "Reference Marker Amplitude")
        .pointer(ReferenceMarkerPosition, 4, "Reference Marker Position");
    storeMarker(f, MarkerNumber);
    ViInt32 reference = 0;
    f.get(ZEMRO_ATTR_REFERENCE_MARKER, &reference, 2, "Reference Marker Amplitude");
    storeMarker(f, reference);
    f.get(ZEMRO_ATTR_REFERENCE_MARKER_AMPLITUDE, ReferenceMarkerAmplitude, 2, "Reference Marker Amplitude");
    f.get(ZEMRO_ATTR_REFERENCE_MARKER_POSITION, ReferenceMarkerPosition, 3, "Reference Marker Position");
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigurePeakSort(ViSession vi, ViInt32 peakSort)
{
    return configureKeyword(vi, &attrPeakSortRangeTable, ":CALC:MARK:PEAK:SORT %s\n", peakSort);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetPeakSort(ViSession vi, ViInt32 *PeakSort)
{
    return getKeyword(vi, &attrPeakSortRangeTable, ":CALC:MARK:PEAK:SORT?\n", PeakSort, "Peak Sort");
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigurePeakReadOut(ViSession vi, ViInt32 PeakReadout)
{
    return configureKeyword(vi, &attrPeakReadoutRangeTable, ":CALC:MARK:PEAK:TABL:READ %s\n", PeakReadout);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetPeakReadOut(ViSession vi, ViInt32 *PeakReadOut)
{
    return getKeyword(vi, &attrPeakReadoutRangeTable, ":CALC:MARK:PEAK:TABL:READ?\n", PeakReadOut, "Peak ReadOut");
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigurePeakTrack(ViSession vi, ViInt32 Marker, ViBoolean PeakTrackAuto)
{
    return configureSwitch(vi, ":CALC:MARK%d:CPS %d\n", Marker, PeakTrackAuto);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetPeakTrack(ViSession vi, ViInt32 Marker, ViBoolean *PeakTrackAuto)
{
    return getSwitch(vi, ":CALC:MARK%d:CPS?\n", Marker, PeakTrackAuto, "Peak Track Auto");
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigurePeakPeak(ViSession vi, ViInt32 Marker)
{
    Frame f(vi);
    return f.unguarded().print(":CALC:MARK%d:PTP\n", Marker).result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMarkerCouple(ViSession vi, ViBoolean MarkerCouple)
{
    return zemro::configure(vi, kMarkerCoupleRow, MarkerCouple);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetMarkerCouple(ViSession vi, ViBoolean *MarkerCouple)
{
    return zemro::readBack(vi, kMarkerCoupleRow, MarkerCouple);
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMarkerCountSwitch(ViSession vi, ViInt32 Marker, ViBoolean MarkerCountAuto)
{
    return configureSwitch(vi, ":CALC:MARK%d:FCO %d\n", Marker, MarkerCountAuto);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetMarkerCountSwitch(ViSession vi, ViInt32 Marker, ViBoolean *MarkerCountSwitch)
{
    return getSwitch(vi, ":CALC:MARK%d:FCO?\n", Marker, MarkerCountSwitch, "Marker Count Switch");
}

}  // extern "C"

// Nothing to send: the preselector peaks by itself; only the status check is
// made due.
ViStatus ZEMRO_PeakPreselector(ViSession vi)
{
    Frame f(vi);
    f.guard();
    return f.result();
}
