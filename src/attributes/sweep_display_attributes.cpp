// SPDX-License-Identifier: MIT
// The analyzer's settings of sweep, span, bandwidth ratios, filter shape,
// n-dB bandwidth, peak table, display, input, reference oscillator, outputs,
// IF gain, processing, averaging, sweep control and marker coupling.
// Switches go out and come back as 0 or 1, numbers as they are, keywords
// through the row's value table.
#include <iterator>

#include "attributes/family_rows.h"

// ---- value tables: what the engine checks a value against before the write
// callback runs, and what the keyword forms translate through.

using zemro::tables::kw;

// An entry holds the attribute value, a maximum, a coerced value, the keyword and a register
// value. A discrete table matches on the first field, so the two 0.0 fields carry no meaning here.
// The closing entry ends the engine's walk; without it the search would run past the array.
const IviRangeTableEntry attrFilterShapeRangeTableEntries[] = {
    {ZEMRO_VAL_FILTER_SHAPE_GAUSSIAN, 0.0, 0.0, kw("GAUS"), 0},
    {ZEMRO_VAL_FILTER_SHAPE_FLAT, 0.0, 0.0, kw("FLAT"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// IVI_VAL_DISCRETE accepts just the listed values. The two VI_FALSE fields say that the table has
// no minimum or maximum to report, and nullptr that it has no custom text. The tables below follow
// the same pattern.
const IviRangeTable attrFilterShapeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrFilterShapeRangeTableEntries};

// The rule has a keyword form in both directions, so each keyword serves twice: it is sent for a
// value and recognised in the reply. Two entries with the same keyword could not be told apart on
// reading.
const IviRangeTableEntry attrSweepTypeAutoRuleRangeTableEntries[] = {
    {ZEMRO_VAL_SWEEP_TYPE_AUTO_RULE_SPEED, 0.0, 0.0, kw("SPE"), 0},
    {ZEMRO_VAL_SWEEP_TYPE_AUTO_RULE_DYNAMIC_RANGE, 0.0, 0.0, kw("DRAN"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Choosing SPEED sends ":SWE:TYPE:AUTO:RUL SPE\n". The row after it, for the rule's own AUTO
// switch, uses the same header with ":AUTO" added and needs no table.
const IviRangeTable attrSweepTypeAutoRuleRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrSweepTypeAutoRuleRangeTableEntries};

// The row for this table carries no command text, so here the entries serve to check the value.
// The keywords are not sent by the attribute's own write.
const IviRangeTableEntry attrPeakSortRangeTableEntries[] = {
    {ZEMRO_VAL_PEAK_SORT_FREQUENCY, 0.0, 0.0, kw("FREQ"), 0},
    {ZEMRO_VAL_PEAK_SORT_AMPLITUDE, 0.0, 0.0, kw("AMPL"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// A value outside FREQUENCY and AMPLITUDE is refused by the engine before the row's write form is
// reached.
const IviRangeTable attrPeakSortRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrPeakSortRangeTableEntries};

// Three choices: the whole table, or just the peaks on one side of the display line. GTDL belongs
// to ABOVE and LTDL to BELOW; swapping them would turn the selection round without any error.
const IviRangeTableEntry attrPeakReadoutRangeTableEntries[] = {
    {ZEMRO_VAL_PEAK_READOUT_ALL, 0.0, 0.0, kw("ALL"), 0},
    {ZEMRO_VAL_PEAK_READOUT_ABOVE_DISPLAY_LINE, 0.0, 0.0, kw("GTDL"), 0},
    {ZEMRO_VAL_PEAK_READOUT_BELOW_DISPLAY_LINE, 0.0, 0.0, kw("LTDL"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// As with the peak sort, the attribute has no query or command of its own. The display line that
// two of its values refer to is a separate attribute, written with ":DISP:WIND:TRAC:Y:DLIN %lf\n".
const IviRangeTable attrPeakReadoutRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrPeakReadoutRangeTableEntries};

// AC and DC are sent as words, not as 0 and 1, which is why the coupling is an Int row with a
// table and not a Bool row.
const IviRangeTableEntry attrInputCouplingTypeRangeTableEntries[] = {
    {ZEMRO_VAL_INPUT_COUPLING_TYPE_AC, 0.0, 0.0, kw("AC"), 0},
    {ZEMRO_VAL_INPUT_COUPLING_TYPE_DC, 0.0, 0.0, kw("DC"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Choosing DC sends ":INP:COUP DC\n", and a reply of DC to ":INP:COUP?\n" is translated back to
// the DC constant through the same entry.
const IviRangeTable attrInputCouplingTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrInputCouplingTypeRangeTableEntries};

// AREF appears here as a parameter, after a space: ":FEED AREF\n". The next table belongs to the
// header ":FEED:AREF", where the same letters are part of the command path.
const IviRangeTableEntry attrInputFeedRangeTableEntries[] = {
    {ZEMRO_VAL_INPUT_FEED_RF, 0.0, 0.0, kw("RF"), 0},
    {ZEMRO_VAL_INPUT_FEED_AREFERENCE, 0.0, 0.0, kw("AREF"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// The feed and the choice of reference signal are two attributes with two commands. Writing this
// one sends no ":FEED:AREF" command.
const IviRangeTable attrInputFeedRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrInputFeedRangeTableEntries};

// These keywords go after the header ":FEED:AREF", so REF500 gives ":FEED:AREF REF500\n". OFF is
// one of the listed values, so switching the reference off needs no Bool attribute beside it.
const IviRangeTableEntry attrInputFeedAreferenceRangeTableEntries[] = {
    {ZEMRO_VAL_INPUT_FEED_AREFERENCE_REF500, 0.0, 0.0, kw("REF500"), 0},
    {ZEMRO_VAL_INPUT_FEED_AREFERENCE_REFCOMB, 0.0, 0.0, kw("REFCOMB"), 0},
    {ZEMRO_VAL_INPUT_FEED_AREFERENCE_REF4800, 0.0, 0.0, kw("REF4800"), 0},
    {ZEMRO_VAL_INPUT_FEED_AREFERENCE_OFF, 0.0, 0.0, kw("OFF"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Selecting a signal here sends nothing on the ":FEED" header itself; a caller who wants the input
// to use it has to write the input feed as well.
const IviRangeTable attrInputFeedAreferenceRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrInputFeedAreferenceRangeTableEntries};

// INT and EXT are the short SCPI spellings. They are the text that goes out and the text looked up
// in replies, so a changed spelling affects both directions.
const IviRangeTableEntry attrInputRoscSourceRangeTableEntries[] = {
    {ZEMRO_VAL_INPUT_ROSC_SOURCE_INTERNAL, 0.0, 0.0, kw("INT"), 0},
    {ZEMRO_VAL_INPUT_ROSC_SOURCE_EXTERNAL, 0.0, 0.0, kw("EXT"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Choosing EXTERNAL sends ":ROSC:SOUR EXT\n".
const IviRangeTable attrInputRoscSourceRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrInputRoscSourceRangeTableEntries};

// HIGH is a third state beside OFF and ON, so the setting cannot be a Bool row sent as 0 or 1; its
// states travel as words.
const IviRangeTableEntry attrAdcDitherRangeTableEntries[] = {
    {ZEMRO_VAL_ADC_DITHER_OFF, 0.0, 0.0, kw("OFF"), 0},
    {ZEMRO_VAL_ADC_DITHER_ON, 0.0, 0.0, kw("ON"), 0},
    {ZEMRO_VAL_ADC_DITHER_HIGH, 0.0, 0.0, kw("HIGH"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// ADC_DITHER_AUTO is a separate Bool row on ":ADC:DITH:AUTO". It sends 0 or 1 with %d and has
// nothing to do with the OFF and ON keywords of this table.
const IviRangeTable attrAdcDitherRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAdcDitherRangeTableEntries};

// These keywords finish a command header instead of following it as a parameter: the format is
// ":INIT:%s\n", so RESTART gives ":INIT:REST\n" and PAUSE gives ":INIT:PAUS\n". REST and RES
// differ by one letter, and dropping it would make a restart resume the sweep instead.
const IviRangeTableEntry attrMeasureControlTypeRangeTableEntries[] = {
    {ZEMRO_VAL_MEASURE_CONTROL_TYPE_RESTART, 0.0, 0.0, kw("REST"), 0},
    {ZEMRO_VAL_MEASURE_CONTROL_TYPE_PAUSE, 0.0, 0.0, kw("PAUS"), 0},
    {ZEMRO_VAL_MEASURE_CONTROL_TYPE_RESUME, 0.0, 0.0, kw("RES"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// The row has no query: its values are actions and not a state that the instrument could report
// back.
const IviRangeTable attrMeasureControlTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrMeasureControlTypeRangeTableEntries};

// Apart from MAX and MIN, the keywords hold a colon, so they span two levels of a command path, as
// in MAX:NEXT. They are fragments to be put into a longer header and not parameters that follow a
// space.
const IviRangeTableEntry attrMarkerSearchTypeRangeTableEntries[] = {
    {ZEMRO_VAL_MARKER_SEARCH_TYPE_MAX, 0.0, 0.0, kw("MAX"), 0},
    {ZEMRO_VAL_MARKER_SEARCH_TYPE_NEXT_MAX, 0.0, 0.0, kw("MAX:NEXT"), 0},
    {ZEMRO_VAL_MARKER_SEARCH_TYPE_MAX_LEFT, 0.0, 0.0, kw("MAX:LEFT"), 0},
    {ZEMRO_VAL_MARKER_SEARCH_TYPE_MAX_RIGHT, 0.0, 0.0, kw("MAX:RIGH"), 0},
    {ZEMRO_VAL_MARKER_SEARCH_TYPE_MIN, 0.0, 0.0, kw("MIN"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// The row names no query and no command text, so registering the table makes the engine refuse
// unknown search types, while the fragments go unsent by the attribute itself.
const IviRangeTable attrMarkerSearchTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrMarkerSearchTypeRangeTableEntries};

// The keywords follow ":AVER:TYPE ", so LOG gives ":AVER:TYPE LOG\n". The number of averages is a
// different attribute on ":AVER:COUN" and is sent as a plain integer.
const IviRangeTableEntry attrAverageTypeRangeTableEntries[] = {
    {ZEMRO_VAL_AVERAGE_TYPE_RMS, 0.0, 0.0, kw("RMS"), 0},
    {ZEMRO_VAL_AVERAGE_TYPE_LOG, 0.0, 0.0, kw("LOG"), 0},
    {ZEMRO_VAL_AVERAGE_TYPE_SCALAR, 0.0, 0.0, kw("SCAL"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Both directions of the row go through this table. AVERAGE_TYPE_AUTO has its own Bool row and its
// own header, ":AVER:TYPE:AUTO".
const IviRangeTable attrAverageTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAverageTypeRangeTableEntries};

// SIF and AIF pick an output here, with OFF for neither. The same two names return as the last
// part of the headers ":OUTP:AUX:SIF" and ":OUTP:AUX:AIF", where separate Real rows read and write
// a number for each.
const IviRangeTableEntry attrAuxOutputRangeTableEntries[] = {
    {ZEMRO_VAL_AUX_OUTPUT_SIF, 0.0, 0.0, kw("SIF"), 0},
    {ZEMRO_VAL_AUX_OUTPUT_AIF, 0.0, 0.0, kw("AIF"), 0},
    {ZEMRO_VAL_AUX_OUTPUT_OFF, 0.0, 0.0, kw("OFF"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Choosing AIF sends "OUTP:AUX AIF\n" and leaves the number behind AUX_OUTPUT_AIF alone, since
// that has its own command.
const IviRangeTable attrAuxOutputRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAuxOutputRangeTableEntries};

// The keywords are the levels written as text, the positive one without a plus sign. PLUS_5 goes
// out as ":IF:GAIN:AUTO:LEVEL 5\n" and MINUS_10 as ":IF:GAIN:AUTO:LEVEL -10\n". A level outside
// these four needs a new constant and entry, because the engine matches the constant and not the
// text.
const IviRangeTableEntry attrIfAutoGainLevelRangeTableEntries[] = {
    {ZEMRO_VAL_IF_AUTO_GAIN_LEVEL_PLUS_5, 0.0, 0.0, kw("5"), 0},
    {ZEMRO_VAL_IF_AUTO_GAIN_LEVEL_0, 0.0, 0.0, kw("0"), 0},
    {ZEMRO_VAL_IF_AUTO_GAIN_LEVEL_MINUS_5, 0.0, 0.0, kw("-5"), 0},
    {ZEMRO_VAL_IF_AUTO_GAIN_LEVEL_MINUS_10, 0.0, 0.0, kw("-10"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// The row uses keyword forms with %s and not numeric ones with %d, so what a caller gets back is a
// constant from the first column, found by the reply's text.
const IviRangeTable attrIfAutoGainLevelRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrIfAutoGainLevelRangeTableEntries};

// The sweep type's write translates through it; its values reach the write unchecked.
const IviRangeTableEntry attrSweepTypeRangeTableEntries[] = {
    {ZEMRO_VAL_SWEEP_TYPE_FFT, 0.0, 0.0, kw("FFT"), 0},
    {ZEMRO_VAL_SWEEP_TYPE_SWEPT, 0.0, 0.0, kw("SWE"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// The row marks this table TranslateOnly, so the lookup in the write is what turns a bad value
// away. Its read form has no query text, so the keywords are used on the way out.
const IviRangeTable attrSweepTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrSweepTypeRangeTableEntries};

// Registered with no attribute: ZEMRO_ConfigureFilterBand translates through it.
const IviRangeTableEntry attrFilterBandRangeTableEntries[] = {
    {ZEMRO_VAL_FILTER_BAND_DB3, 0.0, 0.0, kw("DB3"), 0},
    {ZEMRO_VAL_FILTER_BAND_DB6, 0.0, 0.0, kw("DB6"), 0},
    {ZEMRO_VAL_FILTER_BAND_IMPULSE, 0.0, 0.0, kw("IMP"), 0},
    {ZEMRO_VAL_FILTER_BAND_NOISE, 0.0, 0.0, kw("NOIS"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// No row below names this table. Removing it as a leftover would break the filter-band function,
// which needs it to turn a constant into DB3, DB6, IMP or NOIS.
const IviRangeTable attrFilterBandRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrFilterBandRangeTableEntries};

namespace zemro::families {
namespace {

using namespace rows;

// ROW(X) fills the leading fields of a row, those before the type. The rest must agree with one
// another: Bool rows take the boolean forms with %d, Real rows a floating conversion, Int rows %d,
// and keyword forms %s together with a table. A conversion that does not fit the row's type would
// format the wrong kind of argument.
#define ROW ZEMRO_ROW_ID

// clang-format off
constexpr AttributeRow kRows[] = {
    // ---- frequency step, span and sweep type ----------------------------------------------------------------
    //   attribute                         type  default text     flags        table
    {ROW(FREQUENCY_STEP_AUTO),             Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":FREQ:CENT:STEP:AUTO?\n"),      directBooleanWrite(":FREQ:CENT:STEP:AUTO %d\n")},
    {ROW(FREQUENCY_STEP),                  Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":FREQ:CENT:STEP?\n"),                 numericWrite(":FREQ:CENT:STEP %f\n")},
    // Its own query's header: the RATi spelling is no SCPI mnemonic, and an
    // instrument would refuse it while the set reported success.
    {ROW(BAND_RATIO_AUTO),                 Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":FREQ:SPAN:BAND:RAT:AUTO?\n"),  directBooleanWrite(":FREQ:SPAN:BAND:RAT:AUTO %d\n")},
    {ROW(BAND_RATIO),                      Int,  0,      nullptr, kNeverCache, kNoTable,
         numericRead(":FREQ:SPAN:BAND:RAT?\n"),             numericWrite(":FREQ:SPAN:BAND:RAT %d\n")},
    {ROW(VIDEO_RATIO_AUTO),                Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":BAND:VID:RAT:AUTO?\n"),        directBooleanWrite(":BAND:VID:RAT:AUTO %d\n")},
    {ROW(VIDEO_RATIO),                     Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":BAND:VID:RAT?\n"),                   numericWrite(":BAND:VID:RAT %lf\n")},
    {ROW(FILTER_SHAPE),                    Int,  0,      nullptr, kNeverCache, &attrFilterShapeRangeTable,
         emptyRead(),                                       keywordWrite(":BAND:SHAP %s\n")},
    {ROW(FREQUENCY_SPAN),                  Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":FREQ:SPAN?\n"),                      numericWrite(":FREQ:SPAN %lf\n")},
    // Any value reaches the write, whose lookup refuses all but FFT and SWE.
    {ROW(SWEEP_TYPE),                      Int,  0,      nullptr, kNeverCache, &attrSweepTypeRangeTable,
         emptyRead(),                                       keywordWrite(":SWE:TYPE %s\n"),        nullptr, TableUse::TranslateOnly},
    {ROW(SWEEP_TYPE_AUTO),                 Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":SWE:TYPE:AUTO?\n"),            directBooleanWrite(":SWE:TYPE:AUTO %d\n")},
    {ROW(SWEEP_TYPE_AUTO_RULE),            Int,  0,      nullptr, kNeverCache, &attrSweepTypeAutoRuleRangeTable,
         keywordRead(":SWE:TYPE:AUTO:RUL?\n"),              keywordWrite(":SWE:TYPE:AUTO:RUL %s\n")},
    {ROW(SWEEP_TYPE_AUTO_RULE_AUTO),       Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":SWE:TYPE:AUTO:RUL:AUTO?\n"),   directBooleanWrite(":SWE:TYPE:AUTO:RUL:AUTO %d\n")},
    {ROW(FFT_WIDTH_AUTO),                  Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":SWE:FFT:WIDT:AUTO?\n"),        directBooleanWrite(":SWE:FFT:WIDT:AUTO %d\n")},
    {ROW(FFT_WIDTH),                       Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":SWE:FFT:WIDT?\n"),                   numericWrite(":SWE:FFT:WIDT %lf\n")},

    // ---- n-dB bandwidth and peak table -----------------------------------------------------------------------
    {ROW(NDB_AUTO),                        Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":CALC:BWID?\n"),                directBooleanWrite(":CALC:BWID %d\n")},
    {ROW(NDB),                             Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":CALC:BWID:NDB?\n"),                  numericWrite(":CALC:BWID:NDB %lf\n")},
    {ROW(NDB_RESULT),                      Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":CALC:BWID:RES?\n"),                  noWrite()},
    // The peak-table functions talk to the instrument themselves.
    {ROW(PEAK_SORT),                       Int,  0,      nullptr, kNeverCache, &attrPeakSortRangeTable,
         emptyRead(),                                       emptyWrite()},
    {ROW(PEAK_READOUT),                    Int,  0,      nullptr, kNeverCache, &attrPeakReadoutRangeTable,
         emptyRead(),                                       emptyWrite()},

    // ---- display ---------------------------------------------------------------------------------------------
    {ROW(DISPLAY_GRID_STATE),              Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":DISP:WIND:TRAC:GRAT:GRID?\n"), directBooleanWrite(":DISP:WIND:TRAC:GRAT:GRID %d\n")},
    {ROW(DISPLAY_LINE_STATE),              Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":DISP:WIND:TRAC:Y:DLIN:STAT?\n"), directBooleanWrite(":DISP:WIND:TRAC:Y:DLIN:STAT %d\n")},
    {ROW(DISPLAY_LINE),                    Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":DISP:WIND:TRAC:Y:DLIN?\n"),          numericWrite(":DISP:WIND:TRAC:Y:DLIN %lf\n")},
    {ROW(DISPLAY_ANNOTATION_STATE),        Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":DISP:WIND:ANN?\n"),            directBooleanWrite(":DISP:WIND:ANN %d\n")},
    {ROW(DISPLAY_FREQUENCY_STATE),         Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":DISP:ANN:FREQ?\n"),            directBooleanWrite(":DISP:ANN:FREQ %d\n")},

    // ---- input, reference oscillator and outputs -------------------------------------------------------------
    {ROW(INPUT_COUPLING_TYPE),             Int,  0,      nullptr, kNeverCache, &attrInputCouplingTypeRangeTable,
         keywordRead(":INP:COUP?\n"),                       keywordWrite(":INP:COUP %s\n")},
    {ROW(INPUT_FEED),                      Int,  0,      nullptr, kNeverCache, &attrInputFeedRangeTable,
         keywordRead(":FEED?\n"),                           keywordWrite(":FEED %s\n")},
    {ROW(INPUT_FEED_AREFERENCE),           Int,  0,      nullptr, kNeverCache, &attrInputFeedAreferenceRangeTable,
         keywordRead(":FEED:AREF?\n"),                      keywordWrite(":FEED:AREF %s\n")},
    {ROW(INPUT_ROSC_SOURCE),               Int,  0,      nullptr, kNeverCache, &attrInputRoscSourceRangeTable,
         keywordRead(":ROSC:SOUR?\n"),                      keywordWrite(":ROSC:SOUR %s\n")},
    {ROW(MARKER_COUPLE_SWITCH),            Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":CALC:MARK:COUP?\n"),           directBooleanWrite(":CALC:MARK:COUP %d\n")},

    // ---- processing, averaging and sweep control -------------------------------------------------------------
    {ROW(ADC_DITHER_AUTO),                 Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":ADC:DITH:AUTO?\n"),            directBooleanWrite(":ADC:DITH:AUTO %d\n")},
    {ROW(ADC_DITHER),                      Int,  0,      nullptr, kNeverCache, &attrAdcDitherRangeTable,
         keywordRead(":ADC:DITH?\n"),                       keywordWrite(":ADC:DITH %s\n")},
    {ROW(AVERAGE_COUNT),                   Int,  0,      nullptr, kNeverCache, kNoTable,
         numericRead(":AVER:COUN?\n"),                      numericWrite(":AVER:COUN %d\n")},
    {ROW(PHASENOISE_OPT_AUTO),             Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":FREQ:SYNT:AUTO?\n"),           directBooleanWrite(":FREQ:SYNT:AUTO %d\n")},
    {ROW(PHASENOISE_OPT),                  Int,  0,      nullptr, kNeverCache, kNoTable,
         numericRead(":FREQ:SYNT?\n"),                      numericWrite(":FREQ:SYNT %d\n")},
    // No leading colon either way.
    {ROW(PRESELECTER_SWITCH),              Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead("INP:FILT:YIG?\n"),              directBooleanWrite("INP:FILT:YIG %d\n")},
    // The keyword completes the header: restart, pause or resume the sweep.
    {ROW(MEASURE_CONTROL_TYPE),            Int,  0,      nullptr, kNeverCache, &attrMeasureControlTypeRangeTable,
         noRead(),                                          keywordWrite(":INIT:%s\n")},
    {ROW(MARKER_SEARCH_TYPE),              Int,  0,      nullptr, kNeverCache, &attrMarkerSearchTypeRangeTable,
         noRead(),                                          emptyWrite()},
    {ROW(AVERAGE_TYPE_AUTO),               Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":AVER:TYPE:AUTO?\n"),           directBooleanWrite(":AVER:TYPE:AUTO %d\n")},
    {ROW(AVERAGE_TYPE),                    Int,  0,      nullptr, kNeverCache, &attrAverageTypeRangeTable,
         keywordRead(":AVER:TYPE?\n"),                      keywordWrite(":AVER:TYPE %s\n")},
    // No leading colon either way.
    {ROW(AUX_OUTPUT),                      Int,  0,      nullptr, kNeverCache, &attrAuxOutputRangeTable,
         keywordRead("OUTP:AUX?\n"),                        keywordWrite("OUTP:AUX %s\n")},
    // Asked in short form, told in long form.
    {ROW(AUX_OUTPUT_SIF),                  Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":OUTP:AUX:SIF?\n"),                   numericWrite(":OUTPut:AUX:SIF %lf\n")},
    {ROW(AUX_OUTPUT_AIF),                  Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":OUTP:AUX:AIF?\n"),                   numericWrite(":OUTPut:AUX:AIF %lf\n")},
    {ROW(IF_AUTO_GAIN_SWITCH),             Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":IF:GAIN:AUTO?\n"),             directBooleanWrite(":IF:GAIN:AUTO %d\n")},
    // The levels are signed numbers on the wire but keywords of the table.
    {ROW(IF_AUTO_GAIN_LEVEL),              Int,  0,      nullptr, kNeverCache, &attrIfAutoGainLevelRangeTable,
         keywordRead(":IF:GAIN:AUTO:LEVEL?\n"),             keywordWrite(":IF:GAIN:AUTO:LEVEL %s\n")},
    {ROW(AVERAGE_SWITCH),                  Bool, 0,      nullptr, kNeverCache, kNoTable,
         emptyRead(),                                       emptyWrite()},
    // The marker the marker functions last selected; its write uses the
    // query's own header with the new reference marker.
    {ROW(REFERENCE_MARKER),                Int,  0,      nullptr, kNeverCache, kNoTable,
         numericRead(":CALC:MARK%d:REF?\n", Instance::Marker), numericWrite(":CALC:MARK%d:REF %d\n", Instance::Marker)},
};
// clang-format on

#undef ROW

// Stops the build when a row is added or lost without this number being changed too. The sections
// hold 14, 5, 5, 5 and 17 rows. It checks the count alone, so a duplicated row replacing another
// one would pass.
static_assert(std::size(kRows) == 46);

}  // namespace

// Hands out a view of the constant array and copies nothing. The array has static storage, so the
// span stays valid for the whole run. The row order is kept, and registerRows follows the order of
// the span it is given.
std::span<const AttributeRow> sweepDisplayInputRows() { return kRows; }

}  // namespace zemro::families
