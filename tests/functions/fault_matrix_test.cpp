// SPDX-License-Identifier: MIT
// The driver against an instrument that misbehaves on purpose.  For each
// fault: the status, the error text, the time the call took against its
// bound, and that the next query on the same session gets its own answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ZEMRO.h"
#include "platform/ivi/ivi.h"
#include "misbehaving_instrument.h"
#include "platform/visa/visa.h"

namespace zemro::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using End = ScriptedReply::End;

// The query lines are whole, line feed included, because scripted replies are tied to them and one
// test searches received() for kTrace. They mix long and short forms, and kPoints has no leading
// colon, so they are not to be tidied up into one style.
constexpr auto kStart = ":SENSe:FREQuency:STARt?\n";
constexpr auto kStop = ":SENSe:FREQuency:STOP?\n";
constexpr auto kPoints = "SENS:SWE:POIN?\n";
constexpr auto kActiveMarker = ":CALC:MARK:ACT?\n";
constexpr auto kTrace = ":TRAC? TRACE1\n";
constexpr ViStatus kUnexpected = IVI_ERROR_UNEXPECTED_RESPONSE;
constexpr ViStatus kMaxTimeExceeded = static_cast<ViStatus>(0xBFFA2001);
// Short enough that a timed-out read ends well inside the 2000 ms bounds, and shorter than the 500
// ms delay of the "late" reply, which has to miss it.
constexpr ViUInt32 kTimeoutMs = 300;

// ViString is a pointer to non-const characters, so a literal needs the cast. The text still has
// to be treated as read-only.
ViString options(const char *text) { return const_cast<ViString>(text); }

// Builds a definite-length block: '#', the number of length digits, the length, the raw bytes and
// a line feed. Two doubles are 16 bytes, "16" has two digits, so the result is "#216", 16 data
// bytes and the line feed, 21 bytes in all. The doubles go out in the byte order of the host.
std::string block(const std::vector<double> &values)
{
    std::string data(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(double));
    std::string length = std::to_string(data.size());
    return "#" + std::to_string(length.size()) + length + data + "\n";
}

// Each test gets its own instrument and session. The instrument is a member, so it exists before
// SetUp asks for its resource and outlives the close in TearDown.
class FaultMatrix : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every read asks the instrument (no cache), so each query shows on the wire.
        ASSERT_EQ(ZEMRO_InitWithOptions(const_cast<ViChar *>(peer.resource().c_str()), VI_FALSE, VI_FALSE,
                                        options("Cache=0"), &vi),
                  VI_SUCCESS);
        // The time-out belongs to the I/O session under the driver session, so it can be set only
        // once the session has been opened.
        ASSERT_EQ(viSetAttribute(Ivi_IOSession(vi), VI_ATTR_TMO_VALUE, kTimeoutMs), VI_SUCCESS);
        // Scripted once for the whole test; expectInStep asks for it again and again without
        // setting it anew.
        peer.reply(kStop, "2000000000.000000\n");
    }
    void TearDown() override
    {
        // vi is VI_NULL when opening failed early or when a test has closed the session itself.
        if (vi != VI_NULL) ZEMRO_close(vi);
    }
    std::string errorText()
    {
        ViStatus code = 0;
        ViChar text[1024] = "";
        ZEMRO_GetError(vi, &code, sizeof text, text);
        return text;
    }
    // The follow-up query must get its own answer.
    void expectInStep()
    {
        // Asks a different query with an answer of its own. If a leftover of the previous reply
        // were taken for it, the value would not be 2e9, which no other scripted reply here gives.
        ViReal64 stop = -1;
        EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, &stop), VI_SUCCESS) << errorText();
        EXPECT_EQ(stop, 2e9);
    }

    MisbehavingInstrument peer;
    ViSession vi = VI_NULL;
};

struct Fault {
    const char *name;
    // Also picks the call: kTrace runs fetch, any other line runs getStart.
    const char *line;  // the query the reply answers
    ScriptedReply reply;
    ViStatus status;
    // Searched for as a substring, so a row names just the telling part of the message.
    const char *text;  // in the composed error text
    // Limits the faulty call alone; opening the session is not counted.
    std::chrono::milliseconds bound;
    // Placed last with a default, so that only the rows that close or reset the connection have to
    // give it.
    bool connectionGone = false;
};

// Reads through the generic getter and checks on the way that a failure leaves the output at -1.
// The status is returned for the caller to compare.
ViStatus getStart(ViSession vi)
{
    ViReal64 v = -1;
    ViStatus s = ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, &v);
    if (s < 0) {
        EXPECT_EQ(v, -1) << "a failed read stores nothing";
    }
    return s;
}
// There is room for four points while the block scripted in the fault table holds two. Each trace
// row there expects a failure, so the check of the count speaks up when a faulty block is taken as
// good.
ViStatus fetch(ViSession vi)
{
    ViReal64 values[4] = {-1, -1, -1, -1};
    ViInt32 points = -1;
    ViStatus s = ZEMRO_FetchYTrace(vi, "TRACE1", 4, &points, values);
    if (s >= 0) {
        EXPECT_EQ(points, 2);
    }
    return s;
}

TEST_F(FaultMatrix, EachFaultFailsClearlyInTimeAndTheNextQueryGetsItsOwnAnswer)
{
    const std::string longNumber = std::string(600, '1') + "\n";
    // "#216", 16 data bytes and a line feed. The trace rows cut it by position: substr(0, 10)
    // leaves 6 data bytes, substr(0, 8) leaves 4, and substr(4) drops the whole header so that a
    // bad one can be put in front.
    const std::string goodBlock = block({-10.5, -20.25});
    // The trickling rows have gaps far below the 300 ms time-out but take longer in total: 18
    // bytes at 40 ms are 720 ms, and 21 bytes at 30 ms are 630 ms. They time out only if the limit
    // covers the whole reply and does not start again with each byte. The "tail of a block" text
    // needs its explicit length of 9 because it begins with NUL bytes.
    const Fault faults[] = {
        {"silent", kStart, {""}, VI_ERROR_TMO, "Timeout", 2000ms},
        {"late", kStart, {"1000000000.000000\n", 500ms}, VI_ERROR_TMO, "Timeout", 2000ms},
        {"trickling", kStart, {"1000000000.000000\n", 40ms, 1}, VI_ERROR_TMO, "Timeout", 2000ms},
        {"letters", kStart, {"abc\n"}, kUnexpected, "\"abc\\n\"", 2000ms},
        {"binary garbage", kStart, {"\x01\x02\xff\n"}, kUnexpected, "\\x01\\x02\\xFF", 2000ms},
        {"empty line", kStart, {"\n"}, kUnexpected, "is not a number", 2000ms},
        {"tail of a block", kStart, {std::string("\0\0\0\0\0\0\xf0?\n", 9)}, kUnexpected, "is not a number", 2000ms},
        {"number then junk", kStart, {"12 34\n"}, kUnexpected, "\"12 34\\n\"", 2000ms},
        {"over-long number", kStart, {longNumber}, kUnexpected, "\"1111111111", 2000ms},
        {"cut, then closed", kStart, {"10000", 0ms, 0, End::Close}, VI_ERROR_CONN_LOST, "connection", 2000ms, true},
        {"reset", kStart, {"", 0ms, 0, End::Reset}, VI_ERROR_CONN_LOST, "connection", 2000ms, true},
        {"bad block header", kTrace, {"#X1234567\n"}, kUnexpected, "digit count expected", 2000ms},
        {"indefinite block", kTrace, {"#0" + goodBlock.substr(3)}, kUnexpected, "digit count expected", 2000ms},
        {"bad length digit", kTrace, {"#2x6" + goodBlock.substr(4)}, kUnexpected, "length digit expected", 2000ms},
        {"block cut mid-way", kTrace, {goodBlock.substr(0, 10), 0ms}, VI_ERROR_TMO, "Timeout", 2000ms},
        {"block trickling", kTrace, {goodBlock, 30ms, 1}, VI_ERROR_TMO, "Timeout", 2000ms},
        {"block, then closed", kTrace, {goodBlock.substr(0, 8), 0ms, 0, End::Close}, VI_ERROR_CONN_LOST, "connection", 2000ms, true},
    };
    for (const Fault &fault : faults) {
        SCOPED_TRACE(fault.name);
        MisbehavingInstrument local;
        // Each fault on a fresh instrument and session.
        ViSession s = VI_NULL;
        ASSERT_EQ(ZEMRO_InitWithOptions(const_cast<ViChar *>(local.resource().c_str()), VI_FALSE, VI_FALSE, options("Cache=0"), &s),
                  VI_SUCCESS);
        ASSERT_EQ(viSetAttribute(Ivi_IOSession(s), VI_ATTR_TMO_VALUE, kTimeoutMs), VI_SUCCESS);
        local.reply(kStop, "2000000000.000000\n");
        local.reply(fault.line, fault.reply);

        const auto began = Clock::now();
        // Compares the text and not the pointers, since both sides are character pointers.
        const ViStatus status = std::strcmp(fault.line, kTrace) == 0 ? fetch(s) : getStart(s);
        const auto took = Clock::now() - began;
        EXPECT_EQ(status, fault.status);
        EXPECT_LT(took, fault.bound);
        // The error text is fetched before the follow-up query, which can fail in its turn and
        // record an error of its own.
        ViStatus code = 0;
        ViChar text[1024] = "";
        ZEMRO_GetError(s, &code, sizeof text, text);
        EXPECT_NE(std::string(text).find(fault.text), std::string::npos) << text;

        // Whatever the instrument still sends of the failed reply arrives
        // before or after the next command; either way it is not its answer.
        local.waitIdle();
        // waitIdle concerns the sending side; the pause gives the last bytes time to reach the
        // driver's end of the connection as well.
        std::this_thread::sleep_for(50ms);
        ViReal64 stop = -1;
        const auto next = Clock::now();
        const ViStatus after = ZEMRO_GetAttributeViReal64(s, "", ZEMRO_ATTR_FREQUENCY_STOP, &stop);
        if (fault.connectionGone) {
            EXPECT_EQ(after, VI_ERROR_CONN_LOST);
            // A lost connection has to be reported promptly on the next call too.
            EXPECT_LT(Clock::now() - next, 1s);
        } else {
            EXPECT_EQ(after, VI_SUCCESS);
            EXPECT_EQ(stop, 2e9);
        }
        // TearDown knows only the fixture's session, so this one is closed here, while its
        // instrument still exists.
        ZEMRO_close(s);
    }
}

TEST_F(FaultMatrix, IntegerReadsTakeAnyIntegralNumberInRangeAndRefuseTheRest)
{
    // 4294967297 is 2^32 + 1 and would become 1 if it were cut to 32 bits; 2147483648 is one above
    // the largest ViInt32. "1.5E3" is accepted since its value is whole, "1500.5" is not. A
    // refused row expects -1, the start value of v.
    const struct {
        const char *reply;
        ViStatus status;
        ViInt32 value;
    } cases[] = {
        {"1500\n", VI_SUCCESS, 1500},
        {"1.5E3\n", VI_SUCCESS, 1500},
        {"+1500\n", VI_SUCCESS, 1500},
        {"-7\n", VI_SUCCESS, -7},
        {"2147483647\n", VI_SUCCESS, 2147483647},
        {"4294967297\n", kUnexpected, -1},
        {"2147483648\n", kUnexpected, -1},
        {"1500.5\n", kUnexpected, -1},
        {"1e400\n", kUnexpected, -1},
        {"ON\n", kUnexpected, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        // Replaces the reply scripted for the same query in the row before.
        peer.reply(kPoints, c.reply);
        ViInt32 v = -1;
        EXPECT_EQ(ZEMRO_GetAttributeViInt32(vi, "", ZEMRO_ATTR_NUMBER_OF_SWEEPS, &v), c.status);
        EXPECT_EQ(v, c.value);
        if (c.status < 0) {
            // Looks for the opening quote and the reply without its line feed, because the message
            // shows the line feed as an escape.
            EXPECT_NE(errorText().find(std::string("\"") + std::string(c.reply, std::strlen(c.reply) - 1)), std::string::npos);
        }
        expectInStep();
    }
}

TEST_F(FaultMatrix, RealReadsTakeEveryScpiNumberForm)
{
    // Leading blanks and a carriage return before the line feed are tolerated. "1e-400" is too
    // small for a double and is read as 0, while "1e400" in the list below is too large and is
    // refused.
    const struct {
        const char *reply;
        ViReal64 value;
    } cases[] = {{"1.5E9\n", 1.5e9}, {"+2.5e+06\n", 2.5e6}, {"  -3\r\n", -3}, {".5\n", 0.5}, {"9.91E37\n", 9.91e37}, {"1e-400\n", 0.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        peer.reply(kStart, c.reply);
        ViReal64 v = -1;
        EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, &v), VI_SUCCESS) << errorText();
        EXPECT_EQ(v, c.value);
    }
    // The C function strtod would accept "inf", "nan" and "0x10", so the conversion has to be
    // stricter than that. "1,5" must not be read as 1 with the rest ignored.
    for (const char *bad : {"inf\n", "nan\n", "0x10\n", "1e400\n", "1,5\n"}) {
        SCOPED_TRACE(bad);
        peer.reply(kStart, bad);
        ViReal64 v = -1;
        EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, &v), kUnexpected);
        EXPECT_EQ(v, -1);
    }
}

TEST_F(FaultMatrix, ErrorQueueEntriesAreReadWholeOrRefused)
{
    // The refused rows include a semicolon where the comma belongs and a code too large for a
    // ViInt32. They expect the start values 99 and "untouched", so a half-read entry may not store
    // its code.
    const struct {
        const char *reply;
        ViStatus status;
        ViInt32 code;
        const char *message;
    } cases[] = {
        {"-222,\"Data out of range\"\n", VI_SUCCESS, -222, "Data out of range"},
        {"0,\"No error\"\n", VI_SUCCESS, 0, "No error"},
        {"+0\n", VI_SUCCESS, 0, ""},  // a bare code
        {"garbage\n", kUnexpected, 99, "untouched"},
        {"\n", kUnexpected, 99, "untouched"},
        {"-113;\"x\"\n", kUnexpected, 99, "untouched"},
        {"99999999999,\"x\"\n", kUnexpected, 99, "untouched"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        peer.reply(":SYST:ERR?\n", c.reply);
        ViInt32 code = 99;
        ViChar message[257] = "untouched";
        EXPECT_EQ(ZEMRO_error_query(vi, &code, message), c.status);
        EXPECT_EQ(code, c.code);
        EXPECT_STREQ(message, c.message);
        if (c.status < 0) {
            // The message has to name the query whose answer was refused.
            EXPECT_NE(errorText().find(":SYST:ERR?"), std::string::npos);
        }
        expectInStep();
    }
}

TEST_F(FaultMatrix, AFailedReadLeavesTheCacheAsItWas)
{
    // With the cache on: a refused reply must not become the cached value,
    // so the next get asks the instrument again.
    MisbehavingInstrument other;
    ViSession cached = VI_NULL;
    ASSERT_EQ(ZEMRO_InitWithOptions(const_cast<ViChar *>(other.resource().c_str()), VI_FALSE, VI_FALSE, options(""),
                                    &cached),
              VI_SUCCESS);
    other.reply(kStart, "garbage\n");
    ViReal64 v = -1;
    EXPECT_EQ(ZEMRO_GetAttributeViReal64(cached, "", ZEMRO_ATTR_FREQUENCY_START, &v), kUnexpected);
    // The new reply can be seen only if the driver asks again; a cached result of the failed read
    // would hide it.
    other.reply(kStart, "1.25E9\n");
    EXPECT_EQ(ZEMRO_GetAttributeViReal64(cached, "", ZEMRO_ATTR_FREQUENCY_START, &v), VI_SUCCESS);
    EXPECT_EQ(v, 1.25e9);
    // Closed by hand because TearDown closes just the fixture's session.
    ZEMRO_close(cached);
}

// The caller's buffer of 1024 would hold the 700 characters, so the cut at 511 comes from the
// driver's own limit. The call still succeeds, and the remaining 189 characters must not turn up
// as the answer to the next query.
TEST_F(FaultMatrix, ATextReplyLongerThanItsBufferIsCutAndItsTailDropped)
{
    const std::string longText = std::string(700, 'M') + "\n";
    peer.reply(kActiveMarker, longText);
    ViChar text[1024] = "";
    EXPECT_EQ(ZEMRO_GetAttributeViString(vi, "", ZEMRO_ATTR_ACTIVE_MARKER, sizeof text, text), VI_SUCCESS);
    EXPECT_EQ(std::string(text), std::string(511, 'M'));
    expectInStep();
}

TEST_F(FaultMatrix, MaxTimeBoundsTheWholeReadYTrace)
{
    ViReal64 values[4];
    ViInt32 points = -1;
    // Far above the MaxTime of 400 ms used below: a read that ended only on the I/O time-out would
    // break the 2 s limit.
    ASSERT_EQ(viSetAttribute(Ivi_IOSession(vi), VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    // Silent: the sweep never ends.
    auto began = Clock::now();
    EXPECT_EQ(ZEMRO_ReadYTrace(vi, "TRACE1", 400, 4, &points, values), kMaxTimeExceeded);
    EXPECT_LT(Clock::now() - began, 2s);
    EXPECT_NE(errorText().find("Max Time Exceeded"), std::string::npos);
    // A block that trickles: MaxTime covers the data too, not only the wait for it.
    peer.reply(kTrace, ScriptedReply{block({1, 2, 3, 4}), 40ms, 1});
    began = Clock::now();
    EXPECT_EQ(ZEMRO_ReadYTrace(vi, "TRACE1", 400, 4, &points, values), kMaxTimeExceeded);
    EXPECT_LT(Clock::now() - began, 2s);
    // The block has 37 bytes, which take about 1480 ms at 40 ms each, so most of it is still to
    // come when the call gives up. It is let out before a new reply is scripted.
    peer.waitIdle(10s);
    // Without MaxTime the same trace comes whole.
    peer.reply(kTrace, block({1, 2, 3, 4}));
    // A MaxTime of 0 sets no limit.
    EXPECT_EQ(ZEMRO_ReadYTrace(vi, "TRACE1", 0, 4, &points, values), VI_SUCCESS) << errorText();
    EXPECT_EQ(points, 4);
    EXPECT_EQ(values[3], 4);
    expectInStep();
}

TEST_F(FaultMatrix, CloseEndsAReadYTraceThatWaitsForEver)
{
    // MaxTime 0 waits through any number of time-outs for a sweep to end;
    // a close from another thread must not wait with it.
    ViStatus readStatus = 0;
    // The reader thread writes these and this thread looks at the status after join, so no lock is
    // needed.
    ViReal64 values[4];
    ViInt32 points = -1;
    std::thread reader([&] { readStatus = ZEMRO_ReadYTrace(vi, "TRACE1", 0, 4, &points, values); });
    // Polls for up to 2 s, 200 times 10 ms, until the trace query has arrived. Closing earlier
    // could end the session before the read had started.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 200 && peer.received().find(kTrace) == std::string::npos; ++i) std::this_thread::sleep_for(10ms);
        return peer.received().find(kTrace) != std::string::npos;
    }());
    std::this_thread::sleep_for(2 * std::chrono::milliseconds(kTimeoutMs));  // it is waiting across time-outs now
    const auto began = Clock::now();
    // Called while the reader is still inside ZEMRO_ReadYTrace on the same session. The time limit
    // below covers both the close and the return of the reader.
    EXPECT_EQ(ZEMRO_close(vi), VI_SUCCESS);
    reader.join();
    EXPECT_LT(Clock::now() - began, 2s);
    EXPECT_EQ(readStatus, VI_ERROR_ABORT);
    // Keeps TearDown from closing the session a second time.
    vi = VI_NULL;
}

}  // namespace
}  // namespace zemro::test
