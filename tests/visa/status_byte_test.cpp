// SPDX-License-Identifier: MIT
// viReadSTB against the emulated analyzer: over whichever transport the
// suite runs on, the status byte follows the instrument's state; on the raw
// socket, which has no serial poll, it is a "*STB?" exchange whose reply is
// taken strictly and kept in step with the replies around it.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "emulator_fixture.h"

using namespace std::chrono_literals;

namespace {

std::string queryIdn(ViSession vi, ViStatus &st)
{
    char text[256] = "";
    st = viQueryf(vi, "*IDN?\n", "%255[^\n]", text);
    return text;
}

class StatusByte : public zemro::test::EmulatorFixture {};

TEST_F(StatusByte, FollowsTheErrorQueueAndTheEventStatus)
{
    struct Step {
        const char *what;
        const char *commands;  // sent before the poll (nullptr: none)
        bool pushError;
        ViUInt16 expected;
    };
    // -222 is an execution error: event status bit 4, which *ESE 16 lets
    // through to the summary bit 5, which *SRE 32 turns into a request.
    const Step steps[] = {
        {"a fresh instrument", nullptr, false, 0x00},
        {"an error queued", nullptr, true, 0x04},
        {"the event summary enabled", "*ESE 16\n", false, 0x24},
        {"service requested on it", "*SRE 32\n", false, 0x64},
        {"status cleared", "*CLS\n", false, 0x00},
        {"an error the instrument finds itself", ":SENS:FREQ:STAR 1e99\n", false, 0x64},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.pushError) emulator->pushError(-222, "Data out of range");
        if (s.commands) {
            ASSERT_EQ(viPrintf(vi, s.commands), VI_SUCCESS);
        }
        ViUInt16 stb = 0xBEEF;
        ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
        EXPECT_EQ(stb, s.expected);
    }
    ViStatus st;
    EXPECT_EQ(queryIdn(vi, st).rfind("ZOLVEK,", 0), 0u);  // later replies are in step
    EXPECT_GE(st, VI_SUCCESS);
}

TEST_F(StatusByte, RefusesAMissingOutputOrSession)
{
    EXPECT_EQ(viReadSTB(vi, nullptr), VI_ERROR_USER_BUF);
    ViUInt16 stb = 7;
    EXPECT_EQ(viReadSTB(0x7ABC0001, &stb), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viReadSTB(rm, &stb), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(stb, 7);
}

// The raw socket's "*STB?" exchange, whatever the suite's transport.
class SocketStatusByte : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(emulator.start());
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm, emulator.socketResource().c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
        ASSERT_EQ(zemro::test::applyDriverIoSettings(vi), VI_SUCCESS);
    }
    void TearDown() override
    {
        if (rm != VI_NULL) viClose(rm);
    }

    zemro::sim::Emulator emulator;
    ViSession rm = VI_NULL, vi = VI_NULL;
};

TEST_F(SocketStatusByte, TakesOnlyAPlainNumberUpTo255)
{
    struct Case {
        const char *reply;
        ViStatus status;
        ViUInt16 stb;
    };
    const Case cases[] = {
        {"4\n", VI_SUCCESS, 4},
        {"+36\r\n", VI_SUCCESS, 36},
        {"255\n", VI_SUCCESS, 255},
        {"256\n", VI_ERROR_IO, 0},
        {"0004\n", VI_SUCCESS, 4},
        {"0000256\n", VI_ERROR_IO, 0},
        {"-1\n", VI_ERROR_IO, 0},
        {" 4\n", VI_ERROR_IO, 0},
        {"4 \n", VI_ERROR_IO, 0},
        {"4.0\n", VI_ERROR_IO, 0},
        {"\n", VI_ERROR_IO, 0},
        {"+\n", VI_ERROR_IO, 0},
        {"0x10\n", VI_ERROR_IO, 0},
        {"ZOLVEK,ZK9020,100042,2.01.05\n", VI_ERROR_IO, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("reply ") + c.reply);
        emulator.overrideReply("*STB?", c.reply, 1);
        ViUInt16 stb = 0xBEEF;
        EXPECT_EQ(viReadSTB(vi, &stb), c.status);
        EXPECT_EQ(stb, c.status == VI_SUCCESS ? c.stb : 0xBEEF);
        // However the reply read, it was read to its end: the next one is in step.
        ViStatus st;
        EXPECT_EQ(queryIdn(vi, st), "ZOLVEK,ZK9020,100042,2.01.05");
        EXPECT_GE(st, VI_SUCCESS);
    }
}

TEST_F(SocketStatusByte, UnreadInputIsNotTakenForTheStatusByte)
{
    // A reply read only in part: its rest answers the earlier query.
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, nullptr), VI_SUCCESS);
    ViByte head[3];
    ViUInt32 n = 0;
    ASSERT_EQ(viRead(vi, head, sizeof head, &n), VI_SUCCESS_MAX_CNT);
    emulator.pushError(-222, "Data out of range");
    ViUInt16 stb = 0;
    ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x04);

    // Formatted output still waiting goes out before the request.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_WHEN_FULL), VI_SUCCESS);
    ASSERT_EQ(viPrintf(vi, "*CLS\n"), VI_SUCCESS);
    ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x00);

    ViStatus st;
    EXPECT_EQ(queryIdn(vi, st), "ZOLVEK,ZK9020,100042,2.01.05");
    EXPECT_GE(st, VI_SUCCESS);
}

TEST_F(SocketStatusByte, AReplyCutShortCostsTheNextReplyNeverAWrongOne)
{
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    emulator.overrideReply("*STB?", "1", 1);  // and the line feed never comes
    ViUInt16 stb = 0xBEEF;
    EXPECT_EQ(viReadSTB(vi, &stb), VI_ERROR_TMO);
    EXPECT_EQ(stb, 0xBEEF);
    emulator.setSilent(true);
    EXPECT_EQ(viReadSTB(vi, &stb), VI_ERROR_TMO);
    emulator.setSilent(false);
    // The cut reply is dropped up to the next line feed, which ends
    // whatever comes first: never "1" followed by another reply's digits.
    ViStatus st = VI_SUCCESS;
    for (int i = 0; i < 4; ++i) {
        st = viReadSTB(vi, &stb);
        if (st == VI_SUCCESS) break;
        EXPECT_TRUE(st == VI_ERROR_TMO || st == VI_ERROR_IO) << std::hex << st;
    }
    ASSERT_EQ(st, VI_SUCCESS);
    EXPECT_EQ(stb, 0x00);
    std::string idn = queryIdn(vi, st);
    EXPECT_EQ(idn, "ZOLVEK,ZK9020,100042,2.01.05");
}

}  // namespace
