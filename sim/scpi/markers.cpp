// SPDX-License-Identifier: MIT
// The analyzer's markers.  A marker has a mode (POS, DELT, FIX, OFF), a
// trace and a frequency that always sits on a point of that trace, so that
// what it reads is what the last sweep drew there.  A delta marker reads
// frequency and level relative to its reference marker.  Peak searches find
// what an analyzer calls a peak: a point that rises at least the peak
// excursion above its surroundings and lies above the threshold.
#include "markers.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "model/scpi_errors.h"

namespace zemro::sim {

namespace {

// Marker 0 is accepted: a controller that has not chosen a marker yet
// addresses it, and an instrument that refused would leave it waiting.
constexpr int kMaxMarker = InstrumentModel::kMarkerCount;

std::string markerKey(int calc, int marker, const char *leaf)
{
    std::string key = "CALC";
    if (calc != 1) key += std::to_string(calc);
    key += ":MARK";
    if (marker != 1) key += std::to_string(marker);
    return key + ":" + leaf;
}
std::string markerKey(const Invocation &inv, const char *leaf) { return markerKey(inv.suffix(0), inv.suffix(1), leaf); }

bool markerSuffix(Invocation &inv)
{
    const int marker = inv.suffix(1);
    if (marker < 0 || marker > kMaxMarker) return inv.fail(kHeaderSuffixOutOfRange), false;
    return true;
}

void makeActive(Invocation &inv) { inv.model.store("CALC:MARK:ACT", std::to_string(inv.suffix(1))); }

void switchOn(Invocation &inv)
{
    InstrumentModel &m = inv.model;
    if (m.valueOf(markerKey(inv, "MODE")) == "OFF") m.store(markerKey(inv, "MODE"), "POS");
    m.store(markerKey(inv, "STAT"), "1");
    makeActive(inv);
}

// ---- where a marker is and what it reads ---------------------------------------------
const StoredTrace &traceOf(InstrumentModel &m, int calc, int marker)
{
    const int trace = static_cast<int>(m.numberOf(markerKey(calc, marker, "TRAC")));
    return m.currentTraces()[static_cast<std::size_t>(std::clamp(trace, 1, InstrumentModel::kTraceCount) - 1)];
}

std::size_t nearestPoint(const StoredTrace &t, double x)
{
    const std::size_t n = t.values().size();
    if (n < 2 || !(t.stopHz > t.startHz)) return 0;
    const double pos = (x - t.startHz) / (t.stopHz - t.startHz) * static_cast<double>(n - 1);
    return static_cast<std::size_t>(std::clamp(std::round(pos), 0.0, static_cast<double>(n - 1)));
}

// A frequency moved onto the nearest point of the trace; with no trace yet,
// onto the frequency axis.
double snapped(InstrumentModel &m, const StoredTrace &t, double x)
{
    if (t.values().empty()) return std::clamp(x, m.numberOf("SENS:FREQ:STAR"), m.numberOf("SENS:FREQ:STOP"));
    return frequencyOf(t, nearestPoint(t, x));
}

struct Marker {
    int calc, number;
};

Marker markerOf(const Invocation &inv) { return {inv.suffix(0), inv.suffix(1)}; }

double absoluteX(InstrumentModel &m, Marker k) { return m.numberOf(markerKey(k.calc, k.number, "X")); }

double levelOf(InstrumentModel &m, Marker k)
{
    const StoredTrace &t = traceOf(m, k.calc, k.number);
    return t.values()[nearestPoint(t, absoluteX(m, k))];
}

bool isDelta(InstrumentModel &m, Marker k) { return m.valueOf(markerKey(k.calc, k.number, "MODE")) == "DELT"; }

Marker referenceOf(InstrumentModel &m, Marker k)
{
    const int reference = static_cast<int>(m.numberOf(markerKey(k.calc, k.number, "REF")));
    return {k.calc, std::clamp(reference, 1, kMaxMarker)};
}

void storeX(Invocation &inv, double x)
{
    inv.model.store(markerKey(inv, "X"), formatNumber(snapped(inv.model, traceOf(inv.model, inv.suffix(0), inv.suffix(1)), x)));
    switchOn(inv);
}

// ---- handlers ---------------------------------------------------------------------------
void onMarkerMode(Invocation &inv)
{
    if (!markerSuffix(inv) || !applySetting(inv) || inv.unit.query) return;
    const bool off = inv.model.stored(inv.key) == "OFF";
    inv.model.store(markerKey(inv, "STAT"), off ? "0" : "1");
    if (!off) makeActive(inv);
}

void onMarkerState(Invocation &inv)
{
    if (!markerSuffix(inv) || !applySetting(inv) || inv.unit.query) return;
    if (inv.model.stored(inv.key) == "1")
        switchOn(inv);
    else
        inv.model.store(markerKey(inv, "MODE"), "OFF");
}

// A delta marker is placed and read relative to its reference marker.
// Placing a marker switches it on.
void onMarkerX(Invocation &inv)
{
    if (!markerSuffix(inv)) return;
    InstrumentModel &m = inv.model;
    const Marker k = markerOf(inv);
    const double origin = isDelta(m, k) ? absoluteX(m, referenceOf(m, k)) : 0.0;
    if (inv.unit.query) {
        if (!inv.unit.parameters.empty()) return inv.fail(kParameterNotAllowed);
        return inv.answer(formatNumber(absoluteX(m, k) - origin));
    }
    if (!applySetting(inv)) return;
    storeX(inv, origin + m.numberOf(inv.key));
}

void onMarkerTrace(Invocation &inv)
{
    if (!markerSuffix(inv) || !applySetting(inv) || inv.unit.query) return;
    makeActive(inv);
}

// True when the header names its marker ("MARK3"), not just the marker node.
bool numberedMarker(const Invocation &inv)
{
    for (const HeaderNode &node : inv.unit.nodes)
        if (node.name.rfind("MARK", 0) == 0) return node.suffix != -1;
    return false;
}

// The level of the marker's trace at its point, in the instrument's unit; a
// delta marker's in dB from its reference marker's.  Asked without a marker
// number, it is the level of the active marker, the one a controller placed,
// searched or switched last.
void onMarkerY(Invocation &inv)
{
    if (!markerSuffix(inv)) return;
    if (!inv.unit.parameters.empty()) return inv.fail(kParameterNotAllowed);
    InstrumentModel &m = inv.model;
    Marker k = markerOf(inv);
    if (!numberedMarker(inv) && m.isStored("CALC:MARK:ACT")) k.number = static_cast<int>(m.numberOf("CALC:MARK:ACT"));
    if (traceOf(m, k.calc, k.number).values().empty()) return inv.fail(kSettingsConflict);
    if (isDelta(m, k)) {
        const Marker reference = referenceOf(m, k);
        if (traceOf(m, reference.calc, reference.number).values().empty()) return inv.fail(kSettingsConflict);
        return inv.answer(formatNumber(levelOf(m, k) - levelOf(m, reference)));
    }
    inv.answer(formatNumber(inUnit(levelOf(m, k), m.valueOf("UNIT:POW"))));
}

enum class Search { Highest,
                    Minimum,
                    Next,
                    Left,
                    Right };

// The point a search lands on; none when no peak qualifies.
std::optional<std::size_t> searchFrom(std::span<const double> v, std::size_t from, Search kind, const PeakRule &rule)
{
    if (kind == Search::Minimum) return static_cast<std::size_t>(std::min_element(v.begin(), v.end()) - v.begin());
    std::optional<std::size_t> found;
    for (const std::size_t i : findPeaks(v, rule)) {
        switch (kind) {
        case Search::Highest:
            if (!found || v[i] > v[*found]) found = i;
            break;
        case Search::Next:
            if (v[i] < v[from] && (!found || v[i] > v[*found])) found = i;
            break;
        case Search::Left:
            if (i < from) found = i;  // ascending: the last one left of the marker is the nearest
            break;
        case Search::Right:
            if (i > from && !found) found = i;
            break;
        case Search::Minimum: break;
        }
    }
    return found;
}

void markerSearch(Invocation &inv, Search kind)
{
    if (!markerSuffix(inv) || !applySetting(inv)) return;
    InstrumentModel &m = inv.model;
    const Marker k = markerOf(inv);
    const StoredTrace &t = traceOf(m, k.calc, k.number);
    const Samples &values = t.values();
    if (values.empty()) return inv.fail(kSettingsConflict);
    const PeakRule rule{m.numberOf("CALC:MARK:PEAK:EXC"), m.numberOf("CALC:MARK:PEAK:THR")};
    const std::optional<std::size_t> found = searchFrom(values, nearestPoint(t, absoluteX(m, k)), kind, rule);
    if (!found) return m.pushError(kExecutionError, "Execution error;no peak found");
    storeX(inv, frequencyOf(t, *found));
}
void onMarkerMaximum(Invocation &inv) { markerSearch(inv, Search::Highest); }
void onMarkerMinimum(Invocation &inv) { markerSearch(inv, Search::Minimum); }
void onMarkerNext(Invocation &inv) { markerSearch(inv, Search::Next); }
void onMarkerLeft(Invocation &inv) { markerSearch(inv, Search::Left); }
void onMarkerRight(Invocation &inv) { markerSearch(inv, Search::Right); }

void onMarkersAllOff(Invocation &inv)
{
    if (!applySetting(inv)) return;
    for (int n = 0; n <= kMaxMarker; ++n) {
        const std::string key = "CALC:MARK" + (n == 1 ? std::string() : std::to_string(n));
        inv.model.store(key + ":MODE", "OFF");
        inv.model.store(key + ":STAT", "0");
    }
}

// ":CALC:MARK:ACT?" names the marker set last; "CALC:MARK3:ACT" makes one active.
void onActiveMarker(Invocation &inv)
{
    if (!markerSuffix(inv)) return;
    if (!inv.unit.parameters.empty()) return inv.fail(kParameterNotAllowed);
    if (inv.unit.query)
        inv.answer(inv.model.valueOf("CALC:MARK:ACT").empty() ? "1" : inv.model.valueOf("CALC:MARK:ACT"));
    else
        makeActive(inv);
}

// A marker's own setting, kept per marker.
void onMarkerSetting(Invocation &inv)
{
    if (markerSuffix(inv)) applySetting(inv);
}

// The counter counts the signal the marker sits on: the tone whose filter
// response there makes up what the trace shows (within 3 dB); on noise it
// reads the marker's own frequency.
void onCounterFrequency(Invocation &inv)
{
    if (!markerSuffix(inv)) return;
    if (!inv.unit.parameters.empty()) return inv.fail(kParameterNotAllowed);
    InstrumentModel &m = inv.model;
    if (m.valueOf("CALC:MARK:FCO:STAT") != "1") return inv.fail(kSettingsConflict);
    const Marker k = markerOf(inv);
    if (traceOf(m, k.calc, k.number).values().empty()) return inv.fail(kSettingsConflict);
    const double x = absoluteX(m, k), shown = levelOf(m, k);
    const double halfRbw = m.numberOf("SENS:BAND:RES") / 2;
    double counted = x, strongest = -std::numeric_limits<double>::infinity();
    for (const Tone &tone : m.tones) {
        const double offset = (x - tone.frequencyHz) / halfRbw;
        const double response = tone.levelDbm - 3.01 * offset * offset;
        if (response > strongest && response >= shown - 3) strongest = response, counted = tone.frequencyHz;
    }
    inv.answer(formatNumber(counted));
}

// clang-format off
constexpr CommandRow kMarkerRows[] = {
    //  pattern                                           access      type       default        domain                       handler
    {"CALCulate#:MARKer#[:STATe]",                        kSetQuery,  kBoolean,  "0",           "",                          onMarkerState},
    {"CALCulate#:MARKer#:MODE",                           kSetQuery,  kKeyword,  "OFF",         "POSition|DELTa|FIXed|OFF",  onMarkerMode},
    {"CALCulate#:MARKer#:X",                              kSetQuery,  kReal,     "0",           "-100e9..100e9",             onMarkerX},
    {"CALCulate#:MARKer#:Y",                              kQueryOnly, kReal,     "",            "",                          onMarkerY},
    {"CALCulate#:MARKer#:TRACe",                          kSetQuery,  kInteger,  "1",           "1..6",                      onMarkerTrace},
    {"CALCulate#:MARKer#:ACTive",                         kSetQuery,  kNone,     "",            "",                          onActiveMarker},
    {"CALCulate#:MARKer#:MAXimum[:PEAK]",                 kSetOnly,   kNone,     "",            "",                          onMarkerMaximum},
    {"CALCulate#:MARKer#:MAXimum:NEXT",                   kSetOnly,   kNone,     "",            "",                          onMarkerNext},
    {"CALCulate#:MARKer#:MAXimum:LEFT",                   kSetOnly,   kNone,     "",            "",                          onMarkerLeft},
    {"CALCulate#:MARKer#:MAXimum:RIGHt",                  kSetOnly,   kNone,     "",            "",                          onMarkerRight},
    {"CALCulate#:MARKer#:MINimum[:PEAK]",                 kSetOnly,   kNone,     "",            "",                          onMarkerMinimum},
    {"CALCulate#:MARKer#:AOFF",                           kSetOnly,   kNone,     "",            "",                          onMarkersAllOff},
    {"CALCulate#:MARKer#:PEAK:EXCursion",                 kSetQuery,  kReal,     "6",           "0..100",                    onInstrumentWide},
    {"CALCulate#:MARKer#:PEAK:THReshold",                 kSetQuery,  kReal,     "-120",        "-200..30",                  onInstrumentWide},
    {"CALCulate#:MARKer#:PEAK:SORT",                      kSetQuery,  kKeyword,  "FREQ",        "FREQuency|AMPLitude",       onInstrumentWide},
    {"CALCulate#:MARKer#:PEAK:TABLe:READout",             kSetQuery,  kKeyword,  "ALL",         "ALL|GTDL|LTDL",             onInstrumentWide},
    {"CALCulate#:MARKer#:FCOunt[:STATe]",                 kSetQuery,  kBoolean,  "0",           "",                          onInstrumentWide},
    {"CALCulate#:MARKer#:FCOunt:GATetime",                kSetQuery,  kReal,     "0.1",         "1e-3..10",                  onInstrumentWide},
    {"CALCulate#:MARKer#:FCOunt:FREQuency",               kQueryOnly, kReal,     "",            "",                          onCounterFrequency},
    {"CALCulate#:MARKer#:TRaCK[:STATe]",                  kSetQuery,  kBoolean,  "0",           "",                          onInstrumentWide},
    {"CALCulate#:MARKer#:CPS",                            kSetQuery,  kBoolean,  "0",           "",                          onMarkerSetting},
    {"CALCulate#:MARKer#:PTP",                            kSetOnly,   kNone,     "",            "",                          onMarkerSetting},
    {"CALCulate#:DELTamarker#[:STATe]",                   kSetQuery,  kBoolean,  "0"},
    {"CALCulate#:DELTamarker#:X",                         kSetQuery,  kReal,     "0",           "-100e9..100e9"},
};
// clang-format on

}  // namespace

// One frequency counter and one peak search serve all markers: their
// settings are the instrument's, whichever marker a command names.
void onInstrumentWide(Invocation &inv)
{
    if (!markerSuffix(inv)) return;
    const std::string key = inv.key;
    const std::size_t leaf = key.find(':', key.find(":MARK") + 1);
    inv.key = "CALC:MARK" + key.substr(leaf);
    applySetting(inv);
}

std::span<const CommandRow> markerCommands() { return kMarkerRows; }

}  // namespace zemro::sim
