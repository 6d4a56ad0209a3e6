// The value tables as data, their lookups in both directions, and what the
// engine makes of the two tables that are not discrete.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "attributes/value_tables.h"
#include "platform/ivi/ivi.h"

namespace {

enum class Keywords { Some, None };

struct TableShape {
    const char *name;
    IviRangeTable *table;
    ViInt32 kind;
    bool hasMin;
    bool hasMax;
    int entries;
    Keywords keywords;
};

#define T(name) #name, &name
const TableShape kShapes[] = {
    {T(attrAmplitudeUnitsRangeTable), IVI_VAL_DISCRETE, false, false, 8, Keywords::Some},
    {T(attrAttenuationRangeTable), IVI_VAL_COERCED, true, true, 6, Keywords::None},
    {T(attrDetectorTypeRangeTable), IVI_VAL_DISCRETE, false, false, 6, Keywords::None},
    {T(attrTraceTypeRangeTable), IVI_VAL_DISCRETE, false, false, 4, Keywords::None},
    {T(attrVerticalScaleRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::None},
    {T(attrVideoBandwidthRangeTable), IVI_VAL_RANGED, true, true, 1, Keywords::None},
    {T(attrMarkerTypeRangeTable), IVI_VAL_DISCRETE, false, false, 4, Keywords::Some},
    {T(attrTriggerSourceRangeTable), IVI_VAL_DISCRETE, false, false, 7, Keywords::None},
    {T(attrExternalTriggerSlopeRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::None},
    {T(attrVideoTriggerSlopeRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::None},
    {T(attrFilterShapeRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::Some},
    {T(attrSweepTypeAutoRuleRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::Some},
    {T(attrPeakSortRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::Some},
    {T(attrPeakReadoutRangeTable), IVI_VAL_DISCRETE, false, false, 3, Keywords::Some},
    {T(attrLimitlinePropertyTypeRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::Some},
    {T(attrLimitlinePropertyControlInterpolateRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::Some},
    {T(attrLimitlineControlDomainUnitRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::Some},
    {T(attrInputCouplingTypeRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::Some},
    {T(attrInputFeedRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::Some},
    {T(attrInputFeedAreferenceRangeTable), IVI_VAL_DISCRETE, false, false, 4, Keywords::Some},
    {T(attrInputRoscSourceRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::Some},
    {T(attrBurstTriggerSlopeRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::Some},
    {T(attrAdcDitherRangeTable), IVI_VAL_DISCRETE, false, false, 3, Keywords::Some},
    {T(attrMeasureControlTypeRangeTable), IVI_VAL_DISCRETE, false, false, 3, Keywords::Some},
    {T(attrAudioDemulationTypeRangeTable), IVI_VAL_DISCRETE, false, false, 3, Keywords::Some},
    {T(attrMarkerSearchTypeRangeTable), IVI_VAL_DISCRETE, false, false, 5, Keywords::Some},
    {T(attrAudioDemulationModeRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::Some},
    {T(attrAverageTypeRangeTable), IVI_VAL_DISCRETE, false, false, 3, Keywords::Some},
    {T(attrAuxOutputRangeTable), IVI_VAL_DISCRETE, false, false, 3, Keywords::Some},
    {T(attrIfAutoGainLevelRangeTable), IVI_VAL_DISCRETE, false, false, 4, Keywords::Some},
    {T(attrFramTriggerSyncRangeTable), IVI_VAL_DISCRETE, false, false, 4, Keywords::Some},
    {T(attrFilterMeasureTypeRangeTable), IVI_VAL_DISCRETE, false, false, 5, Keywords::Some},
    {T(attrFilterRefTypeRangeTable), IVI_VAL_DISCRETE, false, false, 5, Keywords::Some},
    {T(attrModeTypeRangeTable), IVI_VAL_DISCRETE, false, false, 19, Keywords::Some},
    {T(attrBasicMeasurementsetAverageModeRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::Some},
    {T(attrAnalogdemodFiltersetHighpassStateRangeTable), IVI_VAL_DISCRETE, false, false, 4, Keywords::Some},
    {T(attrAnalogdemodFiltersetLowpassStateRangeTable), IVI_VAL_DISCRETE, false, false, 7, Keywords::Some},
    {T(attrAnalogdemodFiltersetDemphasispassStateRangeTable), IVI_VAL_DISCRETE, false, false, 5, Keywords::Some},
    {T(attrMeasurementTypeRangeTable), IVI_VAL_DISCRETE, true, true, 10, Keywords::Some},
    {T(attrInstmodeTypeRangeTable), IVI_VAL_DISCRETE, true, true, 4, Keywords::Some},
    {T(attrSweepTypeRangeTable), IVI_VAL_DISCRETE, false, false, 2, Keywords::Some},
    {T(attrFilterBandRangeTable), IVI_VAL_DISCRETE, false, false, 4, Keywords::Some},
};
#undef T

// The engine walks a table until the end entry, so a table that lost it, or
// holds a stray one, would be read past its end or cut short.
TEST(ValueTables, EveryTableHasItsShapeAndEndsWithTheEndEntry) {
    for (const auto &shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const IviRangeTable &t = *shape.table;
        EXPECT_EQ(t.type, shape.kind);
        EXPECT_EQ(t.hasMin, shape.hasMin ? VI_TRUE : VI_FALSE);
        EXPECT_EQ(t.hasMax, shape.hasMax ? VI_TRUE : VI_FALSE);
        EXPECT_EQ(t.customInfo, nullptr);
        ASSERT_NE(t.rangeValues, nullptr);

        std::set<double> values;
        std::set<std::string> keywords;
        for (int i = 0; i < shape.entries; ++i) {
            const IviRangeTableEntry &e = t.rangeValues[i];
            SCOPED_TRACE(i);
            ASSERT_NE(e.cmdString, nullptr);
            ASSERT_NE(e.cmdString, IVI_RANGE_TABLE_END_STRING) << "end entry too early";
            EXPECT_EQ(e.cmdValue, 0);
            if (t.type == IVI_VAL_DISCRETE) {
                EXPECT_EQ(e.maxValue, 0.0);
                EXPECT_EQ(e.coercedValue, 0.0);
                EXPECT_TRUE(values.insert(e.discreteOrMinValue).second) << "value repeats";
            }
            if (shape.keywords == Keywords::None) {
                EXPECT_STREQ(e.cmdString, "");
            } else {
                EXPECT_STRNE(e.cmdString, "");
                EXPECT_TRUE(keywords.insert(e.cmdString).second) << "keyword repeats";
            }
        }
        const IviRangeTableEntry &end = t.rangeValues[shape.entries];
        EXPECT_EQ(end.cmdString, IVI_RANGE_TABLE_END_STRING);
        EXPECT_EQ(end.discreteOrMinValue, 0.0);
        EXPECT_EQ(end.maxValue, 0.0);
        EXPECT_EQ(end.coercedValue, 0.0);
        EXPECT_EQ(end.cmdValue, 0);
    }
}

struct Lookup {
    IviRangeTable *table;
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

TEST(ValueTables, ValueToKeywordAndBack) {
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

TEST(ValueTables, MissingValuesAndKeywordsAreErrors) {
    ViString keyword = nullptr;
    ViInt32 value = 0;
    EXPECT_LT(Ivi_GetViInt32EntryFromValue(6, &attrAmplitudeUnitsRangeTable, VI_NULL, VI_NULL, VI_NULL, VI_NULL,
                                           &keyword, VI_NULL), 0);
    EXPECT_LT(Ivi_GetViInt32EntryFromValue(0, &attrMarkerTypeRangeTable, VI_NULL, VI_NULL, VI_NULL, VI_NULL,
                                           &keyword, VI_NULL), 0);
    EXPECT_LT(Ivi_GetViInt32EntryFromString("DBX", &attrAmplitudeUnitsRangeTable, &value, VI_NULL, VI_NULL,
                                            VI_NULL, VI_NULL), 0);
    // A token is a whole keyword, not the start of one.
    EXPECT_LT(Ivi_GetViInt32EntryFromString("MAX:", &attrMarkerSearchTypeRangeTable, &value, VI_NULL, VI_NULL,
                                            VI_NULL, VI_NULL), 0);
    EXPECT_LT(Ivi_GetViInt32EntryFromString("", &attrFilterBandRangeTable, &value, VI_NULL, VI_NULL, VI_NULL,
                                            VI_NULL), 0);
}

// ---- the engine applying the two tables that are not discrete ---------------------

class EngineWithTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(Ivi_SpecificDriverNew("ZEMRO", "", &vi), 0);
        ASSERT_GE(Ivi_AddAttributeViReal64(vi, kAttenuation, "ZEMRO_ATTR_ATTENUATION", 0.0, 0, nullptr, nullptr,
                                           &attrAttenuationRangeTable, 0), 0);
        ASSERT_GE(Ivi_AddAttributeViReal64(vi, kVideoBandwidth, "ZEMRO_ATTR_VIDEO_BANDWIDTH", 3e6, 0, nullptr,
                                           nullptr, &attrVideoBandwidthRangeTable, 0), 0);
    }
    void TearDown() override {
        if (vi != 0) Ivi_Dispose(vi);
    }

    static constexpr ViAttr kAttenuation = 1250002;
    static constexpr ViAttr kVideoBandwidth = 1250022;
    ViSession vi = 0;
};

TEST_F(EngineWithTable, AttenuationIsRoundedUpToTheNextStep) {
    struct Case {
        double requested;
        bool valid;
        double stored;
    };
    // A bound shared by two entries belongs to the first of them.
    const Case cases[] = {
        {0.0, true, 1.0},   {0.5, true, 1.0},   {1.0, true, 1.0},   {1.5, true, 2.0},    {2.0, true, 2.0},
        {2.01, true, 5.0},  {5.0, true, 5.0},   {7.0, true, 10.0},  {10.0, true, 10.0},  {12.0, true, 20.0},
        {20.0, true, 20.0}, {20.5, true, 50.0}, {50.0, true, 50.0}, {50.5, false, 0.0},  {-1.0, false, 0.0},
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

TEST_F(EngineWithTable, VideoBandwidthAcceptsOneHertzToFiftyMegahertz) {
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
