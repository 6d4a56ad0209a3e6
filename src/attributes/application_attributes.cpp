// SPDX-License-Identifier: MIT
// The measurement applications: which one runs (spectrum analysis, basic
// I/Q, phase noise, analog demodulation), which measurement spectrum
// analysis makes, and each application's settings.
//
// A switch of either selector changes what many instrument settings mean,
// so its write callback forgets every cached value of the session; the
// cached basic I/Q settings below are asked again after it.
#include <cstdio>
#include <iterator>

#include "session/replies.h"
#include "attributes/family_rows.h"

// ---- value tables: what the engine checks a value against before the write
// callback runs, and what the keyword forms translate through.

using zemro::tables::kw;

// Two attributes share this table, the basic I/Q average mode (":AVER:MODE") and the analog
// demodulation one (":AVER:TCON"), so a change to an entry reaches both commands. Each entry pairs
// the attribute's value with the instrument's keyword, and the pair serves in both directions: the
// exponential value is written as EXP, and a reply of EXP reads back as that value.
const IviRangeTableEntry attrBasicMeasurementsetAverageModeRangeTableEntries[] = {
    {ZEMRO_VAL_AVERAGE_MODE_EXPONENTIAL, 0.0, 0.0, kw("EXP"), 0},
    {ZEMRO_VAL_AVERAGE_MODE_REPEAT, 0.0, 0.0, kw("REP"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// In a discrete table a value must equal an entry's first field; the two 0.0 fields of each entry
// play no part. The VI_FALSE pair says that the table reports no minimum or maximum.
const IviRangeTable attrBasicMeasurementsetAverageModeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrBasicMeasurementsetAverageModeRangeTableEntries};

// The keywords carry the unit in the spelling that goes into ":FILT:HPAS:FREQ %s", so they are
// text to be matched and not numbers to be scaled. The closing entry is what ends the engine's
// walk through the array, and it must stay last when a filter is added.
const IviRangeTableEntry attrAnalogdemodFiltersetHighpassStateRangeTableEntries[] = {
    {ZEMRO_VAL_HIGHPASS_OFF, 0.0, 0.0, kw("OFF"), 0},
    {ZEMRO_VAL_HIGHPASS_20HZ, 0.0, 0.0, kw("20Hz"), 0},
    {ZEMRO_VAL_HIGHPASS_50HZ, 0.0, 0.0, kw("50Hz"), 0},
    {ZEMRO_VAL_HIGHPASS_300HZ, 0.0, 0.0, kw("300Hz"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
const IviRangeTable attrAnalogdemodFiltersetHighpassStateRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAnalogdemodFiltersetHighpassStateRangeTableEntries};

// Same scheme as the high-pass table, for ":FILT:LPAS:FREQ %s": the 15 kHz value, for example,
// goes out as ":FILT:LPAS:FREQ 15kHz".
const IviRangeTableEntry attrAnalogdemodFiltersetLowpassStateRangeTableEntries[] = {
    {ZEMRO_VAL_LOWPASS_OFF, 0.0, 0.0, kw("OFF"), 0},
    {ZEMRO_VAL_LOWPASS_300HZ, 0.0, 0.0, kw("300Hz"), 0},
    {ZEMRO_VAL_LOWPASS_3KHZ, 0.0, 0.0, kw("3kHz"), 0},
    {ZEMRO_VAL_LOWPASS_15KHZ, 0.0, 0.0, kw("15kHz"), 0},
    {ZEMRO_VAL_LOWPASS_30KHZ, 0.0, 0.0, kw("30kHz"), 0},
    {ZEMRO_VAL_LOWPASS_80KHZ, 0.0, 0.0, kw("80kHz"), 0},
    {ZEMRO_VAL_LOWPASS_300KHZ, 0.0, 0.0, kw("300kHz"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
const IviRangeTable attrAnalogdemodFiltersetLowpassStateRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAnalogdemodFiltersetLowpassStateRangeTableEntries};

// The values here are plain integers from 1 to 5 and not named constants, so the pairing with the
// keywords is fixed by this table alone: 3 stands for 50us and 5 for 750us. Renumbering an entry
// changes what a caller's existing value selects.
const IviRangeTableEntry attrAnalogdemodFiltersetDemphasispassStateRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("OFF"), 0},
    {2, 0.0, 0.0, kw("25us"), 0},
    {3, 0.0, 0.0, kw("50us"), 0},
    {4, 0.0, 0.0, kw("75us"), 0},
    {5, 0.0, 0.0, kw("750us"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
const IviRangeTable attrAnalogdemodFiltersetDemphasispassStateRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAnalogdemodFiltersetDemphasispassStateRangeTableEntries};

// The two mode selectors start at 0 and report their bounds.
const IviRangeTableEntry attrMeasurementTypeRangeTableEntries[] = {
    {ZEMRO_VAL_MEASUREMENT_TYPE_SPECTRUM, 0.0, 0.0, kw("SAN"), 0},
    {ZEMRO_VAL_MEASUREMENT_TYPE_OCCUPIED_BANDWIDTH, 0.0, 0.0, kw("OBW"), 0},
    {ZEMRO_VAL_MEASUREMENT_TYPE_CHANNEL_POWER, 0.0, 0.0, kw("CHP"), 0},
    {ZEMRO_VAL_MEASUREMENT_TYPE_ADJACENT_CHANNEL_POWER, 0.0, 0.0, kw("ACP"), 0},
    {ZEMRO_VAL_MEASUREMENT_TYPE_POWER_STATISTICS, 0.0, 0.0, kw("PST"), 0},
    {ZEMRO_VAL_MEASUREMENT_TYPE_TRANSMIT_POWER, 0.0, 0.0, kw("TXP"), 0},
    {ZEMRO_VAL_MEASUREMENT_TYPE_SPURIOUS, 0.0, 0.0, kw("SPUR"), 0},
    {ZEMRO_VAL_MEASUREMENT_TYPE_EMISSION_MASK, 0.0, 0.0, kw("SEM"), 0},
    {ZEMRO_VAL_MEASUREMENT_TYPE_INTERMODULATION, 0.0, 0.0, kw("TOI"), 0},
    {ZEMRO_VAL_MEASUREMENT_TYPE_HARMONICS, 0.0, 0.0, kw("HARM"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// The selector callbacks do not name this table; they get it from the engine by attribute id. Its
// keywords complete ":CONFigure:%s", so the occupied bandwidth value sends ":CONFigure:OBW", and
// the reply OBW to ":CONFigure?" is turned back into the same value.
const IviRangeTable attrMeasurementTypeRangeTable = {IVI_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, attrMeasurementTypeRangeTableEntries};

// These keywords are used for both the ":Inst %s" command and the reply to ":Inst?", so an entry
// must match what the instrument answers as well as what it accepts. An application missing here
// can be neither selected nor read back.
const IviRangeTableEntry attrInstmodeTypeRangeTableEntries[] = {
    {ZEMRO_VAL_INSTMODE_TYPE_SPECTRUM, 0.0, 0.0, kw("SA"), 0},
    {ZEMRO_VAL_INSTMODE_TYPE_BASIC_IQ, 0.0, 0.0, kw("BASIC"), 0},
    {ZEMRO_VAL_INSTMODE_TYPE_PHASE_NOISE, 0.0, 0.0, kw("PNOISE"), 0},
    {ZEMRO_VAL_INSTMODE_TYPE_ANALOG_DEMOD, 0.0, 0.0, kw("ADEMOD"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
const IviRangeTable attrInstmodeTypeRangeTable = {IVI_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, attrInstmodeTypeRangeTableEntries};

namespace zemro::families {
namespace {

using namespace rows;

// The basic I/Q settings that keep their value in the engine's cache until
// the next switch of application or measurement.
constexpr IviAttrFlags kCached = 0;

// The one window the basic reference-level attribute addresses; the
// reference-level functions name their window themselves.
constexpr ViInt32 kReferenceWindow = 1;

// ---- the two selectors ---------------------------------------------------------------------

struct Selector {
    ViAttr id;
    // Handed to viPrintf as the format with no further arguments, so it must hold no % conversion.
    // The same text is passed to the reply checks and to the unexpected-reply error.
    const char *query;
    // Also a viPrintf format, given exactly one string argument, so it needs exactly one "%s".
    const char *command;  // "%s": the table's keyword for the value
};

// The order matters: selectorOf picks by position, with the measurement type at index 0 and the
// application at index 1.
constexpr Selector kSelectors[] = {
    {ZEMRO_ATTR_MEASUREMENT_TYPE, ":CONFigure?\n", ":CONFigure:%s\n"},
    {ZEMRO_ATTR_INSTMODE_TYPE, ":Inst?\n", ":Inst %s\n"},
};

// Every id other than the measurement type gets the application's entry, without a check. That
// holds while the two selector rows at the end of kRows are the only ones using these callbacks; a
// third selector needs its own branch here.
const Selector &selectorOf(ViAttr id) { return id == ZEMRO_ATTR_MEASUREMENT_TYPE ? kSelectors[0] : kSelectors[1]; }

// Wraps each I/O call and the keyword lookup of the write, so that a failure is stored in the
// session's error information as well as returned. Positive statuses, which are warnings or
// completion codes in VISA and IVI, come back as 0, so a caller sees either a negative error or
// plain success.
ViStatus recorded(ViSession vi, ViStatus status)
{
    // VI_FALSE means do not overwrite: an error already recorded for the session is kept, and the
    // first cause is not hidden by a later one.
    if (status < 0) Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, VI_NULL);
    return status < 0 ? status : 0;
}

// Asks the instrument for its keyword and looks it up in the attribute's
// table; an answer the table lacks fails and leaves the value as it was.
ViStatus _VI_FUNCC selectorRead(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViInt32 *value)
{
    // Fetching the table by id lets one callback serve both selectors, and it makes the lookup use
    // the table the engine currently holds for the attribute.
    IviRangeTablePtr table = nullptr;
    ViStatus s = Ivi_GetAttrRangeTable(vi, rep, id, &table);
    if (s < 0) return s;
    // A simulated session has no instrument to ask, so the read succeeds before any I/O and leaves
    // *value as the engine passed it in.
    if (Ivi_Simulating(vi)) return 0;
    const Selector &sel = selectorOf(id);
    if ((s = recorded(vi, viPrintf(io, sel.query))) < 0) return s;
    // One byte beyond kReplyMax leaves room for the terminating null of the longest reply.
    char token[kReplyMax + 1] = "";
    // With "%#s" viScanf takes the size by address: on the way in it limits what may be stored in
    // the token, on the way out it holds the count read, which checkToken then receives.
    ViInt32 size = sizeof token;
    if ((s = recorded(vi, viScanf(io, "%#s", &size, token))) < 0) return s;
    // The reply and then the token must pass their checks before the lookup, so a reply that fails
    // either one is reported as such and not as an unknown keyword.
    if ((s = checkScannedReply(vi, io, sel.query)) < 0) return s;
    if ((s = checkToken(vi, sel.query, token, size)) < 0) return s;
    // The lookup fills a local, and *value is assigned only once it has succeeded.
    ViInt32 v = 0;
    // Only the value of the matching entry is wanted, hence the null outputs. The lookup's own
    // status is dropped in favour of an error that names the query and the token received.
    if (Ivi_GetViInt32EntryFromString(token, table, &v, VI_NULL, VI_NULL, VI_NULL, VI_NULL) < 0)
        return unexpectedReply(vi, sel.query, token, "one of the attribute's keywords");
    *value = v;
    return 0;
}

// Sends the command for the value, then forgets every cached value.  A value
// the table lacks (range checking off) sends nothing, invalidates nothing and
// fails with the lookup's status rather than report a switch that never
// happened.
ViStatus _VI_FUNCC selectorWrite(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViInt32 value)
{
    IviRangeTablePtr table = nullptr;
    ViStatus s = Ivi_GetAttrRangeTable(vi, rep, id, &table);
    if (s < 0) return s;
    ViString keyword = nullptr;
    // The reverse of the read's lookup: value in, command string out. It runs before any I/O, so
    // an unknown value is caught while the instrument is still untouched.
    s = Ivi_GetViInt32EntryFromValue(value, table, VI_NULL, VI_NULL, VI_NULL, VI_NULL, &keyword, VI_NULL);
    if (s < 0) return recorded(vi, s);
    // A failed send returns here, ahead of the invalidation, so the cached values stay. The cast
    // gives the variadic call the plain character pointer that "%s" expects.
    if ((s = recorded(vi, viPrintf(io, selectorOf(id).command, static_cast<const char *>(keyword)))) < 0) return s;
    // This must follow the successful send. After ":Inst BASIC", for instance, a cached sweep
    // point count of 1001 is dropped, and the next read sends ":SWE:POIN?" again. The kNeverCache
    // rows, the selectors among them, do not depend on this step. If the invalidation fails, its
    // error is returned although the command has already gone out.
    s = Ivi_InvalidateAllAttributes(vi);
    return s < 0 ? s : 0;
}

// A short name for the rows below only; it is undefined again right after the table. Rows may
// stand in any order, because mergedFamilies sorts the merged families by id. In each row the
// conversion in the write text has to fit the type column: %lf or %f for Real, %d for Int and
// Bool, %s where a keyword table is given. The basic reference level has a %d for its window
// first, so kReferenceWindow yields ":DISP:WIND1:TRAC:Y:RLEV?".
#define ROW ZEMRO_ROW_ID

// clang-format off
constexpr AttributeRow kRows[] = {
    // ---- basic I/Q analysis --------------------------------------------------------------------------------------
    //   attribute                                      type  default text     flags        table
    {ROW(BASIC_FREQUENCY_CENTER),                       Real, 1.0e9,  nullptr, kNeverCache, kNoTable,
         numericRead(":FREQ:CENT?\n"),                      numericWrite(":FREQ:CENT %lf\n")},
    {ROW(BASIC_FREQUENCY_REFERRENCE_LEVEL),             Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":DISP:WIND%d:TRAC:Y:RLEV?\n", Instance::Constant, kReferenceWindow),
         numericWrite(":DISP:WIND%d:TRAC:Y:RLEV %lf\n", Instance::Constant, kReferenceWindow)},
    {ROW(BASIC_FREQUENCY_ATTENUATION),                  Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":INP:ATT?\n"),                        numericWrite(":INP:ATT %lf\n")},
    {ROW(BASIC_FREQUENCY_ATTENUATION_AUTO),             Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":INP:ATT:AUTO?\n"),             directBooleanWrite(":INP:ATT:AUTO %d\n")},
    {ROW(BASIC_SPAN_BWIDTH),                            Real, 0,      nullptr, kCached,     kNoTable,
         numericRead(":TRAC:IQ:BWID?\n"),                   numericWrite(":TRAC:IQ:BWID %lf\n")},
    {ROW(BASIC_BANDWIDTH_RESOLUTION),                   Real, 0,      nullptr, kCached,     kNoTable,
         numericRead(":SPEC:BAND?\n"),                      numericWrite(":SPEC:BAND %lf\n")},
    {ROW(BASIC_BANDWIDTH_RESOLUTION_AUTO),              Bool, 1,      nullptr, kCached,     kNoTable,
         directBooleanRead(":SPEC:BAND:AUTO?\n"),           directBooleanWrite(":SPEC:BAND:AUTO %d\n")},
    // Read back with the query of its own command.
    {ROW(BASIC_MEASUREMENTSET_SWEEP_POINTS),            Int,  1001,   nullptr, kCached,     kNoTable,
         numericRead(":SWE:POIN?\n"),                       numericWrite(":SWE:POIN %d\n")},
    {ROW(BASIC_MEASUREMENTSET_AVERAGE_COUNT),           Int,  100,    nullptr, kNeverCache, kNoTable,
         numericRead(":AVER:COUN?\n"),                      numericWrite(":AVER:COUN %d\n")},
    {ROW(BASIC_MEASUREMENTSET_AVERAGE_MODE),            Int,  1,      nullptr, kCached,     &attrBasicMeasurementsetAverageModeRangeTable,
         keywordRead(":AVER:MODE?\n"),                      keywordWrite(":AVER:MODE %s\n")},
    {ROW(BASIC_MEASUREMENTSET_SWEEP_TIME),              Real, 37.76,  nullptr, kNeverCache, kNoTable,
         numericRead(":SWE:TIME?\n"),                       numericWrite(":SWE:TIME %f\n")},
    {ROW(BASIC_MEASUREMENTSET_SWEEP_LENGTH),            Int,  472,    nullptr, kCached,     kNoTable,
         numericRead(":TRAC:IQ:RLEN?\n"),                   numericWrite(":TRAC:IQ:RLEN %d\n")},
    {ROW(BASIC_MEASUREMENTSET_SWEEP_TIME_AUTO),         Bool, 0,      nullptr, kCached,     kNoTable,
         directBooleanRead(":SWE:TIME:AUTO?\n"),            directBooleanWrite(":SWE:TIME:AUTO %d\n")},
    {ROW(BASIC_MEASUREMENTCONTROL_SWEEP_CONTINUOUS),    Bool, 1,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":INIT:CONT?\n"),                directBooleanWrite(":INIT:CONT %d\n")},

    // ---- analog demodulation --------------------------------------------------------------------------------------
    {ROW(ANALOGDEMOD_FREQUENCY_REFERRENCE_LEVEL),       Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":DISP:TRAC:Y:RLEV?\n"),               numericWrite(":DISP:TRAC:Y:RLEV %lf\n")},
    {ROW(ANALOGDEMOD_FREQUENCY_ATTENUATION_AUTO),       Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":POW:ATT:AUTO?\n"),             directBooleanWrite(":POW:ATT:AUTO %d\n")},
    {ROW(ANALOGDEMOD_FREQUENCY_ATTENUATION),            Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":POW:ATT?\n"),                        numericWrite(":POW:ATT %lf\n")},
    {ROW(ANALOGDEMOD_SPAN_BWIDTH),                      Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":BAND:DEM?\n"),                       numericWrite(":BAND:DEM %lf\n")},
    {ROW(ANALOGDEMOD_RFBANDWIDTH_RESOLUTION_AUTO),      Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":BAND:AUTO?\n"),                directBooleanWrite(":BAND:AUTO %d\n")},
    {ROW(ANALOGDEMOD_AFBANDWIDTH_RESOLUTION_AUTO),      Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":AM:AFSP:BAND:AUTO?\n"),        directBooleanWrite(":AM:AFSP:BAND:AUTO %d\n")},
    {ROW(ANALOGDEMOD_RFBANDWIDTH_RESOLUTION),           Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":BAND?\n"),                           numericWrite(":BAND %lf\n")},
    {ROW(ANALOGDEMOD_AFBANDWIDTH_RESOLUTION),           Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":AM:AFSP:BAND?\n"),                   numericWrite(":AM:AFSP:BAND %lf\n")},
    {ROW(ANALOGDEMOD_MEASUREMENTSET_AVERAGE_MODE),      Int,  0,      nullptr, kNeverCache, &attrBasicMeasurementsetAverageModeRangeTable,
         keywordRead(":AVER:TCON?\n"),                      keywordWrite(":AVER:TCON %s\n")},
    {ROW(ANALOGDEMOD_FILTERSET_HIGHPASS_STATE),         Int,  0,      nullptr, kNeverCache, &attrAnalogdemodFiltersetHighpassStateRangeTable,
         keywordRead(":FILT:HPAS:FREQ?\n"),                 keywordWrite(":FILT:HPAS:FREQ %s\n")},
    {ROW(ANALOGDEMOD_FILTERSET_LOWPASS_STATE),          Int,  0,      nullptr, kNeverCache, &attrAnalogdemodFiltersetLowpassStateRangeTable,
         keywordRead(":FILT:LPAS:FREQ?\n"),                 keywordWrite(":FILT:LPAS:FREQ %s\n")},
    {ROW(ANALOGDEMOD_FILTERSET_DEMPHASISPASS_STATE),    Int,  0,      nullptr, kNeverCache, &attrAnalogdemodFiltersetDemphasispassStateRangeTable,
         keywordRead(":FILT:DEMP:TCON?\n"),                 keywordWrite(":FILT:DEMP:TCON %s\n")},

    // ---- phase noise ----------------------------------------------------------------------------------------------
    {ROW(PNOISE_FREQUENCYCARRIER),                      Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":FREQ:CARR?\n"),                      numericWrite(":FREQ:CARR %lf\n")},
    // An event: every set searches, whatever the value.
    {ROW(PNOISE_FREQUENCYCARRIER_SEARCH),               Bool, 0,      nullptr, kNeverCache, kNoTable,
         noRead(),                                          formattedWrite(":FREQ:CARR:SEAR \n")},
    {ROW(PNOISE_FREQUENCY_STARTOFFSET),                 Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":LPL:FREQ:OFFS:STAR?\n"),             numericWrite(":LPL:FREQ:OFFS:STAR  %lf\n")},
    {ROW(PNOISE_FREQUENCY_STOPOFFSET),                  Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":LPL:FREQ:OFFS:STOP?\n"),             numericWrite(":LPL:FREQ:OFFS:STOP  %lf\n")},
    // Shows (1) or hides (0) the log plot of the phase-noise curve, in the
    // subtree its offsets and markers live in.
    {ROW(PNOISE_LOGPLOT),                               Bool, 0,      nullptr, kNeverCache, kNoTable,
         noRead(),                                          directBooleanWrite(":LPL:STAT %d\n")},

    // ---- the selectors ---------------------------------------------------------------------------------------------
    {ROW(MEASUREMENT_TYPE),                             Int,  0,      nullptr, kNeverCache, &attrMeasurementTypeRangeTable,
         specialRead(&selectorRead),                        specialWrite(&selectorWrite)},
    {ROW(INSTMODE_TYPE),                                Int,  0,      nullptr, kNeverCache, &attrInstmodeTypeRangeTable,
         specialRead(&selectorRead),                        specialWrite(&selectorWrite)},
};
// clang-format on

#undef ROW

// Stops the build when a row is lost or added unnoticed: 14 basic I/Q, 12 analog demodulation, 5
// phase noise and 2 selector rows make 33. Change the number together with the table.
static_assert(std::size(kRows) == 33);

}  // namespace

// The span views the constant array, which lives as long as the program, and copies nothing.
// mergedFamilies relies on this when it takes begin() and end() from two separate calls: both
// point into the same array.
std::span<const AttributeRow> applicationRows() { return kRows; }

}  // namespace zemro::families
