// SPDX-License-Identifier: MIT
// The analyzer's trigger sources beyond the class (second external input, RF
// burst, frame with its synchronisation), their delays, and the audio and
// digital demodulation setup.
#include <iterator>

#include "attributes/family_rows.h"

// ---- value tables: what the engine checks a value against before the write
// callback runs, and what the keyword forms translate through.

using zemro::tables::kw;

// The values are plain 1 and 2, and the second external input's slope uses the same pair in its
// own two lists below: 1 is positive and 2 negative. Changing the numbering here alone would give
// the slope attributes two different meanings.
const IviRangeTableEntry attrBurstTriggerSlopeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("POS"), 0},
    {2, 0.0, 0.0, kw("NEG"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Five rows share this table: the burst and frame trigger slopes and the three slopes of the frame
// synchronisation. A changed entry therefore affects each of them. Three of the five also use the
// same header, ":TRIG:RFB:SLOP", so a write through one changes what the other two read.
const IviRangeTable attrBurstTriggerSlopeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrBurstTriggerSlopeRangeTableEntries};

// OFF stands beside AM and FM, so choosing the type also switches the demodulation off: ":DEM
// OFF\n". The audio switch further down reads its state from ":DEMod:STAT?\n" but has no command
// text for writing.
const IviRangeTableEntry attrAudioDemulationTypeRangeTableEntries[] = {
    {ZEMRO_VAL_AUDIO_DEMULATION_TYPE_AM, 0.0, 0.0, kw("AM"), 0},
    {ZEMRO_VAL_AUDIO_DEMULATION_TYPE_FM, 0.0, 0.0, kw("FM"), 0},
    {ZEMRO_VAL_AUDIO_DEMULATION_TYPE_OFF, 0.0, 0.0, kw("OFF"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// The keyword follows the bare header ":DEM", while the time and mode rows go to longer headers
// below it, ":DEM:TIME" and ":DEM:STAT:MODE".
const IviRangeTable attrAudioDemulationTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAudioDemulationTypeRangeTableEntries};

// INTER has five letters, not the four usual for a SCPI short form. The same text is sent and
// looked up in replies, so shortening it would change both directions.
const IviRangeTableEntry attrAudioDemulationModeRangeTableEntries[] = {
    {ZEMRO_VAL_AUDIO_DEMULATION_MODE_INTER, 0.0, 0.0, kw("INTER"), 0},
    {ZEMRO_VAL_AUDIO_DEMULATION_MODE_CONT, 0.0, 0.0, kw("CONT"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Choosing CONT sends ":DEM:STAT:MODE CONT\n". The mode does not set the time, which is a Real row
// of its own.
const IviRangeTable attrAudioDemulationModeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAudioDemulationModeRangeTableEntries};

// Names the signal the frame trigger synchronises to. EXT1, EXT2 and RFB each have a level row and
// a slope row in the synchronisation section; OFF needs neither.
const IviRangeTableEntry attrFramTriggerSyncRangeTableEntries[] = {
    {ZEMRO_VAL_FRAM_TRIGGER_SYNC_EXTERNAL1, 0.0, 0.0, kw("EXT1"), 0},
    {ZEMRO_VAL_FRAM_TRIGGER_SYNC_EXTERNAL2, 0.0, 0.0, kw("EXT2"), 0},
    {ZEMRO_VAL_FRAM_TRIGGER_SYNC_RF_BURST, 0.0, 0.0, kw("RFB"), 0},
    {ZEMRO_VAL_FRAM_TRIGGER_SYNC_OFF, 0.0, 0.0, kw("OFF"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Choosing a source sends just the keyword, for example ":TRIG:FRAM:SYNC EXT2\n". Its level and
// slope are then set on that source's own headers, ":TRIG:EXT2:LEV" and ":TRIG:EXT2:SLOP", which
// the second external trigger's attributes use too, so the two groups change each other's
// settings.
const IviRangeTable attrFramTriggerSyncRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrFramTriggerSyncRangeTableEntries};

// This list and the reference filter's list overlap without being equal: NONE and IS95EQ occur
// here alone, RCOS and IS95BB there alone. One shared table would let the engine accept a filter
// that does not belong to the attribute.
const IviRangeTableEntry attrFilterMeasureTypeRangeTableEntries[] = {
    {ZEMRO_VAL_FILTER_MEASURE_TYPE_NONE, 0.0, 0.0, kw("NONE"), 0},
    {ZEMRO_VAL_FILTER_MEASURE_TYPE_RRC, 0.0, 0.0, kw("RRC"), 0},
    {ZEMRO_VAL_FILTER_MEASURE_TYPE_GAUSSIAN, 0.0, 0.0, kw("GAUS"), 0},
    {ZEMRO_VAL_FILTER_MEASURE_TYPE_IS95EQ, 0.0, 0.0, kw("IS95EQ"), 0},
    {ZEMRO_VAL_FILTER_MEASURE_TYPE_RECTANGULAR, 0.0, 0.0, kw("RECT"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Choosing IS95EQ sends ":DDEM:FILT:MEAS IS95EQ\n". NONE is a keyword like the others, so
// measuring without a filter is also an explicit command.
const IviRangeTable attrFilterMeasureTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrFilterMeasureTypeRangeTableEntries};

// RRC, GAUS and RECT are spelled as in the measuring filter's table but belong to this attribute's
// own constants. A caller should pass the REF constants here and not rely on the two sets having
// equal numbers.
const IviRangeTableEntry attrFilterRefTypeRangeTableEntries[] = {
    {ZEMRO_VAL_FILTER_REF_TYPE_RCOS, 0.0, 0.0, kw("RCOS"), 0},
    {ZEMRO_VAL_FILTER_REF_TYPE_RRC, 0.0, 0.0, kw("RRC"), 0},
    {ZEMRO_VAL_FILTER_REF_TYPE_GAUSSIAN, 0.0, 0.0, kw("GAUS"), 0},
    {ZEMRO_VAL_FILTER_REF_TYPE_IS95BB, 0.0, 0.0, kw("IS95BB"), 0},
    {ZEMRO_VAL_FILTER_REF_TYPE_RECTANGULAR, 0.0, 0.0, kw("RECT"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// There is no NONE entry, so the engine refuses an attempt to switch the reference filter off
// through this attribute. ALPHA_BT is a separate Real row with its own command, ":DDEM:ALPH".
const IviRangeTable attrFilterRefTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrFilterRefTypeRangeTableEntries};

// Several keywords contain another one: QPSK lies inside OQPSK, PI4QPSK and DQPSK, PSK8 inside
// 3PI8PSK8, and MSK inside GMSK. No keyword is the beginning of another, though, so comparing from
// the start of a reply tells them apart, while searching anywhere in it would not. A new
// modulation should keep to that.
const IviRangeTableEntry attrModeTypeRangeTableEntries[] = {
    {ZEMRO_VAL_MODE_TYPE_BPSK, 0.0, 0.0, kw("BPSK"), 0},
    {ZEMRO_VAL_MODE_TYPE_QPSK, 0.0, 0.0, kw("QPSK"), 0},
    {ZEMRO_VAL_MODE_TYPE_OQPSK, 0.0, 0.0, kw("OQPSK"), 0},
    {ZEMRO_VAL_MODE_TYPE_PI4QPSK, 0.0, 0.0, kw("PI4QPSK"), 0},
    {ZEMRO_VAL_MODE_TYPE_DQPSK, 0.0, 0.0, kw("DQPSK"), 0},
    {ZEMRO_VAL_MODE_TYPE_PSK8, 0.0, 0.0, kw("PSK8"), 0},
    {ZEMRO_VAL_MODE_TYPE_3PI8PSK8, 0.0, 0.0, kw("3PI8PSK8"), 0},
    {ZEMRO_VAL_MODE_TYPE_PSK16, 0.0, 0.0, kw("PSK16"), 0},
    {ZEMRO_VAL_MODE_TYPE_QAM16, 0.0, 0.0, kw("QAM16"), 0},
    {ZEMRO_VAL_MODE_TYPE_QAM32, 0.0, 0.0, kw("QAM32"), 0},
    {ZEMRO_VAL_MODE_TYPE_QAM64, 0.0, 0.0, kw("QAM64"), 0},
    {ZEMRO_VAL_MODE_TYPE_QAM128, 0.0, 0.0, kw("QAM128"), 0},
    {ZEMRO_VAL_MODE_TYPE_QAM256, 0.0, 0.0, kw("QAM256"), 0},
    {ZEMRO_VAL_MODE_TYPE_FSK2, 0.0, 0.0, kw("FSK2"), 0},
    {ZEMRO_VAL_MODE_TYPE_FSK4, 0.0, 0.0, kw("FSK4"), 0},
    {ZEMRO_VAL_MODE_TYPE_FSK8, 0.0, 0.0, kw("FSK8"), 0},
    {ZEMRO_VAL_MODE_TYPE_FSK16, 0.0, 0.0, kw("FSK16"), 0},
    {ZEMRO_VAL_MODE_TYPE_MSK, 0.0, 0.0, kw("MSK"), 0},
    {ZEMRO_VAL_MODE_TYPE_GMSK, 0.0, 0.0, kw("GMSK"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Choosing PSK8 sends ":DDEM:MOD PSK8\n". Symbol rate, symbol length and points per symbol are
// rows of their own, so a new modulation sends none of them again.
const IviRangeTable attrModeTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrModeTypeRangeTableEntries};

namespace zemro::families {
namespace {

using namespace rows;

// The second external input's slope is told in long form and recognised by
// the start of the reply, as the class's external slope is.
constexpr KeywordCase kSlopeKeywords[] = {{"POS", 3, 1}, {"NEG", 3, 2}};
// Each case pairs a value with a complete command, so nothing is formatted: 2 sends
// ":TRIG:EXT2:SLOP NEGative\n". The values must match kSlopeKeywords, where a reply beginning with
// NEG yields 2, or a slope would read back differently from how it was set. The row registers no
// table, so the engine does not check the value before the write form sees it.
constexpr SwitchCase kExternal2SlopeCommands[] = {
    {1, ":TRIG:EXT2:SLOP POSitive\n"},
    {2, ":TRIG:EXT2:SLOP NEGative\n"},
};

// Some rows below are several attributes over one instrument setting. The level
// ":TRIG:RFB:LEV:ABS" is written by the burst level, the frame level and the burst level of the
// synchronisation, so setting -20 through one replaces what the others had set. A cached copy
// could then go stale, so rows like these must keep asking the instrument. When a header changes,
// look for it in the other sections as well.
#define ROW ZEMRO_ROW_ID

// clang-format off
constexpr AttributeRow kRows[] = {
    // ---- trigger levels, slopes and delays ---------------------------------------------------------------------
    //   attribute                            type  default text     flags        table
    // Read with a leading colon, written without one.
    {ROW(EXTERNAL2_TRIGGER_LEVEL),            Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":TRIG:EXT2:LEV?\n"),                  numericWrite("TRIG:EXT2:LEV %lf\n")},
    {ROW(EXTERNAL2_TRIGGER_SLOPE),            Int,  0,      nullptr, kNeverCache, kNoTable,
         compareRead(":TRIG:EXT2:SLOP?\n", kSlopeKeywords), switchWrite(kExternal2SlopeCommands)},
    // The RF-burst level is one instrument setting behind three attributes;
    // this one only tells it.
    {ROW(BURST_TRIGGER_LEVEL),                Real, 0,      nullptr, kNeverCache, kNoTable,
         emptyRead(),                                       numericWrite(":TRIG:RFB:LEV:ABS %lf\n")},
    {ROW(BURST_TRIGGER_SLOPE),                Int,  0,      nullptr, kNeverCache, &attrBurstTriggerSlopeRangeTable,
         keywordRead(":TRIG:RFB:SLOP?\n"),                  keywordWrite(":TRIG:RFB:SLOP %s\n")},
    {ROW(FRAM_TRIGGER_LEVEL),                 Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":TRIG:RFB:LEV:ABS?\n"),               numericWrite(":TRIG:RFB:LEV:ABS %lf\n")},
    {ROW(FRAM_TRIGGER_SLOPE),                 Int,  0,      nullptr, kNeverCache, &attrBurstTriggerSlopeRangeTable,
         keywordRead(":TRIG:RFB:SLOP?\n"),                  keywordWrite(":TRIG:RFB:SLOP %s\n")},
    {ROW(FRAM_TRIGGER_PERIOD),                Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":TRIG:FRAM:PER?\n"),                  numericWrite(":TRIG:FRAM:PER %lf\n")},
    {ROW(FRAM_TRIGGER_OFFSET),                Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":TRIG:FRAM:OFFS?\n"),                 numericWrite(":TRIG:FRAM:OFFS %lf\n")},
    {ROW(FRAM_TRIGGER_HOLDOFF),               Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":TRIG:FRAM:SYNC:HOLD?\n"),            numericWrite(":TRIG:FRAM:SYNC:HOLD %lf\n")},
    {ROW(VIDEO_TRIGGER_DELAY_SWITCH),         Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":TRIG:VID:DEL:STAT?\n"),        directBooleanWrite(":TRIG:VID:DEL:STAT %d\n")},
    {ROW(VIDEO_TRIGGER_DELAY),                Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":TRIG:VID:DEL?\n"),                   numericWrite(":TRIG:VID:DEL %lf\n")},
    {ROW(EXTERNAL_TRIGGER_DELAY_SWITCH),      Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":TRIG:EXT1:DEL:STAT?\n"),       directBooleanWrite(":TRIG:EXT1:DEL:STAT %d\n")},
    {ROW(EXTERNAL2_TRIGGER_DELAY_SWITCH),     Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":TRIG:EXT2:DEL:STAT?\n"),       directBooleanWrite(":TRIG:EXT2:DEL:STAT %d\n")},
    {ROW(EXTERNAL_TRIGGER_DELAY),             Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":TRIG:EXT1:DEL?\n"),                  numericWrite(":TRIG:EXT1:DEL %lf\n")},
    {ROW(EXTERNAL2_TRIGGER_DELAY),            Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":TRIG:EXT2:DEL?\n"),                  numericWrite(":TRIG:EXT2:DEL %lf\n")},
    {ROW(BURST_TRIGGER_DELAY_SWITCH),         Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":TRIG:RFB:DEL:STAT?\n"),        directBooleanWrite(":TRIG:RFB:DEL:STAT %d\n")},
    {ROW(BURST_TRIGGER_DELAY),                Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":TRIG:RFB:DEL?\n"),                   numericWrite(":TRIG:RFB:DEL %lf\n")},

    // ---- audio demodulation ----------------------------------------------------------------------------------
    {ROW(AUDIO_DEMULATION_TYPE),              Int,  0,      nullptr, kNeverCache, &attrAudioDemulationTypeRangeTable,
         keywordRead(":DEM?\n"),                            keywordWrite(":DEM %s\n")},
    {ROW(AUDIO_DEMULATION_TIME),              Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":DEM:TIME?\n"),                       numericWrite(":DEM:TIME %lf\n")},
    {ROW(AUDIO_DEMULATION_MODE),              Int,  0,      nullptr, kNeverCache, &attrAudioDemulationModeRangeTable,
         keywordRead(":DEM:STAT:MODE?\n"),                  keywordWrite(":DEM:STAT:MODE %s\n")},
    // Readable, but turned off only through the type.
    {ROW(AUDIO_DEMULATION_SWITCH),            Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":DEMod:STAT?\n"),               emptyWrite()},

    // ---- frame-trigger synchronisation -----------------------------------------------------------------------
    {ROW(FRAM_TRIGGER_SYNC),                  Int,  0,      nullptr, kNeverCache, &attrFramTriggerSyncRangeTable,
         keywordRead(":TRIG:FRAM:SYNC?\n"),                 keywordWrite(":TRIG:FRAM:SYNC %s\n")},
    {ROW(FRAM_TRIGGER_SYNC_EXT1_LEVEL),       Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":TRIG:EXT1:LEV?\n"),                  numericWrite(":TRIG:EXT1:LEV %lf\n")},
    {ROW(FRAM_TRIGGER_SYNC_EXT1_SLOPE),       Int,  0,      nullptr, kNeverCache, &attrBurstTriggerSlopeRangeTable,
         keywordRead(":TRIG:EXT1:SLOP?\n"),                 keywordWrite(":TRIG:EXT1:SLOP %s\n")},
    {ROW(FRAM_TRIGGER_SYNC_EXT2_LEVEL),       Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":TRIG:EXT2:LEV?\n"),                  numericWrite(":TRIG:EXT2:LEV %lf\n")},
    {ROW(FRAM_TRIGGER_SYNC_EXT2_SLOPE),       Int,  0,      nullptr, kNeverCache, &attrBurstTriggerSlopeRangeTable,
         keywordRead(":TRIG:EXT2:SLOP?\n"),                 keywordWrite(":TRIG:EXT2:SLOP %s\n")},
    {ROW(FRAM_TRIGGER_SYNC_RFB_SLOPE),        Int,  0,      nullptr, kNeverCache, &attrBurstTriggerSlopeRangeTable,
         keywordRead(":TRIG:RFB:SLOP?\n"),                  keywordWrite(":TRIG:RFB:SLOP %s\n")},
    {ROW(FRAM_TRIGGER_SYNC_RFB_LEVEL),        Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":TRIG:RFB:LEV:ABS?\n"),               numericWrite(":TRIG:RFB:LEV:ABS %lf\n")},

    // ---- digital demodulation --------------------------------------------------------------------------------
    {ROW(SYMBOL_RATE),                        Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":DDEM:SRAT?\n"),                      numericWrite(":DDEM:SRAT %lf\n")},
    {ROW(SYMBOL_LENGTH),                      Int,  0,      nullptr, kNeverCache, kNoTable,
         numericRead(":DDEM:SWE:POIN?\n"),                  numericWrite(":DDEM:SWE:POIN %d\n")},
    {ROW(FILTER_MEASURE_TYPE),                Int,  0,      nullptr, kNeverCache, &attrFilterMeasureTypeRangeTable,
         keywordRead(":DDEM:FILT:MEAS?\n"),                 keywordWrite(":DDEM:FILT:MEAS %s\n")},
    {ROW(FILTER_REF_TYPE),                    Int,  0,      nullptr, kNeverCache, &attrFilterRefTypeRangeTable,
         keywordRead(":DDEM:FILT:REF?\n"),                  keywordWrite(":DDEM:FILT:REF %s\n")},
    {ROW(ALPHA_BT),                           Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":DDEM:ALPH?\n"),                      numericWrite(":DDEM:ALPH %lf\n")},
    {ROW(POINTS_PER_SYMBOL),                  Int,  0,      nullptr, kNeverCache, kNoTable,
         numericRead(":DDEM:PPSY?\n"),                      numericWrite(":DDEM:PPSY %d\n")},
    {ROW(MODE_TYPE),                          Int,  0,      nullptr, kNeverCache, &attrModeTypeRangeTable,
         keywordRead(":DDEM:MOD?\n"),                       keywordWrite(":DDEM:MOD %s\n")},
};
// clang-format on

#undef ROW

// The sections hold 17, 4, 7 and 7 rows. A new row needs this number raised with it, which makes
// an accidental loss during an edit show up at compile time.
static_assert(std::size(kRows) == 35);

}  // namespace

// The unnamed namespace keeps this kRows apart from arrays of the same name in the other families,
// so this function is the way to reach it from outside. The span refers to constant static data,
// and callers have nothing to free.
std::span<const AttributeRow> triggerDemodulationRows() { return kRows; }

}  // namespace zemro::families
