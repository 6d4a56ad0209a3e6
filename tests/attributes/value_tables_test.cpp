// SPDX-License-Identifier: MIT
// The value tables as data (properties every table must have, whatever it
// holds), their lookups in both directions, and what the engine makes of the
// two tables that are not discrete.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "attributes/attribute_rows.h"
#include "attributes/value_tables.h"
#include "platform/ivi/ivi.h"

namespace {

using zemro::AttributeRow;
using zemro::ReadForm;
using zemro::WriteForm;

struct NamedTable {
    const char *name;
    IviRangeTablePtr table;
};

// Every table value_tables.h declares.  Only the names are copied here; what
// each table must look like follows from its type and its use below.
#define T(name) \
    { \
#name, &name \
    }
const NamedTable kTables[] = {
    T(attrAmplitudeUnitsRangeTable),
    T(attrAttenuationRangeTable),
    T(attrDetectorTypeRangeTable),
    T(attrTraceTypeRangeTable),
    T(attrVerticalScaleRangeTable),
    T(attrVideoBandwidthRangeTable),
    T(attrMarkerTypeRangeTable),
    T(attrTriggerSourceRangeTable),
    T(attrExternalTriggerSlopeRangeTable),
    T(attrVideoTriggerSlopeRangeTable),
    T(attrFilterShapeRangeTable),
    T(attrSweepTypeAutoRuleRangeTable),
    T(attrPeakSortRangeTable),
    T(attrPeakReadoutRangeTable),
    T(attrLimitlinePropertyTypeRangeTable),
    T(attrLimitlinePropertyControlInterpolateRangeTable),
    T(attrLimitlineControlDomainUnitRangeTable),
    T(attrInputCouplingTypeRangeTable),
    T(attrInputFeedRangeTable),
    T(attrInputFeedAreferenceRangeTable),
    T(attrInputRoscSourceRangeTable),
    T(attrBurstTriggerSlopeRangeTable),
    T(attrAdcDitherRangeTable),
    T(attrMeasureControlTypeRangeTable),
    T(attrAudioDemulationTypeRangeTable),
    T(attrMarkerSearchTypeRangeTable),
    T(attrAudioDemulationModeRangeTable),
    T(attrAverageTypeRangeTable),
    T(attrAuxOutputRangeTable),
    T(attrIfAutoGainLevelRangeTable),
    T(attrFramTriggerSyncRangeTable),
    T(attrFilterMeasureTypeRangeTable),
    T(attrFilterRefTypeRangeTable),
    T(attrModeTypeRangeTable),
    T(attrBasicMeasurementsetAverageModeRangeTable),
    T(attrAnalogdemodFiltersetHighpassStateRangeTable),
    T(attrAnalogdemodFiltersetLowpassStateRangeTable),
    T(attrAnalogdemodFiltersetDemphasispassStateRangeTable),
    T(attrMeasurementTypeRangeTable),
    T(attrInstmodeTypeRangeTable),
    T(attrSweepTypeRangeTable),
    T(attrFilterBandRangeTable),
};
// The one table no attribute carries: ZEMRO_ConfigureFilterBand translates through it itself.
const IviRangeTablePtr kFunctionOnly[] = {&attrFilterBandRangeTable};
#undef T

// No table of ours comes near this; a walk that reaches it lost the end entry.
constexpr int kLongestWalk = 64;

// The entries before the end entry, or -1 when there is none within reach.
int entryCount(const IviRangeTable &t)
{
    for (int i = 0; i < kLongestWalk; ++i)
        if (t.rangeValues[i].cmdString == IVI_RANGE_TABLE_END_STRING) return i;
    return -1;
}

std::vector<const AttributeRow *> registeredRows()
{
    std::vector<const AttributeRow *> rows;
    for (auto family : {zemro::classAttributeRows(), zemro::driverAttributeRows(), zemro::analyzerAttributeRows()})
        for (const auto &row : family) rows.push_back(&row);
    return rows;
}

bool keywordMapped(const AttributeRow &row)
{
    return row.read.form == ReadForm::Keyword || row.write.form == WriteForm::Keyword;
}

// The engine walks a table until the end entry, takes the first match, and
// coerces to the first entry whose range holds the value: a table that lost
// its end, repeats a code, or has bounds out of order answers wrongly without
// any error.
TEST(ValueTables, EveryTableIsTerminatedAndOrdered)
{
    for (const auto &[name, table] : kTables) {
        SCOPED_TRACE(name);
        const IviRangeTable &t = *table;
        EXPECT_EQ(t.customInfo, nullptr);
        ASSERT_NE(t.rangeValues, nullptr);
        const int n = entryCount(t);
        ASSERT_GT(n, 0) << "no end entry, or nothing before it";

        const IviRangeTableEntry &end = t.rangeValues[n];
        EXPECT_EQ(end.discreteOrMinValue, 0.0);
        EXPECT_EQ(end.maxValue, 0.0);
        EXPECT_EQ(end.coercedValue, 0.0);
        EXPECT_EQ(end.cmdValue, 0);

        std::set<double> codes;
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const IviRangeTableEntry &e = t.rangeValues[i];
            ASSERT_NE(e.cmdString, nullptr);
            EXPECT_EQ(e.cmdValue, 0);
            switch (t.type) {
            case IVI_VAL_DISCRETE:
                EXPECT_EQ(e.discreteOrMinValue, static_cast<ViInt32>(e.discreteOrMinValue)) << "a code is an integer";
                EXPECT_TRUE(codes.insert(e.discreteOrMinValue).second) << "code repeats";
                EXPECT_EQ(e.maxValue, 0.0);
                EXPECT_EQ(e.coercedValue, 0.0);
                break;
            case IVI_VAL_RANGED:
                EXPECT_LE(e.discreteOrMinValue, e.maxValue);
                break;
            case IVI_VAL_COERCED:
                EXPECT_LE(e.discreteOrMinValue, e.maxValue);
                EXPECT_GE(e.coercedValue, e.discreteOrMinValue);
                EXPECT_LE(e.coercedValue, e.maxValue);
                if (i > 0) {
                    EXPECT_EQ(e.discreteOrMinValue, t.rangeValues[i - 1].maxValue) << "ranges leave no gap";
                }
                break;
            default:
                ADD_FAILURE() << "unknown table type " << t.type;
            }
        }
        // A table that is not discrete bounds its values on both sides.
        if (t.type != IVI_VAL_DISCRETE) {
            EXPECT_EQ(t.hasMin, VI_TRUE);
            EXPECT_EQ(t.hasMax, VI_TRUE);
        }
    }
}

// Keywords are all there or all absent: an entry without one would send an
// empty token, and one repeated could never be read back.
TEST(ValueTables, KeywordsAreCompleteAndDistinct)
{
    for (const auto &[name, table] : kTables) {
        SCOPED_TRACE(name);
        const int n = entryCount(*table);
        ASSERT_GT(n, 0);
        std::set<std::string> keywords;
        int empty = 0;
        for (int i = 0; i < n; ++i) {
            const char *k = table->rangeValues[i].cmdString;
            if (*k == '\0') {
                ++empty;
            } else {
                EXPECT_TRUE(keywords.insert(k).second) << "keyword repeats: " << k;
                EXPECT_EQ(std::strpbrk(k, " \t\r\n,;"), nullptr) << "a keyword is one token: " << k;
            }
        }
        EXPECT_TRUE(empty == 0 || empty == n) << empty << " of " << n << " entries have no keyword";
    }
}

// The keyword forms translate through the row's table, so that table must
// carry a keyword for every entry.
TEST(ValueTables, EveryKeywordRowHasAKeywordTable)
{
    int keywordRows = 0;
    for (const AttributeRow *row : registeredRows()) {
        if (!keywordMapped(*row)) continue;
        SCOPED_TRACE(row->name);
        ++keywordRows;
        ASSERT_NE(row->table, nullptr);
        EXPECT_EQ(row->table->type, IVI_VAL_DISCRETE);
        const int n = entryCount(*row->table);
        ASSERT_GT(n, 0);
        for (int i = 0; i < n; ++i) EXPECT_STRNE(row->table->rangeValues[i].cmdString, "") << i;
    }
    EXPECT_GT(keywordRows, 0);
}

// Every table serves an attribute (or the one function that uses its own),
// and every table an attribute carries is one of value_tables.h's: a table
// nothing refers to is dead, one missing here escapes the checks above.
TEST(ValueTables, EveryTableIsUsedAndEveryUsedTableIsKnown)
{
    std::set<IviRangeTablePtr> known;
    for (const auto &[name, table] : kTables) EXPECT_TRUE(known.insert(table).second) << name << " listed twice";
    std::set<IviRangeTablePtr> used(std::begin(kFunctionOnly), std::end(kFunctionOnly));
    for (const AttributeRow *row : registeredRows()) {
        if (row->table == nullptr) continue;
        EXPECT_TRUE(known.count(row->table)) << row->name << " carries a table not in value_tables.h";
        used.insert(row->table);
    }
    for (const auto &[name, table] : kTables) EXPECT_TRUE(used.count(table)) << name << " serves nothing";
}

struct Lookup {
    IviRangeTablePtr table;
    ViInt32 value;
    const char *keyword;
    ViInt32 index;
};

// Entries picked where the order or the spelling is easy to get wrong: the
// unsorted tables, values of 0, keywords with digits, signs and colons.
const Lookup kLookups[] = {
    {&attrAmplitudeUnitsRangeTable, 1, "DBM", 0},
    {&attrAmplitudeUnitsRangeTable, 4, "V", 3},
    {&attrAmplitudeUnitsRangeTable, 1003, "DBUA", 7},
    {&attrMarkerTypeRangeTable, 2, "DELT", 1},
    {&attrIfAutoGainLevelRangeTable, 0, "-10", 3},
    {&attrIfAutoGainLevelRangeTable, 3, "-5", 2},
    {&attrIfAutoGainLevelRangeTable, 2, "0", 1},
    {&attrMarkerSearchTypeRangeTable, 2, "MIN", 4},
    {&attrMarkerSearchTypeRangeTable, 3, "MAX:NEXT", 1},
    {&attrMarkerSearchTypeRangeTable, 5, "MAX:RIGH", 3},
    {&attrModeTypeRangeTable, 7, "3PI8PSK8", 6},
    {&attrModeTypeRangeTable, 19, "GMSK", 18},
    {&attrMeasurementTypeRangeTable, 0, "SAN", 0},
    {&attrMeasurementTypeRangeTable, 9, "HARM", 9},
    {&attrInstmodeTypeRangeTable, 3, "ADEMOD", 3},
    {&attrAnalogdemodFiltersetLowpassStateRangeTable, 7, "300kHz", 6},
    {&attrAnalogdemodFiltersetDemphasispassStateRangeTable, 5, "750us", 4},
    {&attrInputFeedAreferenceRangeTable, 2, "REFCOMB", 1},
    {&attrBurstTriggerSlopeRangeTable, 2, "NEG", 1},
    {&attrSweepTypeRangeTable, 2, "SWE", 1},
    {&attrFilterBandRangeTable, 4, "NOIS", 3},
};

TEST(ValueTables, ValueToKeywordAndBack)
{
    for (const auto &c : kLookups) {
        SCOPED_TRACE(c.keyword);
        ViString keyword = nullptr;
        ViInt32 index = -1;
        ASSERT_GE(Ivi_GetViInt32EntryFromValue(c.value, c.table, VI_NULL, VI_NULL, VI_NULL, &index, &keyword, VI_NULL), 0);
        ASSERT_NE(keyword, nullptr);
        EXPECT_STREQ(keyword, c.keyword);
        EXPECT_EQ(index, c.index);

        ViInt32 value = -1;
        index = -1;
        ASSERT_GE(Ivi_GetViInt32EntryFromString(c.keyword, c.table, &value, VI_NULL, VI_NULL, &index, VI_NULL), 0);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(index, c.index);
    }
}

TEST(ValueTables, MissingValuesAndKeywordsAreErrors)
{
    ViString keyword = nullptr;
    ViInt32 value = 0;
    EXPECT_LT(Ivi_GetViInt32EntryFromValue(6, &attrAmplitudeUnitsRangeTable, VI_NULL, VI_NULL, VI_NULL, VI_NULL,
                                           &keyword, VI_NULL),
              0);
    EXPECT_LT(Ivi_GetViInt32EntryFromValue(0, &attrMarkerTypeRangeTable, VI_NULL, VI_NULL, VI_NULL, VI_NULL,
                                           &keyword, VI_NULL),
              0);
    EXPECT_LT(Ivi_GetViInt32EntryFromString("DBX", &attrAmplitudeUnitsRangeTable, &value, VI_NULL, VI_NULL,
                                            VI_NULL, VI_NULL),
              0);
    // A token is a whole keyword, not the start of one.
    EXPECT_LT(Ivi_GetViInt32EntryFromString("MAX:", &attrMarkerSearchTypeRangeTable, &value, VI_NULL, VI_NULL,
                                            VI_NULL, VI_NULL),
              0);
    EXPECT_LT(Ivi_GetViInt32EntryFromString("", &attrFilterBandRangeTable, &value, VI_NULL, VI_NULL, VI_NULL,
                                            VI_NULL),
              0);
}

// ---- the engine applying the two tables that are not discrete ---------------------

class EngineWithTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(Ivi_SpecificDriverNew("ZEMRO", "", &vi), 0);
        ASSERT_GE(Ivi_AddAttributeViReal64(vi, kAttenuation, "ZEMRO_ATTR_ATTENUATION", 0.0, 0, nullptr, nullptr,
                                           &attrAttenuationRangeTable, 0),
                  0);
        ASSERT_GE(Ivi_AddAttributeViReal64(vi, kVideoBandwidth, "ZEMRO_ATTR_VIDEO_BANDWIDTH", 3e6, 0, nullptr,
                                           nullptr, &attrVideoBandwidthRangeTable, 0),
                  0);
    }
    void TearDown() override
    {
        if (vi != 0) Ivi_Dispose(vi);
    }

    static constexpr ViAttr kAttenuation = 1250002;
    static constexpr ViAttr kVideoBandwidth = 1250022;
    ViSession vi = 0;
};

TEST_F(EngineWithTable, AttenuationIsRoundedUpToTheNextStep)
{
    struct Case {
        double requested;
        bool valid;
        double stored;
    };
    // A bound shared by two entries belongs to the first of them.
    const Case cases[] = {
        {0.0, true, 1.0},
        {0.5, true, 1.0},
        {1.0, true, 1.0},
        {1.5, true, 2.0},
        {2.0, true, 2.0},
        {2.01, true, 5.0},
        {5.0, true, 5.0},
        {7.0, true, 10.0},
        {10.0, true, 10.0},
        {12.0, true, 20.0},
        {20.0, true, 20.0},
        {20.5, true, 50.0},
        {50.0, true, 50.0},
        {50.5, false, 0.0},
        {-1.0, false, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.requested);
        ASSERT_GE(Ivi_SetAttributeViReal64(vi, "", kAttenuation, 0, 33.0), 0);  // 33 -> 50: a known start
        const ViStatus s = Ivi_SetAttributeViReal64(vi, "", kAttenuation, 0, c.requested);
        ViReal64 stored = -1;
        ASSERT_GE(Ivi_GetAttributeViReal64(vi, "", kAttenuation, 0, &stored), 0);
        if (c.valid) {
            EXPECT_GE(s, 0);
            EXPECT_EQ(stored, c.stored);
        } else {
            EXPECT_LT(s, 0);
            EXPECT_EQ(stored, 50.0) << "a refused value must not be stored";
        }
    }
}

TEST_F(EngineWithTable, VideoBandwidthAcceptsOneHertzToFiftyMegahertz)
{
    const struct {
        double value;
        bool valid;
    } cases[] = {{1.0, true}, {50e6, true}, {1e3, true}, {0.5, false}, {50000001.0, false}, {0.0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const ViStatus s = Ivi_SetAttributeViReal64(vi, "", kVideoBandwidth, 0, c.value);
        if (c.valid) {
            EXPECT_GE(s, 0);
            ViReal64 stored = 0;
            ASSERT_GE(Ivi_GetAttributeViReal64(vi, "", kVideoBandwidth, 0, &stored), 0);
            EXPECT_EQ(stored, c.value) << "a ranged table never coerces";
        } else {
            EXPECT_LT(s, 0);
        }
    }
}

}  // namespace
