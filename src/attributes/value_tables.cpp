// Entries are kept in the order the instrument's keyword lists give them:
// lookups take the first match, and two tables are deliberately not sorted.
#include "attributes/value_tables.h"

namespace {

// The engine's entry record holds a mutable text pointer; nobody writes
// through it, the cast only satisfies the record's type.
constexpr ViString kw(const char *keyword) { return const_cast<ViString>(keyword); }

}  // namespace

// ---- class attributes (the six with empty command strings only feed the range check;
// their keywords live in the attributes' own switch writes and compare reads)

static IviRangeTableEntry attrAmplitudeUnitsRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("DBM"), 0},
    {2, 0.0, 0.0, kw("DBMV"), 0},
    {3, 0.0, 0.0, kw("DBUV"), 0},
    {4, 0.0, 0.0, kw("V"), 0},
    {5, 0.0, 0.0, kw("W"), 0},
    {1001, 0.0, 0.0, kw("DBMA"), 0},
    {1002, 0.0, 0.0, kw("A"), 0},
    {1003, 0.0, 0.0, kw("DBUA"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// An engine table pairs a match type with two flags saying whether its minimum and maximum mean
// anything, a custom-info slot left null here, and the row array. No row count is stored, so the
// IVI_RANGE_TABLE_LAST_ENTRY row is what stops a scan, and a row added after it would not be
// reached. The codes have a gap: 5 gives W and 1001 gives DBMA, while 6 to 1000 match no row and
// fail the check.
IviRangeTable attrAmplitudeUnitsRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAmplitudeUnitsRangeTableEntries};

static IviRangeTableEntry attrAttenuationRangeTableEntries[] = {
    {0.0, 1.0, 1.0, kw(""), 0},
    {1.0, 2.0, 2.0, kw(""), 0},
    {2.0, 5.0, 5.0, kw(""), 0},
    {5.0, 10.0, 10.0, kw(""), 0},
    {10.0, 20.0, 20.0, kw(""), 0},
    {20.0, 50.0, 50.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrAttenuationRangeTable = {IVI_VAL_COERCED, VI_TRUE, VI_TRUE, nullptr, attrAttenuationRangeTableEntries};

// In a discrete table the first number is the one accepted value, and the maximum and coerced
// columns play no part, hence their zeros. A new code here needs a row for the check and also a
// case in the attribute's own write and read, since the row alone supplies no keyword.
static IviRangeTableEntry attrDetectorTypeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw(""), 0},
    {2, 0.0, 0.0, kw(""), 0},
    {3, 0.0, 0.0, kw(""), 0},
    {4, 0.0, 0.0, kw(""), 0},
    {5, 0.0, 0.0, kw(""), 0},
    {6, 0.0, 0.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrDetectorTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrDetectorTypeRangeTableEntries};

static IviRangeTableEntry attrTraceTypeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw(""), 0},
    {2, 0.0, 0.0, kw(""), 0},
    {3, 0.0, 0.0, kw(""), 0},
    {4, 0.0, 0.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Codes 1 to 4 are accepted; 0 and 5 match no row and are stopped before the write callback runs.
IviRangeTable attrTraceTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrTraceTypeRangeTableEntries};

static IviRangeTableEntry attrVerticalScaleRangeTableEntries[] = {
    {1, 0.0, 0.0, kw(""), 0},
    {2, 0.0, 0.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrVerticalScaleRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrVerticalScaleRangeTableEntries};

// A ranged table needs just one row: its first two numbers are the inclusive limits, and a value
// between them passes through unchanged. The third number is for coerced tables, so its 0.0 does
// not replace anything: 30000.0 stays 30000.0.
static IviRangeTableEntry attrVideoBandwidthRangeTableEntries[] = {
    {1.0, 50000000.0, 0.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Unlike the discrete tables around it, this one flags both bounds, so 1.0 and 50000000.0 can be
// reported as the limits.
IviRangeTable attrVideoBandwidthRangeTable = {IVI_VAL_RANGED, VI_TRUE, VI_TRUE, nullptr, attrVideoBandwidthRangeTableEntries};

// OFF is an ordinary code here, 4, and not 0. Its number differs from table to table (1 for the
// ADC dither, 3 for the audio demodulation), so a code must be translated through the table of its
// own attribute.
static IviRangeTableEntry attrMarkerTypeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("POS"), 0},
    {2, 0.0, 0.0, kw("DELT"), 0},
    {3, 0.0, 0.0, kw("FIX"), 0},
    {4, 0.0, 0.0, kw("OFF"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrMarkerTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrMarkerTypeRangeTableEntries};

static IviRangeTableEntry attrTriggerSourceRangeTableEntries[] = {
    {1, 0.0, 0.0, kw(""), 0},
    {2, 0.0, 0.0, kw(""), 0},
    {3, 0.0, 0.0, kw(""), 0},
    {4, 0.0, 0.0, kw(""), 0},
    {5, 0.0, 0.0, kw(""), 0},
    {6, 0.0, 0.0, kw(""), 0},
    {7, 0.0, 0.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// The accepted codes run from 1 to 7 without a gap, so 0 and 8 are both refused.
IviRangeTable attrTriggerSourceRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrTriggerSourceRangeTableEntries};

static IviRangeTableEntry attrExternalTriggerSlopeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw(""), 0},
    {2, 0.0, 0.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrExternalTriggerSlopeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrExternalTriggerSlopeRangeTableEntries};

static IviRangeTableEntry attrVideoTriggerSlopeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw(""), 0},
    {2, 0.0, 0.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// The same two codes as the external slope, but held in rows of their own, so a change to one
// attribute's accepted values leaves the other alone.
IviRangeTable attrVideoTriggerSlopeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrVideoTriggerSlopeRangeTableEntries};

// ---- the analyzer's own attributes

static IviRangeTableEntry attrFilterShapeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("GAUS"), 0},
    {2, 0.0, 0.0, kw("FLAT"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// The same keyword can carry another code elsewhere: GAUS is 1 here and 3 in the measurement and
// reference filter tables.
IviRangeTable attrFilterShapeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrFilterShapeRangeTableEntries};

static IviRangeTableEntry attrSweepTypeAutoRuleRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("SPE"), 0},
    {2, 0.0, 0.0, kw("DRAN"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrSweepTypeAutoRuleRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrSweepTypeAutoRuleRangeTableEntries};

static IviRangeTableEntry attrPeakSortRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("FREQ"), 0},
    {2, 0.0, 0.0, kw("AMPL"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrPeakSortRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrPeakSortRangeTableEntries};

static IviRangeTableEntry attrPeakReadoutRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("ALL"), 0},
    {2, 0.0, 0.0, kw("GTDL"), 0},
    {3, 0.0, 0.0, kw("LTDL"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Writing looks a row up by code and sends its keyword; reading goes the other way and turns the
// reply into a code. Code 2 goes out as GTDL, and a reply of GTDL comes back as 2, so both columns
// must stay free of duplicates or the first match would hide the later row.
IviRangeTable attrPeakReadoutRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrPeakReadoutRangeTableEntries};

static IviRangeTableEntry attrLimitlinePropertyTypeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("UPP"), 0},
    {2, 0.0, 0.0, kw("LOW"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrLimitlinePropertyTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrLimitlinePropertyTypeRangeTableEntries};

static IviRangeTableEntry attrLimitlinePropertyControlInterpolateRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("LOG"), 0},
    {2, 0.0, 0.0, kw("LIN"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// LOG is 1 and LIN is 2 here, whereas LOG is 2 in the average type table.
IviRangeTable attrLimitlinePropertyControlInterpolateRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrLimitlinePropertyControlInterpolateRangeTableEntries};

static IviRangeTableEntry attrLimitlineControlDomainUnitRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("FREQ"), 0},
    {2, 0.0, 0.0, kw("TIME"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrLimitlineControlDomainUnitRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrLimitlineControlDomainUnitRangeTableEntries};

static IviRangeTableEntry attrInputCouplingTypeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("AC"), 0},
    {2, 0.0, 0.0, kw("DC"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrInputCouplingTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrInputCouplingTypeRangeTableEntries};

static IviRangeTableEntry attrInputFeedRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("RF"), 0},
    {2, 0.0, 0.0, kw("AREF"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrInputFeedRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrInputFeedRangeTableEntries};

static IviRangeTableEntry attrInputFeedAreferenceRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("REF500"), 0},
    {2, 0.0, 0.0, kw("REFCOMB"), 0},
    {3, 0.0, 0.0, kw("REF4800"), 0},
    {4, 0.0, 0.0, kw("OFF"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// OFF is one of the choices of this table, code 4, so switching the reference off is a write of 4
// and not of 0, which has no row.
IviRangeTable attrInputFeedAreferenceRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrInputFeedAreferenceRangeTableEntries};

static IviRangeTableEntry attrInputRoscSourceRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("INT"), 0},
    {2, 0.0, 0.0, kw("EXT"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrInputRoscSourceRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrInputRoscSourceRangeTableEntries};

static IviRangeTableEntry attrBurstTriggerSlopeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("POS"), 0},
    {2, 0.0, 0.0, kw("NEG"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrBurstTriggerSlopeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrBurstTriggerSlopeRangeTableEntries};

// Three states, not a boolean: OFF is 1 and ON is 2, so passing VI_TRUE, which is 1, selects OFF,
// and VI_FALSE matches no row.
static IviRangeTableEntry attrAdcDitherRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("OFF"), 0},
    {2, 0.0, 0.0, kw("ON"), 0},
    {3, 0.0, 0.0, kw("HIGH"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrAdcDitherRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAdcDitherRangeTableEntries};

// RES is the beginning of REST, so these two keywords differ in their last letter alone. A compare
// that looked at just the first three letters would take 1 for a reply meant as 3.
static IviRangeTableEntry attrMeasureControlTypeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("REST"), 0},
    {2, 0.0, 0.0, kw("PAUS"), 0},
    {3, 0.0, 0.0, kw("RES"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrMeasureControlTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrMeasureControlTypeRangeTableEntries};

static IviRangeTableEntry attrAudioDemulationTypeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("AM"), 0},
    {2, 0.0, 0.0, kw("FM"), 0},
    {3, 0.0, 0.0, kw("OFF"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrAudioDemulationTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAudioDemulationTypeRangeTableEntries};

// The codes run 1, 3, 4, 5, 2, so a row's position says nothing about its code: the second row is
// 3, and code 2 sits last with MIN. Find rows by searching, not by using the code as an index. MAX
// also begins three other keywords, so keywords have to be compared whole.
static IviRangeTableEntry attrMarkerSearchTypeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("MAX"), 0},
    {3, 0.0, 0.0, kw("MAX:NEXT"), 0},
    {4, 0.0, 0.0, kw("MAX:LEFT"), 0},
    {5, 0.0, 0.0, kw("MAX:RIGH"), 0},
    {2, 0.0, 0.0, kw("MIN"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrMarkerSearchTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrMarkerSearchTypeRangeTableEntries};

static IviRangeTableEntry attrAudioDemulationModeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("INTER"), 0},
    {2, 0.0, 0.0, kw("CONT"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrAudioDemulationModeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAudioDemulationModeRangeTableEntries};

static IviRangeTableEntry attrAverageTypeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("RMS"), 0},
    {2, 0.0, 0.0, kw("LOG"), 0},
    {3, 0.0, 0.0, kw("SCAL"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrAverageTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAverageTypeRangeTableEntries};

static IviRangeTableEntry attrAuxOutputRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("SIF"), 0},
    {2, 0.0, 0.0, kw("AIF"), 0},
    {3, 0.0, 0.0, kw("OFF"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrAuxOutputRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAuxOutputRangeTableEntries};

// The codes are not the levels they select. Code 0 sends -10, while the level 0 is code 2, and
// code 1 sends 5. The row with code 0 stands last and is a real entry, not an end marker.
static IviRangeTableEntry attrIfAutoGainLevelRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("5"), 0},
    {2, 0.0, 0.0, kw("0"), 0},
    {3, 0.0, 0.0, kw("-5"), 0},
    {0, 0.0, 0.0, kw("-10"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrIfAutoGainLevelRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrIfAutoGainLevelRangeTableEntries};

static IviRangeTableEntry attrFramTriggerSyncRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("EXT1"), 0},
    {2, 0.0, 0.0, kw("EXT2"), 0},
    {3, 0.0, 0.0, kw("RFB"), 0},
    {4, 0.0, 0.0, kw("OFF"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrFramTriggerSyncRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrFramTriggerSyncRangeTableEntries};

static IviRangeTableEntry attrFilterMeasureTypeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("NONE"), 0},
    {2, 0.0, 0.0, kw("RRC"), 0},
    {3, 0.0, 0.0, kw("GAUS"), 0},
    {4, 0.0, 0.0, kw("IS95EQ"), 0},
    {5, 0.0, 0.0, kw("RECT"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrFilterMeasureTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrFilterMeasureTypeRangeTableEntries};

static IviRangeTableEntry attrFilterRefTypeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("RCOS"), 0},
    {2, 0.0, 0.0, kw("RRC"), 0},
    {3, 0.0, 0.0, kw("GAUS"), 0},
    {4, 0.0, 0.0, kw("IS95BB"), 0},
    {5, 0.0, 0.0, kw("RECT"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// This list matches the measurement filter's at codes 2, 3 and 5 but not at 1 and 4: 1 is RCOS
// here and NONE there, 4 is IS95BB here and IS95EQ there. The two tables therefore can't stand in
// for each other.
IviRangeTable attrFilterRefTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrFilterRefTypeRangeTableEntries};

// Several keywords contain others, such as QPSK inside OQPSK, PI4QPSK and DQPSK, or PSK8 inside
// 3PI8PSK8. A substring search would pick the wrong row: DQPSK, code 5, would already be found at
// QPSK, code 2.
static IviRangeTableEntry attrModeTypeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("BPSK"), 0},
    {2, 0.0, 0.0, kw("QPSK"), 0},
    {3, 0.0, 0.0, kw("OQPSK"), 0},
    {4, 0.0, 0.0, kw("PI4QPSK"), 0},
    {5, 0.0, 0.0, kw("DQPSK"), 0},
    {6, 0.0, 0.0, kw("PSK8"), 0},
    {7, 0.0, 0.0, kw("3PI8PSK8"), 0},
    {8, 0.0, 0.0, kw("PSK16"), 0},
    {9, 0.0, 0.0, kw("QAM16"), 0},
    {10, 0.0, 0.0, kw("QAM32"), 0},
    {11, 0.0, 0.0, kw("QAM64"), 0},
    {12, 0.0, 0.0, kw("QAM128"), 0},
    {13, 0.0, 0.0, kw("QAM256"), 0},
    {14, 0.0, 0.0, kw("FSK2"), 0},
    {15, 0.0, 0.0, kw("FSK4"), 0},
    {16, 0.0, 0.0, kw("FSK8"), 0},
    {17, 0.0, 0.0, kw("FSK16"), 0},
    {18, 0.0, 0.0, kw("MSK"), 0},
    {19, 0.0, 0.0, kw("GMSK"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrModeTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrModeTypeRangeTableEntries};

static IviRangeTableEntry attrBasicMeasurementsetAverageModeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("EXP"), 0},
    {2, 0.0, 0.0, kw("REP"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrBasicMeasurementsetAverageModeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrBasicMeasurementsetAverageModeRangeTableEntries};

static IviRangeTableEntry attrAnalogdemodFiltersetHighpassStateRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("OFF"), 0},
    {2, 0.0, 0.0, kw("20Hz"), 0},
    {3, 0.0, 0.0, kw("50Hz"), 0},
    {4, 0.0, 0.0, kw("300Hz"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// A code is tied to its own filter: 300Hz is 4 here and 2 in the low-pass table, so a code copied
// from one to the other selects a different cutoff.
IviRangeTable attrAnalogdemodFiltersetHighpassStateRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAnalogdemodFiltersetHighpassStateRangeTableEntries};

static IviRangeTableEntry attrAnalogdemodFiltersetLowpassStateRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("OFF"), 0},
    {2, 0.0, 0.0, kw("300Hz"), 0},
    {3, 0.0, 0.0, kw("3kHz"), 0},
    {4, 0.0, 0.0, kw("15kHz"), 0},
    {5, 0.0, 0.0, kw("30kHz"), 0},
    {6, 0.0, 0.0, kw("80kHz"), 0},
    {7, 0.0, 0.0, kw("300kHz"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
IviRangeTable attrAnalogdemodFiltersetLowpassStateRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAnalogdemodFiltersetLowpassStateRangeTableEntries};

static IviRangeTableEntry attrAnalogdemodFiltersetDemphasispassStateRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("OFF"), 0},
    {2, 0.0, 0.0, kw("25us"), 0},
    {3, 0.0, 0.0, kw("50us"), 0},
    {4, 0.0, 0.0, kw("75us"), 0},
    {5, 0.0, 0.0, kw("750us"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// The codes count choices and not microseconds: 75us is code 4 and 750us is code 5, so passing 75
// is refused.
IviRangeTable attrAnalogdemodFiltersetDemphasispassStateRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAnalogdemodFiltersetDemphasispassStateRangeTableEntries};

// ---- the two mode attributes: they start at 0 and report their bounds

static IviRangeTableEntry attrMeasurementTypeRangeTableEntries[] = {
    {0, 0.0, 0.0, kw("SAN"), 0},
    {1, 0.0, 0.0, kw("OBW"), 0},
    {2, 0.0, 0.0, kw("CHP"), 0},
    {3, 0.0, 0.0, kw("ACP"), 0},
    {4, 0.0, 0.0, kw("PST"), 0},
    {5, 0.0, 0.0, kw("TXP"), 0},
    {6, 0.0, 0.0, kw("SPUR"), 0},
    {7, 0.0, 0.0, kw("SEM"), 0},
    {8, 0.0, 0.0, kw("TOI"), 0},
    {9, 0.0, 0.0, kw("HARM"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Zero is a valid code here and selects SAN, so it can't double as "not set". With both flags on,
// the bounds are 0 and 9, and a row added at the end would move the upper one.
IviRangeTable attrMeasurementTypeRangeTable = {IVI_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, attrMeasurementTypeRangeTableEntries};

static IviRangeTableEntry attrInstmodeTypeRangeTableEntries[] = {
    {0, 0.0, 0.0, kw("SA"), 0},
    {1, 0.0, 0.0, kw("BASIC"), 0},
    {2, 0.0, 0.0, kw("PNOISE"), 0},
    {3, 0.0, 0.0, kw("ADEMOD"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Codes 0 to 3 are accepted, SA to ADEMOD, and those two ends are the reported bounds.
IviRangeTable attrInstmodeTypeRangeTable = {IVI_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, attrInstmodeTypeRangeTableEntries};

// ---- registered with no attribute: translated through by callbacks and functions directly

// The sweep type's write translates through it; its values reach the write unchecked.
static IviRangeTableEntry attrSweepTypeRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("FFT"), 0},
    {2, 0.0, 0.0, kw("SWE"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// With no engine check ahead of it, a code other than 1 or 2 first shows up as a failed lookup
// here, so the code doing the translation has to handle finding no row.
IviRangeTable attrSweepTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrSweepTypeRangeTableEntries};

static IviRangeTableEntry attrFilterBandRangeTableEntries[] = {
    {1, 0.0, 0.0, kw("DB3"), 0},
    {2, 0.0, 0.0, kw("DB6"), 0},
    {3, 0.0, 0.0, kw("IMP"), 0},
    {4, 0.0, 0.0, kw("NOIS"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// Being tied to no attribute, these rows serve translation alone: 1 gives DB3 and 4 gives NOIS,
// and the caller must deal with a number outside 1 to 4 itself.
IviRangeTable attrFilterBandRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrFilterBandRangeTableEntries};
