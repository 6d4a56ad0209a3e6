// SPDX-License-Identifier: MIT
// Sweep control, trace transfer and trace arithmetic against the emulator,
// with hand-made trace blocks for the cases a healthy instrument never sends.
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <cstring>
#include <vector>

#include "driver_fixture.h"
#include "functions/internal.h"

namespace zemro::testing {
namespace {

// Builds a definite-length block: a marker, the number of length digits, the length in bytes, the
// data and a newline. The length is taken after the extra bytes are appended, so the header counts
// them too: 1000 values make 8000 bytes and "#48000", 3 values with 8 extra bytes make "#232", and
// an empty vector still gives a complete block, "#10" and the newline. The doubles are copied as
// they lie in memory, in the host's byte order.
std::string block(const std::vector<double> &values, const std::string &before = "", size_t extraBytes = 0)
{
    std::string data(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(double));
    data.append(extraBytes, '\x55');
    std::string length = std::to_string(data.size());
    return before + "#" + std::to_string(length.size()) + length + data + "\n";
}

// The step of 0.125 is exact in binary, so tests may compare fetched values bit for bit. No two
// points are equal, so a trace shifted by one or more values does not pass.
std::vector<double> ramp(size_t n)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = -100.0 + 0.125 * static_cast<double>(i);
    return v;
}

// Gives each test an open session and an empty traffic record. The helpers look at the VISA
// session beneath the driver's, for settings a transfer has to leave as it found them.
class Acquisition : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_EQ(open(), 0);
        // Opening may itself talk to the instrument. Dropping that record lets the tests compare
        // whole command lists, or demand that nothing was sent.
        clearTraffic();
    }
    // Keeps the tests that wait for a time-out quick. It changes the I/O session's attribute
    // directly, not through the driver.
    void shortTimeout(ViUInt32 ms = 300) { viSetAttribute(Ivi_IOSession(vi), VI_ATTR_TMO_VALUE, ms); }
    // Binary data may contain the termination character's byte, so this setting matters to a block
    // transfer. The tests check that it is on again after a fetch, whether that succeeded or
    // failed. A failed attribute read leaves VI_FALSE and so counts as disabled.
    bool termCharEnabled()
    {
        ViBoolean on = VI_FALSE;
        viGetAttribute(Ivi_IOSession(vi), VI_ATTR_TERMCHAR_EN, &on);
        return on == VI_TRUE;
    }
    // The session still answers a query in step after the case.
    void expectInStep()
    {
        // Starting from -1 shows that the query really wrote a code. Bytes left over from an
        // earlier reply would be taken for this answer and spoil the code.
        ViInt32 code = -1;
        ViChar message[257] = "";
        EXPECT_EQ(ZEMRO_error_query(vi, &code, message), 0);
        EXPECT_EQ(code, 0) << message;
    }
};

TEST_F(Acquisition, BlocksAreReadWhateverComesBeforeTheMarker)
{
    struct Case {
        std::string before;
        size_t points, extra;
    } cases[] = {{"", 1000, 0}, {"garbage\r  ", 1000, 0}, {"", 1, 0}, {"", 0, 0}, {"", 12345, 0}, {"\t", 3, 8}};
    for (const auto &c : cases) {
        auto values = ramp(c.points);
        sim.overrideReply(":TRAC?", block(values, c.before, c.extra), 1);
        // Five elements more than the block's points, filled with 42.0, leave room to notice a
        // write past the end, even for the case whose extra bytes make one more point.
        std::vector<double> out(c.points + 5, 42.0);
        ViInt32 actual = -1;
        ASSERT_EQ(ZEMRO_FetchYTrace(vi, "TRACE1", static_cast<ViInt32>(out.size()), &actual, out.data()), 0)
            << errorText(vi);
        // With 3 points and 8 extra bytes the count is 3 + 8 / 8 = 4, and the untouched element
        // checked below is out[4].
        EXPECT_EQ(actual, static_cast<ViInt32>(c.points + c.extra / 8));
        if (c.points > 0) {
            EXPECT_EQ(std::memcmp(out.data(), values.data(), c.points * sizeof(double)), 0);
        }
        const size_t whole = c.points + c.extra / 8;  // extra bytes in whole values are points too
        EXPECT_EQ(out[whole], 42.0);                  // nothing written past the trace
        EXPECT_TRUE(termCharEnabled());
        expectInStep();
    }
    EXPECT_EQ(count("FORM:TRAC REAL,64\n"), 6);
    EXPECT_EQ(count(":TRAC? TRACE1\n"), 6);
}

// The block carries 800 bytes and the array takes the first 80. The other 720 still have to be
// consumed or dropped, or the error query at the end would read them as its reply. The call fails,
// yet the count and the values that fit are valid.
TEST_F(Acquisition, AnArrayTooSmallKeepsWhatFitsAndSaysSo)
{
    auto values = ramp(100);
    sim.overrideReply(":TRAC?", block(values), 1);
    std::vector<double> out(10, 0.0);
    ViInt32 actual = -1;
    EXPECT_EQ(ZEMRO_FetchYTrace(vi, "TRACE2", 10, &actual, out.data()), IVI_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(actual, 10);
    EXPECT_EQ(std::memcmp(out.data(), values.data(), 10 * sizeof(double)), 0);
    std::string text = errorText(vi);
    EXPECT_NE(text.find("0xBFFC0004"), std::string::npos) << text;
    EXPECT_NE(text.find("100"), std::string::npos) << text;
    EXPECT_NE(text.find("10"), std::string::npos) << text;
    expectInStep();
}

// With both pointers null the amplitude is the one reported, which fixes the order of the checks.
// The last digit of the secondary code agrees with the argument's position in the call: 4 for the
// count, 5 for the array. The empty traffic shows that the checks come before any command.
TEST_F(Acquisition, NullOutputsAreRefusedAmplitudeFirst)
{
    double out[4];
    ViInt32 actual;
    struct Case {
        ViInt32 *actual;
        double *amplitude;
        const char *secondary, *elaboration;
    } cases[] = {
        {nullptr, nullptr, "0xBFFC0005", "Null address for amplitude"},
        {&actual, nullptr, "0xBFFC0005", "Null address for amplitude"},
        {nullptr, out, "0xBFFC0004", "Null address for Actual Points"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZEMRO_FetchYTrace(vi, "TRACE1", 4, c.actual, c.amplitude), IVI_ERROR_INVALID_PARAMETER);
        std::string text = errorText(vi);
        EXPECT_NE(text.find(c.secondary), std::string::npos) << text;
        EXPECT_NE(text.find(c.elaboration), std::string::npos) << text;
    }
    EXPECT_TRUE(traffic().empty()) << traffic();
}

// A name goes into the command text as it stands, so a newline or semicolon in it could start a
// second command, and a comma could add a parameter. The bad name takes a different argument
// position from call to call while the other names stay valid, so a refusal can only be due to it.
TEST_F(Acquisition, TraceNamesThatAreNotMnemonicsAreRefusedAndNothingIsSent)
{
    const char *names[] = {nullptr, "", "TRACE1\n*RST", "TRACE1;*RST", "TRACE 1", "TRACE1,TRACE2", "\"TRACE1\""};
    double out[4];
    ViInt32 actual;
    for (const char *name : names) {
        EXPECT_EQ(ZEMRO_FetchYTrace(vi, name, 4, &actual, out), IVI_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(ZEMRO_ReadYTrace(vi, name, 0, 4, &actual, out), IVI_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(ZEMRO_AddTraces(vi, "TRACE1", name, "TRACE2"), IVI_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(ZEMRO_SubtractTraces(vi, "TRACE1", "TRACE2", name), IVI_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(ZEMRO_CopyTrace(vi, name, "TRACE2"), IVI_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(ZEMRO_ExchangeTraces(vi, "TRACE1", name), IVI_ERROR_INVALID_PARAMETER);
        ZEMRO_ClearError(vi);
    }
    EXPECT_TRUE(traffic().empty()) << traffic();
}

// The expected list holds exactly one message, so an extra query sent by the call would fail the
// test. Instead of asking for the status at once, each call leaves the session marked as needing a
// status check.
TEST_F(Acquisition, TraceArithmeticSendsTheDestinationFirst)
{
    struct Case {
        std::function<ViStatus()> call;
        const char *expected;
    } cases[] = {
        {[&] { return ZEMRO_AddTraces(vi, "TRACE3", "TRACE1", "TRACE2"); }, ":CALC:MATH TRACE3,PSUM,TRACE1,TRACE2\n"},
        {[&] { return ZEMRO_SubtractTraces(vi, "TRACE3", "TRACE1", "TRACE2"); }, ":CALC:MATH TRACE3,PDIF,TRACE1,TRACE2\n"},
        {[&] { return ZEMRO_CopyTrace(vi, "TRACE4", "TRACE1"); }, ":TRAC:COPY TRACE4,TRACE1\n"},
        {[&] { return ZEMRO_ExchangeTraces(vi, "TRACE1", "TRACE2"); }, ":TRAC:EXCH TRACE1,TRACE2\n"},
        {[&] { return ZEMRO_Initiate(vi); }, ":INIT:IMM\n"},
    };
    for (const auto &c : cases) {
        // The record grows from call to call, so it is emptied to leave just this case's command.
        clearTraffic();
        EXPECT_EQ(c.call(), 0) << c.expected;
        EXPECT_EQ(sent(), std::vector<std::string>{c.expected});
        EXPECT_TRUE(Ivi_NeedToCheckStatus(vi));
    }
}

TEST_F(Acquisition, AbortSendsTheCommandAndClearsTheDevice)
{
    // An error-queue entry nobody asked for is waiting: without the clear the
    // next error query would take it for its own reply.
    sim.sendUnsolicited("-222,\"Data out of range\"\n");
    EXPECT_EQ(ZEMRO_Abort(vi), 0);
    // The device clear does not show up among the sent messages; its effect is seen below, where
    // the error query gets "No error" and not the waiting -222 entry.
    EXPECT_EQ(sent(), std::vector<std::string>{":ABORt\n"});
    ViInt32 code = -1;
    ViChar message[257] = "";
    EXPECT_EQ(ZEMRO_error_query(vi, &code, message), 0);
    EXPECT_EQ(code, 0) << message;
    EXPECT_STREQ(message, "No error");
}

// The three operations outside the exported interface.
TEST_F(Acquisition, AcquisitionStatusIsAlwaysUnknownAndAsksNothing)
{
    // A start value that is neither 0 nor -1 proves that the function wrote the output.
    ViInt32 status = 5;
    EXPECT_EQ(ZEMRO_AcquisitionStatus(vi, &status), 0);
    EXPECT_EQ(status, -1);

    EXPECT_EQ(ZEMRO_AcquisitionStatus(vi, nullptr), IVI_ERROR_INVALID_PARAMETER);
    std::string text = errorText(vi);
    EXPECT_NE(text.find("0xBFFC0002"), std::string::npos) << text;
    EXPECT_NE(text.find("Elaboration: Null Address for Status"), std::string::npos) << text;
    ZEMRO_ClearError(vi);

    // A session that cannot be locked still reports "unknown".
    status = 5;
    // The handle belongs to no session. The call fails, but the output is still set, so a caller
    // that ignores the status does not read a stale value.
    EXPECT_LT(ZEMRO_AcquisitionStatus(static_cast<ViSession>(0x7FFF1234), &status), 0);
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(traffic().empty()) << traffic();
}

TEST_F(Acquisition, QueryTraceSizeReadsThePerTraceAttributeWithoutTheInstrument)
{
    // The attribute's read learns nothing from the instrument: every trace
    // answers the engine's value, 0.
    for (const char *trace : {"TRACE1", "TRACE6"}) {
        ViInt32 size = 1234;
        EXPECT_EQ(ZEMRO_QueryTraceSize(vi, trace, &size), 0) << trace << errorText(vi);
        EXPECT_EQ(size, 0) << trace;
    }
    // The engine refuses what is not a trace and a null output.
    ViInt32 size = 1234;
    // A refused name leaves the output alone, unlike a successful read, which overwrites 1234 with
    // 0.
    EXPECT_LT(ZEMRO_QueryTraceSize(vi, "TRACE7", &size), 0);
    EXPECT_EQ(size, 1234);
    EXPECT_LT(ZEMRO_QueryTraceSize(vi, "", &size), 0);
    EXPECT_LT(ZEMRO_QueryTraceSize(vi, "TRACE1", nullptr), 0);
    ZEMRO_ClearError(vi);
    EXPECT_TRUE(traffic().empty()) << traffic();
}

// Success on a real session and failure on an unknown handle are all a caller can observe; no
// trigger command reaches the instrument.
TEST_F(Acquisition, SoftwareTriggerOnlyTakesTheLock)
{
    EXPECT_EQ(ZEMRO_SendSoftwareTrigger(vi), 0);
    EXPECT_LT(ZEMRO_SendSoftwareTrigger(static_cast<ViSession>(0x7FFF1234)), 0);
    EXPECT_TRUE(traffic().empty()) << traffic();
}

TEST_F(Acquisition, ReadStartsASweepWaitsAndFetches)
{
    auto values = ramp(501);
    sim.overrideReply(":TRAC?", block(values), 1);
    std::vector<double> out(501);
    ViInt32 actual = 0;
    ASSERT_EQ(ZEMRO_ReadYTrace(vi, "TRACE1", 5000, 501, &actual, out.data()), 0) << errorText(vi);
    EXPECT_EQ(actual, 501);
    EXPECT_EQ(out, values);
    // The order matters: *WAI makes the instrument finish the sweep before it handles the later
    // commands, so the trace query is answered with the new sweep's data. The format is set before
    // the query because the reply is parsed as 64-bit values.
    EXPECT_EQ(sent(), (std::vector<std::string>{":INIT:IMM\n", "*wai\n", "FORM:TRAC REAL,64\n", ":TRAC? TRACE1\n"}));
}

// Feeds malformed blocks to the fetch. Each must end in bounded time with a specific status, leave
// the count untouched and keep the session usable for the next case.
TEST_F(Acquisition, FaultsEndWithAClearStatusAndLeaveTheSessionUsable)
{
    // A block cut short waits for the rest on a byte stream; a framed reply
    // says where it ended.
    const bool framed = testProtocol() != sim::Protocol::Socket;
    // On a socket the missing bytes might still arrive, so the read ends with the time-out. Where
    // the transport marks the end of a reply, the shortage is known at once and is an unexpected
    // response.
    const ViStatus cutShort = framed ? IVI_ERROR_UNEXPECTED_RESPONSE : VI_ERROR_TMO;
    struct Case {
        const char *name;
        std::string reply;
        ViStatus expected;
    } cases[] = {
        {"no digit count", "#X1234\n", IVI_ERROR_UNEXPECTED_RESPONSE},
        {"zero digit count", "#0\n", IVI_ERROR_UNEXPECTED_RESPONSE},
        {"letters in the length", "#3a00\n", IVI_ERROR_UNEXPECTED_RESPONSE},
        {"cut-off data", "#3800" + std::string(100, '\0'), cutShort},
        {"oversized length claim", "#9999999992" + std::string(64, '\0'), cutShort},
        {"no block at all", "1,2,3\n", IVI_ERROR_UNEXPECTED_RESPONSE},
    };
    // Applies to every case below; on a socket the two cut-short blocks wait out this time.
    shortTimeout();
    // "#3800" announces 800 bytes and 100 follow. "#9999999992" announces 999999992 bytes, a whole
    // number of doubles, and 64 follow, so a length claim alone must not make the fetch run on.
    // "#0" opens an indefinite-length block in IEEE 488.2, which the driver refuses.
    for (const auto &c : cases) {
        sim.overrideReply(":TRAC?", c.reply, 1);
        double out[200];
        ViInt32 actual = -7;
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(ZEMRO_FetchYTrace(vi, "TRACE1", 200, &actual, out), c.expected) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << c.name;
        EXPECT_EQ(actual, -7) << c.name;  // a failed transfer reports no count
        ViStatus code = 0;
        std::string text = errorText(vi, &code);
        // The stored error must be the same as the returned status, not one left by clean-up after
        // the failure.
        EXPECT_EQ(code, c.expected) << c.name << ": " << text;
        EXPECT_TRUE(termCharEnabled()) << c.name;
        ZEMRO_Abort(vi);  // device clear: whatever is left is dropped
        expectInStep();
    }
}

TEST_F(Acquisition, ReadGivesUpAfterMaxTimeOnASilentInstrument)
{
    // The I/O time-out of 200 ms is far below the 700 ms given to the read. Ending after a single
    // time-out would miss the lower bound of 650 ms, so the read must go on waiting until its own
    // limit.
    shortTimeout(200);
    sim.setSilent(true);
    double out[4];
    ViInt32 actual = 0;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ZEMRO_ReadYTrace(vi, "TRACE1", 700, 4, &actual, out), static_cast<ViStatus>(0xBFFA2001));
    auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(elapsed, std::chrono::milliseconds(650));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    std::string text = errorText(vi);
    EXPECT_NE(text.find("Max Time Exceeded"), std::string::npos) << text;
    EXPECT_TRUE(termCharEnabled());
    ViUInt32 timeout = 0;
    viGetAttribute(Ivi_IOSession(vi), VI_ATTR_TMO_VALUE, &timeout);
    EXPECT_EQ(timeout, 200u);  // the session's own time-out is back
    sim.setSilent(false);
}

// A fetch takes no maximum time, so the session's I/O time-out is what ends it, and VISA's own
// code is returned, not the maximum-time error that a read gives.
TEST_F(Acquisition, FetchOnASilentInstrumentEndsWithTheTimeOut)
{
    shortTimeout(200);
    sim.setSilent(true);
    double out[4];
    ViInt32 actual = 0;
    EXPECT_EQ(ZEMRO_FetchYTrace(vi, "TRACE1", 4, &actual, out), VI_ERROR_TMO);
    sim.setSilent(false);
}

TEST_F(Acquisition, ConnectionLostMidBlockEndsAtOnce)
{
    // The time-out lies above the 4 s limit checked below, so a fetch that merely timed out could
    // not pass for one that noticed the loss.
    shortTimeout(5000);
    if (testProtocol() == sim::Protocol::Socket) {
        // The header promises 1600 bytes, the 200 points the array can hold, but 100 arrive, so
        // the fetch is still waiting when the connection closes.
        sim.overrideReply(":TRAC?", "#41600" + std::string(100, '\0'), 1);
    } else {
        // A framed reply cut short still ends (with END); the connection is
        // lost while the reply is held back instead.
        sim.setReplyDelay(std::chrono::milliseconds(3000));
    }
    double out[200];
    ViInt32 actual = 0;
    // The fetch blocks this thread, so another one has to close the connections, 200 ms later to
    // let the fetch get under way.
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sim.closeConnections();
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ZEMRO_FetchYTrace(vi, "TRACE1", 200, &actual, out), VI_ERROR_CONN_LOST);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    // The thread must be joined before it is destroyed, or the program terminates. The checks
    // above are EXPECTs, which do not return early, so this line is reached even when they fail.
    closer.join();
    // Closing has to succeed although the connection is gone. The handle is then reset so that
    // nothing later uses the closed session.
    EXPECT_EQ(ZEMRO_close(vi), 0);
    vi = VI_NULL;
}

// Derives from DriverTest directly, since Acquisition would already have opened a session without
// the simulation option.
class SimulatedAcquisition : public DriverTest {};

TEST_F(SimulatedAcquisition, NothingIsSentAndReadFailsOnTheNullHandle)
{
    ASSERT_EQ(open("Simulate=1"), 0);
    EXPECT_EQ(ZEMRO_Abort(vi), 0);
    EXPECT_EQ(ZEMRO_Initiate(vi), 0);
    EXPECT_EQ(ZEMRO_AddTraces(vi, "TRACE3", "TRACE1", "TRACE2"), 0);
    double out[4] = {1, 2, 3, 4};
    ViInt32 actual = -3;
    // A simulated fetch reports success but writes neither the count nor the array, so the values
    // set beforehand must survive.
    EXPECT_EQ(ZEMRO_FetchYTrace(vi, "TRACE1", 4, &actual, out), 0);
    EXPECT_EQ(actual, -3);
    EXPECT_EQ(out[0], 1);
    // The maximum time makes no difference here: zero, negative and positive limits give the same
    // error.
    for (ViInt32 maxTime : {0, -1, 1000}) EXPECT_EQ(ZEMRO_ReadYTrace(vi, "TRACE1", maxTime, 4, &actual, out), VI_ERROR_INV_OBJECT);
    EXPECT_TRUE(traffic().empty());
}

}  // namespace
}  // namespace zemro::testing

namespace zemro::testing {
namespace {

// Real sweeps of the emulated analyzer, configured through the attributes.
class Sweeps : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        sim.setTones({{1.0e9, -30.0}});
        ASSERT_EQ(open(), 0);
        // With continuous sweeping off, the sweeps are the ones the reads start, which lets a test
        // count them.
        ASSERT_EQ(ZEMRO_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_SWEEP_MODE_CONTINUOUS, VI_FALSE), 0);
        ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, 0.5e9), 0);
        ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, 1.5e9), 0);
        // From 0.5 to 1.5 GHz, 1001 points lie 1 MHz apart, so bin k is at 500 + k MHz and the 1
        // GHz tone falls on bin 500.
        ASSERT_EQ(ZEMRO_SetAttributeViInt32(vi, "", ZEMRO_ATTR_NUMBER_OF_SWEEPS, 1001), 0);  // sweep points
    }
    std::vector<double> read(ViInt32 maxTime = 5000)
    {
        // The array has exactly the configured number of points; if the setting had not taken
        // effect, the count check would fail.
        std::vector<double> out(1001);
        ViInt32 actual = 0;
        EXPECT_EQ(ZEMRO_ReadYTrace(vi, "TRACE1", maxTime, 1001, &actual, out.data()), 0) << errorText(vi);
        EXPECT_EQ(actual, 1001);
        return out;
    }
};

TEST_F(Sweeps, TheToneIsWhereItShouldBe)
{
    auto trace = read();
    const size_t peak = static_cast<size_t>(std::max_element(trace.begin(), trace.end()) - trace.begin());
    EXPECT_NEAR(static_cast<double>(peak), 500.0, 1.0);  // 1 GHz is the middle bin
    EXPECT_NEAR(trace[peak], -30.0, 2.0);
    // Bin 100 is 600 MHz, 400 MHz below the tone.
    EXPECT_LT(trace[100], -60.0);  // far from the tone: the noise floor
    EXPECT_EQ(sim.sweepCount(), 1u);
}

TEST_F(Sweeps, MaxHoldNeverFallsBelowTheLastSweep)
{
    // The trace type is set for one named trace, while the sweep settings use an empty name. It
    // has to be set before the first read, so that the second sweep is held against the first.
    ASSERT_EQ(ZEMRO_SetAttributeViInt32(vi, "TRACE1", ZEMRO_ATTR_TRACE_TYPE, ZEMRO_VAL_TRACE_TYPE_MAX_HOLD), 0);
    auto first = read();
    auto held = read();
    // ASSERT stops at the first bin that fell, instead of reporting up to 1001 failures.
    for (size_t i = 0; i < first.size(); ++i) ASSERT_GE(held[i], first[i]) << i;
    ViInt32 type = 0;
    ASSERT_EQ(ZEMRO_GetAttributeViInt32(vi, "TRACE1", ZEMRO_ATTR_TRACE_TYPE, &type), 0);
    EXPECT_EQ(type, ZEMRO_VAL_TRACE_TYPE_MAX_HOLD);
}

TEST_F(Sweeps, ASweepMayOutlastTheIoTimeOut)
{
    sim.setMaxSweepDuration(std::chrono::milliseconds(600));
    ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_SWEEP_TIME, 0.6), 0);
    // The 600 ms sweep lasts four of these time-outs. The lower bound of 450 ms below is three of
    // them, so a read that gave up at the first would not pass.
    viSetAttribute(Ivi_IOSession(vi), VI_ATTR_TMO_VALUE, 150);
    auto t0 = std::chrono::steady_clock::now();
    auto trace = read(0);  // no limit of its own: waits through several time-outs
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(450));
    // The peak shows that the wait ended with a real sweep's data and not just with a success
    // status.
    EXPECT_NEAR(*std::max_element(trace.begin(), trace.end()), -30.0, 2.0);
}

}  // namespace
}  // namespace zemro::testing
