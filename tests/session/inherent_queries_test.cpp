// SPDX-License-Identifier: MIT
// Revisions, the instrument's error queue, status texts and the
// identification fields, through the public API against the emulator.
#include <cstring>
#include <functional>
#include <regex>

#include "driver_fixture.h"
#include "session/internal.h"

namespace zemro::testing {
namespace {

// Asks a session for its revisions, identification fields, error queue, status texts and
// self-test, and compares what the caller receives with the bytes that reached the emulator. Tests
// open a session through the fixture's open(), whose arguments are the option string, the
// identification query and the reset, and then use the shared handle vi. Queries sent while
// opening count as traffic too, so tests that look at traffic either open without them or call
// clearTraffic() first. Error texts are read back right after the failing call.
class InherentQueries : public DriverTest {};

TEST_F(InherentQueries, DriverRevisionNamesTheToolchain)
{
    ASSERT_EQ(open("Simulate=1"), 0);
    ViChar driverRev[256], instrRev[256];
    ASSERT_EQ(ZEMRO_revision_query(vi, driverRev, instrRev), 0);
    // regex_match must cover the whole string, so extra text at either end fails too. The
    // compiler's minor version needs exactly two digits: "GCC 13.02" matches and "GCC 13.2" does
    // not.
    EXPECT_TRUE(std::regex_match(driverRev, std::regex(R"(Driver: ZEMRO 1\.0, Compiler: (GCC|Clang) \d+\.\d\d, Components: IVIEngine 4\.10, VISA-Spec 4\.00)")))
        << driverRev;
}

TEST_F(InherentQueries, IdentificationFieldsAreSplitAtTheCommas)
{
    // No line feed is given here, yet the full response below ends in one. The raw reply therefore
    // keeps its terminator, while the last field, 2.01.05, has to lose it.
    sim.setIdentification("ZOLVEK,ZK9020,100042,2.01.05");
    ASSERT_EQ(open(), 0);
    struct Case {
        ViAttr id;
        const char *expected;
    } cases[] = {
        {ZEMRO_ATTR_INSTRUMENT_MANUFACTURER, "ZOLVEK"},
        {ZEMRO_ATTR_INSTRUMENT_MODEL, "ZK9020"},
        {ZEMRO_ATTR_INSTRUMENT_FIRMWARE_REVISION, "2.01.05"},
        {ZEMRO_ATTR_ID_QUERY_RESPONSE, "ZOLVEK,ZK9020,100042,2.01.05\n"},
    };
    for (const auto &c : cases) {
        ViChar value[512] = "?";
        EXPECT_EQ(ZEMRO_GetAttributeViString(vi, "", c.id, sizeof value, value), 0);
        EXPECT_STREQ(value, c.expected);
    }
    ViChar driverRev[256], instrRev[256];
    ASSERT_EQ(ZEMRO_revision_query(vi, driverRev, instrRev), 0);
    EXPECT_STREQ(instrRev, "2.01.05");
}

TEST_F(InherentQueries, MissingIdentificationFieldsGiveEmptyTexts)
{
    ASSERT_EQ(open("Simulate=1"), 0);  // the simulated response is the bare prefix
    struct Case {
        ViAttr id;
        const char *expected;
    } cases[] = {
        {ZEMRO_ATTR_INSTRUMENT_MANUFACTURER, "ZOLVEK"},
        {ZEMRO_ATTR_INSTRUMENT_MODEL, "ZK9020"},
        {ZEMRO_ATTR_INSTRUMENT_FIRMWARE_REVISION, ""},
    };
    for (const auto &c : cases) {
        // The "?" matters most for the empty firmware field: a getter that returned 0 without
        // writing would leave "?" behind instead of passing as an empty text.
        ViChar value[512] = "?";
        EXPECT_EQ(ZEMRO_GetAttributeViString(vi, "", c.id, sizeof value, value), 0);
        EXPECT_STREQ(value, c.expected);
    }
}

TEST_F(InherentQueries, IdentificationIsAskedOncePerInvalidationWhileCaching)
{
    // Opened without identification query or reset, so no *IDN? has gone out yet and the count
    // below starts from zero.
    ASSERT_EQ(open("", false, false), 0);
    ViChar a[256], b[256];
    ASSERT_EQ(ZEMRO_revision_query(vi, a, b), 0);
    ASSERT_EQ(ZEMRO_revision_query(vi, a, b), 0);
    EXPECT_EQ(count("*IDN?\n"), 1);
    // A reset drops the cached identification, so the next revision query has to ask again and the
    // total goes from 1 to 2.
    ASSERT_EQ(ZEMRO_reset(vi), 0);
    ASSERT_EQ(ZEMRO_revision_query(vi, a, b), 0);
    EXPECT_EQ(count("*IDN?\n"), 2);
    ZEMRO_close(vi);
    vi = VI_NULL;
    // Forgets the first session's two queries; the final count of 2 then means one *IDN? for each
    // call made with caching off.
    clearTraffic();
    ASSERT_EQ(open("Cache=0", false, false), 0);
    ASSERT_EQ(ZEMRO_revision_query(vi, a, b), 0);
    ASSERT_EQ(ZEMRO_revision_query(vi, a, b), 0);
    EXPECT_EQ(count("*IDN?\n"), 2);
}

TEST_F(InherentQueries, ErrorQueryReadsTheInstrumentsQueueAndLeavesTheFlagSet)
{
    ASSERT_EQ(open("QueryInstrStatus=1"), 0);
    sim.pushError(-222, "Data out of range");
    ViInt32 code = 0;
    ViChar message[257] = "";
    ASSERT_EQ(ZEMRO_error_query(vi, &code, message), 0);
    EXPECT_EQ(code, -222);
    EXPECT_STREQ(message, "Data out of range");
    // The option turns status checks on, and a reset under it would clear this flag. The error
    // query must leave it set, which shows that reading the queue does not stand in for the status
    // check.
    EXPECT_TRUE(Ivi_NeedToCheckStatus(vi));
    // The first read took the entry off the queue, so the second finds it empty and gets code 0
    // with the instrument's own wording.
    ASSERT_EQ(ZEMRO_error_query(vi, &code, message), 0);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(message, "No error");
    EXPECT_EQ(count(":SYST:ERR?\n"), 2);
}

TEST_F(InherentQueries, NullOutputsAreRefusedWithPositionAndNameAndNothingIsSent)
{
    ASSERT_EQ(open(), 0);
    clearTraffic();
    ViInt32 code;
    ViChar text[257];
    struct Case {
        std::function<ViStatus()> call;
        // The last digit is the argument's position, counting the session as 1: the error code
        // pointer is second, hence 0xBFFC0002, and the message pointer third, hence 0xBFFC0003.
        const char *secondary;
        const char *elaboration;
    } cases[] = {
        {[&] { return ZEMRO_error_query(vi, nullptr, text); }, "0xBFFC0002", "Null address for Error Code"},
        {[&] { return ZEMRO_error_query(vi, &code, nullptr); }, "0xBFFC0003", "Null address for Error Message"},
        {[&] { return ZEMRO_revision_query(vi, nullptr, text); }, "0xBFFC0002", "Null address for Driver Revision"},
        {[&] { return ZEMRO_revision_query(vi, text, nullptr); }, "0xBFFC0003", "Null address for Instrument Revision"},
        {[&] { return ZEMRO_error_message(vi, 0, nullptr); }, "0xBFFC0003", "Null address for Error Message"},
        {[&] { return ZEMRO_error_message(VI_NULL, 0, nullptr); }, "0xBFFC0003", "Null address for Error Message"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(), IVI_ERROR_INVALID_PARAMETER) << c.elaboration;
        // The sixth case fails without a session, so its text has to be read with VI_NULL.
        // Comparing addresses works because c is a reference into the array; a copy would never
        // match.
        std::string t = errorText(&c == &cases[5] ? VI_NULL : vi);
        EXPECT_NE(t.find(std::string("Elaboration: ") + c.elaboration), std::string::npos) << t;
        EXPECT_NE(t.find(c.secondary), std::string::npos) << t;
    }
    EXPECT_TRUE(traffic().empty()) << traffic();
}

TEST_F(InherentQueries, StatusTextsWithAndWithoutASession)
{
    // The driver's own table first, then the engine's and the I/O layer's
    // texts, and the fallback for a code none of them knows: each code its
    // own text, word for word.
    struct Case {
        // Codes from 0x80000000 up are unsigned literals and do not fit the signed ViStatus, so a
        // braced initializer needs the cast. Errors come out negative, warnings such as 0x3FFA2001
        // positive.
        ViStatus code;
        const char *expected;
    } cases[] = {
        {static_cast<ViStatus>(0xBFFA2002), "Not Delta Marker"},
        {static_cast<ViStatus>(0xBFFA2003), "Marker Not Enabled"},
        {static_cast<ViStatus>(0xBFFA2001), "Max Time Exceeded"},
        {static_cast<ViStatus>(0x3FFA2001), "Uncalibrated measurement"},
        {static_cast<ViStatus>(0x3FFA2002), "Measurement overrange"},
        {static_cast<ViStatus>(0xBFFA0010), "Invalid value for parameter or property."},
        {static_cast<ViStatus>(0xBFFA000F), "Invalid parameter."},
        {static_cast<ViStatus>(0xBFFF0015), "Timeout expired before operation completed."},
        {static_cast<ViStatus>(0xBFFF00A6), "The connection for the given session has been lost."},
        {0, "Success."},
        {static_cast<ViStatus>(0xBFFA1234), "Unknown status code 0xBFFA1234."},
    };
    ASSERT_EQ(open("Simulate=1"), 0);
    for (ViSession session : {static_cast<ViSession>(VI_NULL), vi}) {
        for (const auto &c : cases) {
            ViChar text[256] = "";
            // The call succeeds even for a code nobody knows: 0xBFFA1234 still returns 0 and gets
            // the fallback text with the number in it.
            EXPECT_EQ(ZEMRO_error_message(session, c.code, text), 0) << std::hex << c.code;
            EXPECT_STREQ(text, c.expected) << std::hex << c.code;
        }
    }
}

TEST_F(InherentQueries, SelfTestAndOperationCompleteWhileSimulating)
{
    ASSERT_EQ(open("Simulate=1"), 0);
    // Starts at -1 so that the 0 expected below proves the driver wrote the result.
    ViInt16 result = -1;
    ViChar message[257];
    EXPECT_EQ(ZEMRO_self_test(vi, &result, message), 0);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(message, "No error.");
    EXPECT_EQ(ZEMRO_WaitForOPC(vi, 100), 0);
}

TEST_F(InherentQueries, OperationCompleteWaitRestoresItsTimeOut)
{
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(ZEMRO_WaitForOPC(vi, 123), 0);
    ViInt32 t = 0;
    // The wait was given 123, but this must read 10000 again afterwards. The engine's getter is
    // used because the public one refuses this attribute.
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, VI_NULL, 1200001, 0, &t), 0);
    EXPECT_EQ(t, 10000);
    // Hidden from callers.
    EXPECT_LT(ZEMRO_GetAttributeViInt32(vi, "", 1200001, &t), 0);
}

}  // namespace
}  // namespace zemro::testing

namespace zemro::testing {
namespace {

class SelfTest : public DriverTest {};

// "*TST?" goes out without a line feed; the emulator answers an unterminated
// query once the line has been quiet for a moment (a real instrument may
// wait for the terminator until the I/O time-out).
TEST_F(SelfTest, SendsTheQueryWithoutALineFeedAndReadsCodeAndMessage)
{
    ASSERT_EQ(open(), 0);
    clearTraffic();
    ViInt16 result = -1;
    ViChar message[257] = "";
    ASSERT_EQ(ZEMRO_self_test(vi, &result, message), 0) << errorText(vi);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(message, "Self-test passed");
    // Without a line feed the query never completes a line, so it is still in the emulator's
    // pending input even after its reply has been read.
    EXPECT_EQ(sim.pending(), "*TST?");
    EXPECT_TRUE(Ivi_NeedToCheckStatus(vi));  // status checks are off by default
}

}  // namespace
}  // namespace zemro::testing
