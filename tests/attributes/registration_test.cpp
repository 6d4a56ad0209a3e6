// SPDX-License-Identifier: MIT
// Which attributes a session registers (every one the header names, once),
// where the analyzer's own go, and what registration tells the engine about
// rows whose reads need no instrument.
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "attributes/attribute_rows.h"
#include "driver_fixture.h"
#include "platform/ivi/ivi_internal.h"
#include "session/private_attributes.h"

namespace zemro::testing {
namespace {

using AnalyzerRegistration = DriverTest;

std::vector<ViAttr> registeredIds(ViSession vi)
{
    std::vector<ViAttr> ids(1024);
    ViInt32 count = 0;
    EXPECT_GE(iviListAttributes(vi, static_cast<ViInt32>(ids.size()), ids.data(), &count), 0);
    ids.resize(static_cast<size_t>(std::min<ViInt32>(count, static_cast<ViInt32>(ids.size()))));
    return ids;
}

// The attribute ids the public header defines, read from the header itself
// so that a constant added there without a row (or a row without one) shows.
std::map<ViAttr, std::string> headerIds()
{
    std::ifstream header(ZEMRO_HEADER_PATH);
    EXPECT_TRUE(header.good()) << ZEMRO_HEADER_PATH;
    std::map<ViAttr, std::string> ids;
    std::string line;
    while (std::getline(header, line)) {
        // "#define ZEMRO_ATTR_<NAME> <digits>L ..."
        std::istringstream words(line);
        std::string define, name, value;
        if (!(words >> define >> name >> value) || define != "#define" || name.rfind("ZEMRO_ATTR_", 0) != 0) continue;
        std::size_t digits = 0;
        const auto id = static_cast<ViAttr>(std::stoul(value, &digits));
        EXPECT_TRUE(digits == value.size() || value.substr(digits) == "L") << line;
        EXPECT_TRUE(ids.emplace(id, name).second) << name << " reuses the id of " << ids[id];
    }
    return ids;
}

// Ids below this are the engine's inherent attributes; from it up, the
// driver's: its own, the class ones, and the hidden private ones.
constexpr ViAttr kFirstDriverId = 1150000;
constexpr ViAttr kFirstPrivateId = 1200000;
constexpr ViAttr kFirstClassId = 1250000;

TEST_F(AnalyzerRegistration, EveryHeaderIdIsRegisteredOnceAndNothingElseIsPublic)
{
    ASSERT_EQ(open("Simulate=1", false, false), VI_SUCCESS);
    const std::vector<ViAttr> ids = registeredIds(vi);
    const std::map<ViAttr, std::string> header = headerIds();
    ASSERT_FALSE(header.empty());
    for (const auto &[id, name] : header)
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << name << " (" << id << ")";
    for (ViAttr id : ids) {
        const bool privateId = id >= kFirstPrivateId && id < kFirstClassId;
        if (id >= kFirstDriverId && !privateId) {
            EXPECT_TRUE(header.count(id)) << id << " is registered but not in the header";
        }
    }
}

TEST_F(AnalyzerRegistration, AnalyzerAttributesFollowTheDriversOwnInAscendingOrder)
{
    ASSERT_EQ(open("Simulate=1", false, false), VI_SUCCESS);
    const std::vector<ViAttr> ids = registeredIds(vi);
    auto last = std::find(ids.begin(), ids.end(), ViAttr{ZEMRO_ATTR_USER_INTERCHANGE_CHECK_CALLBACK});
    ASSERT_NE(last, ids.end());
    const std::vector<ViAttr> own(last + 1, ids.end());

    std::vector<ViAttr> rows;
    for (const auto &row : analyzerAttributeRows()) rows.push_back(row.id);
    EXPECT_EQ(own, rows) << "every row of the analyzer's own, nothing else, in table order";
    EXPECT_TRUE(std::is_sorted(own.begin(), own.end()));
    EXPECT_EQ(std::set<ViAttr>(own.begin(), own.end()).size(), own.size()) << "no id twice";
    for (ViAttr id : own) EXPECT_TRUE(id >= kFirstDriverId && id < kFirstPrivateId) << id;
}

// The engine skips read callbacks while simulating; the counts of traces,
// divisions and markers are constants and answer the same either way.
TEST_F(AnalyzerRegistration, FixedValuesAnswerTheSameWhileSimulating)
{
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
