// SPDX-License-Identifier: MIT
// Text that names a trace or a marker, through the public interface against
// the emulated analyzer: only the whole text of one of the analyzer's six
// traces or twelve markers is taken; anything else is refused before a byte
// is sent, so no command can be appended and no instrument is left silent
// while the driver waits for an answer.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "attributes/attribute_rows.h"
#include "driver_fixture.h"
#include "functions/internal.h"

namespace zemro::testing {
namespace {

using Messages = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

class TextParameters : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_EQ(open(), 0);
        clearTraffic();
    }
    // The error information of the last failure: secondary code and elaboration.
    std::pair<ViStatus, std::string> errorInfo()
    {
        ViStatus primary = 0, secondary = 0;
        ViChar text[1024] = "";
        EXPECT_EQ(Ivi_GetErrorInfo(vi, &primary, &secondary, text), 0);  // reads and clears
        return {secondary, text};
    }
};

// Every function that takes a trace name, with the name in one place and
// good names elsewhere; the position the name has among the parameters.
struct TraceCall {
    const char *function;
    int position;
    std::function<ViStatus(ViSession, const char *)> call;
};

const TraceCall kTraceCalls[] = {
    {"FetchYTrace", 2,
     [](ViSession s, const char *t) {
         ViReal64 a[8];
         ViInt32 n = 0;
         return ZEMRO_FetchYTrace(s, t, 8, &n, a);
     }},
    // The instrument does not answer a trace it lacks; with MaxTime 0 a name
    // let through would wait for good, with MaxTime it ends in a failure.
    {"ReadYTrace", 2,
     [](ViSession s, const char *t) {
         ViReal64 a[8];
         ViInt32 n = 0;
         return ZEMRO_ReadYTrace(s, t, 1500, 8, &n, a);
     }},
    {"AddTraces destination", 2, [](ViSession s, const char *t) { return ZEMRO_AddTraces(s, t, "TRACE1", "TRACE2"); }},
    {"AddTraces second", 4, [](ViSession s, const char *t) { return ZEMRO_AddTraces(s, "TRACE3", "TRACE1", t); }},
    {"SubtractTraces first", 3,
     [](ViSession s, const char *t) { return ZEMRO_SubtractTraces(s, "TRACE3", t, "TRACE2"); }},
    {"CopyTrace source", 3, [](ViSession s, const char *t) { return ZEMRO_CopyTrace(s, "TRACE2", t); }},
    {"ExchangeTraces second", 3, [](ViSession s, const char *t) { return ZEMRO_ExchangeTraces(s, "TRACE1", t); }},
    {"ConfigureTraceType", 2, [](ViSession s, const char *t) { return ZEMRO_ConfigureTraceType(s, t, 1); }},
};

TEST_F(TextParameters, OnlyTheSixTracesAreTakenAndNothingIsSentForAnyOther)
{
    const char *const refused[] = {"TRACE9", "TRACE0", "TRACE7", "TRACE", "TRACE01x", "TRACE1;*RST",
                                   "TRACE1\n", " TRACE1", "TRAC1", "3", "", nullptr};
    // The instrument would answer these; a refusal must not wait for it.
    viSetAttribute(Ivi_IOSession(vi), VI_ATTR_TMO_VALUE, 2000);
    for (const auto &c : kTraceCalls) {
        for (const char *name : refused) {
            SCOPED_TRACE(std::string(c.function) + " with " + (name ? "\"" + std::string(name) + "\"" : "VI_NULL"));
            clearTraffic();
            const auto began = Clock::now();
            EXPECT_EQ(c.call(vi, name), ZEMRO_ERROR_INVALID_PARAMETER);
            EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(1500));
            const auto [secondary, text] = errorInfo();
            EXPECT_EQ(secondary, static_cast<ViStatus>(0xBFFC0000 + c.position));
            EXPECT_NE(text.find("TRACE1 to TRACE6"), std::string::npos) << text;
            EXPECT_EQ(sent(), Messages{});
        }
    }
}

TEST_F(TextParameters, EachOfTheSixTracesInAnyCaseGoesOutAsGiven)
{
    const char *const taken[] = {"TRACE1", "TRACE2", "TRACE3", "TRACE4", "TRACE5", "TRACE6", "trace3", "Trace6"};
    for (const char *name : taken) {
        SCOPED_TRACE(name);
        clearTraffic();
        EXPECT_EQ(ZEMRO_CopyTrace(vi, name, "TRACE1"), 0) << errorText(vi);
        ViInt32 n = 0;
        ViReal64 a[4096];
        EXPECT_EQ(ZEMRO_FetchYTrace(vi, name, 4096, &n, a), 0) << errorText(vi);
        EXPECT_GT(n, 0);
        const Messages wire = sent();
        ASSERT_GE(wire.size(), 3u);
        EXPECT_EQ(wire.front(), ":TRAC:COPY " + std::string(name) + ",TRACE1\n");
        EXPECT_EQ(wire.back(), ":TRAC? " + std::string(name) + "\n");
    }
}

TEST_F(TextParameters, TheActiveMarkerIsTheMarkerTheWholeTextNames)
{
    struct Case {
        const char *text;
        ViInt32 marker;  // 0: refused
    };
    const Case cases[] = {
        {"5", 5},
        {" 7 ", 7},
        {"12", 12},
        {"1", 1},
        {"TRACE1\n*RST", 0},
        {"1;*RST", 0},
        {"2abc", 0},
        {"0", 0},
        {"13", 0},
        {"-2", 0},
        {"", 0},
        {"M3", 0},
        {"+4", 0},
        {"99999999999", 0},
    };
    ASSERT_GE(setCurrentMarkerNumber(vi, 9), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ViInt32 before = currentMarkerNumber(vi);
        clearTraffic();
        const ViStatus status = ZEMRO_SetActiveMarker(vi, c.text);
        if (c.marker == 0) {
            EXPECT_EQ(status, ZEMRO_ERROR_INVALID_VALUE);
            const auto [secondary, text] = errorInfo();
            EXPECT_EQ(secondary, static_cast<ViStatus>(0xBFFC0002));
            EXPECT_NE(text.find("Active Marker"), std::string::npos) << text;
            EXPECT_EQ(currentMarkerNumber(vi), before);
            EXPECT_EQ(sent(), Messages{});
        } else {
            EXPECT_EQ(status, 0) << errorText(vi);
            EXPECT_EQ(currentMarkerNumber(vi), c.marker);
            const Messages wire = sent();
            ASSERT_FALSE(wire.empty());
            EXPECT_EQ(wire.front(), ":CALC:MARK" + std::to_string(c.marker) + ":MODE?\n");
        }
    }
}

TEST_F(TextParameters, TheMarkersTraceIsTakenByNumberOrByName)
{
    struct Case {
        const char *text;
        int trace;  // 0: refused
    };
    const Case cases[] = {
        {"3", 3},
        {"TRACE3", 3},
        {"trace6", 6},
        {"1", 1},
        {"2\n", 2},
        {" TRACE4 ", 4},
        {"TRACE1\n*RST", 0},
        {"1;*RST", 0},
        {"2abc", 0},
        {"TRACE9", 0},
        {"0", 0},
        {"7", 0},
        {"", 0},
        {"TRACE", 0},
        {"T3", 0},
    };
    ASSERT_GE(setCurrentMarkerNumber(vi, 2), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        clearTraffic();
        const ViStatus status = ZEMRO_SetAttributeViString(vi, "", ZEMRO_ATTR_MARKER_TRACE, c.text);
        if (c.trace == 0) {
            EXPECT_EQ(status, ZEMRO_ERROR_INVALID_VALUE);
            const auto [secondary, text] = errorInfo();
            EXPECT_NE(text.find("names no trace"), std::string::npos) << text;
            EXPECT_EQ(sent(), Messages{});
        } else {
            EXPECT_EQ(status, 0) << errorText(vi);
            EXPECT_EQ(sent(), Messages{":CALC:MARK2:TRAC " + std::to_string(c.trace) + "\n"});
        }
    }
}

// A detector reply that starts like a number is taken only when it is one.
TEST_F(TextParameters, ADetectorReplyIsANumberOnlyWhenWhollyOne)
{
    struct Case {
        std::string reply;
        ViStatus status;
        ViInt32 value;
    };
    const Case cases[] = {
        {"3\n", 0, 3},
        {"RMS\n", 0, 7},
        {"5abc\n", IVI_ERROR_UNEXPECTED_RESPONSE, 0},
        {std::string("5\0xyz\n", 6), IVI_ERROR_UNEXPECTED_RESPONSE, 0},
    };
    ASSERT_EQ(ZEMRO_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_DETECTOR_TYPE_AUTO, VI_FALSE), 0) << errorText(vi);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        sim.overrideReply(sim::Emulator::normaliseHeader(":SENS:DET:FUNC?"), c.reply, 1);
        ASSERT_EQ(Ivi_InvalidateAttribute(vi, "", ZEMRO_ATTR_DETECTOR_TYPE), 0);
        ViInt32 value = -1;
        EXPECT_EQ(ZEMRO_GetAttributeViInt32(vi, "", ZEMRO_ATTR_DETECTOR_TYPE, &value), c.status) << errorText(vi);
        if (c.status == 0) {
            EXPECT_EQ(value, c.value);
        }
        // The session is still in step.
        ViInt32 done = 0;
        EXPECT_EQ(viQueryf(Ivi_IOSession(vi), "*OPC?\n", "%d", &done), 0);
        EXPECT_EQ(done, 1);
        ZEMRO_ClearError(vi);
    }
}

}  // namespace
}  // namespace zemro::testing
