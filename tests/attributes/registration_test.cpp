// Where the analyzer's own attributes are registered, and what registration
// tells the engine about rows whose reads need no instrument.
#include <algorithm>
#include <set>
#include <vector>

#include "attributes/attribute_rows.h"
#include "driver_fixture.h"
#include "platform/ivi/ivi_internal.h"

namespace zemro::testing {
namespace {

using AnalyzerRegistration = DriverTest;

std::vector<ViAttr> registeredIds(ViSession vi) {
    std::vector<ViAttr> ids(1024);
    ViInt32 count = 0;
    EXPECT_GE(iviListAttributes(vi, static_cast<ViInt32>(ids.size()), ids.data(), &count), 0);
    ids.resize(static_cast<size_t>(std::min<ViInt32>(count, static_cast<ViInt32>(ids.size()))));
    return ids;
}

TEST_F(AnalyzerRegistration, AnalyzerAttributesFollowTheDriversOwnInAscendingOrder) {
    ASSERT_EQ(open("Simulate=1", false, false), VI_SUCCESS);
    const std::vector<ViAttr> ids = registeredIds(vi);
    auto last = std::find(ids.begin(), ids.end(), ViAttr{1200008});
    ASSERT_NE(last, ids.end());
    const std::vector<ViAttr> own(last + 1, ids.end());

    std::vector<ViAttr> rows;
    for (const auto &row : analyzerAttributeRows()) rows.push_back(row.id);
    EXPECT_EQ(own, rows) << "every row of the analyzer's own, nothing else, in table order";
    EXPECT_TRUE(std::is_sorted(own.begin(), own.end()));
    EXPECT_EQ(std::set<ViAttr>(own.begin(), own.end()).size(), own.size()) << "no id twice";
    for (ViAttr gap : {1150013u, 1150014u, 1150034u, 1150069u, 1150121u, 1150122u})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), gap), 0) << gap << " is never registered";
    for (ViAttr id = 1150002; id <= 1150097; ++id) {
        // Every id up to the reference marker is a setting of sweep, display,
        // input, triggers or demodulation, but the limit lines' and the gaps.
        const bool limitLines = id >= 1150030 && id <= 1150041;
        if (limitLines || id == 1150013 || id == 1150014 || id == 1150069) continue;
        EXPECT_EQ(std::count(own.begin(), own.end(), id), 1) << id;
    }
}

// The engine skips read callbacks while simulating; the counts of traces,
// divisions and markers are constants and answer the same either way.
TEST_F(AnalyzerRegistration, FixedValuesAnswerTheSameWhileSimulating) {
    const struct {
        ViAttr id;
        ViInt32 value;
    } cases[] = {
        {ZEMRO_ATTR_TRACE_COUNT, 6},
        {ZEMRO_ATTR_NUMBER_OF_DIVISIONS, 10},
        {ZEMRO_ATTR_MARKER_COUNT, 12},
    };
    for (const char *options : {"Simulate=1", ""}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(open(options, false, false), VI_SUCCESS);
        for (const auto &c : cases) {
            ViInt32 v = -1;
            EXPECT_EQ(ZEMRO_GetAttributeViInt32(vi, "", c.id, &v), VI_SUCCESS);
            EXPECT_EQ(v, c.value) << "attribute " << c.id;
        }
        ASSERT_EQ(ZEMRO_close(vi), VI_SUCCESS);
        vi = VI_NULL;
    }
}

}  // namespace
}  // namespace zemro::testing
