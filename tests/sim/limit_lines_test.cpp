// SPDX-License-Identifier: MIT
// The emulated analyzer's limit lines: the settings of each line, its points
// as value lists, the limit test of the latest sweep and the mass memory's
// limit-line files.
#include <string>

#include "sim_fixture.h"

namespace zemro::sim::testing {
namespace {

class LimitLines : public EmulatorTest {
protected:
    void SetUp() override
    {
        EmulatorTest::SetUp();
        emulator.setTones({{1.0e9, -20.0}});
        ASSERT_TRUE(client.send(":FREQ:STAR 0.9e9;:FREQ:STOP 1.1e9;:SWE:POIN 401;:INIT:CONT 0\n"));
    }
    // A line over the sweep's range, switched on with the test.
    void defineLine(int line, const std::string &type, const std::string &levels,
                    const std::string &frequencies = "0.9e9,1.1e9")
    {
        const std::string n = std::to_string(line);
        ASSERT_TRUE(client.send(":CALC:LLIN" + n + ":CONT " + frequencies + "\n"));
        ASSERT_TRUE(client.send(":CALC:LLIN" + n + ":" + type + " " + levels + "\n"));
        ASSERT_TRUE(client.send(":CALCulate:LLINe" + n + ":DISPlay 1;:CALC:LLIN:TEST 1\n"));
    }
    // A reply without its line feed.
    std::string ask(const std::string &query)
    {
        std::string reply = client.query(query);
        if (!reply.empty() && reply.back() == '\n') reply.pop_back();
        return reply;
    }
    std::string failAfterSweep(int line)
    {
        return ask(":INIT:IMM;*WAI;:CALC:LLIN" + std::to_string(line) + ":FAIL?\n");
    }
};

// A tone at -20 dBm against lines of either type, with the levels in the
// table; the worst case of each is right at the tone.
TEST_F(LimitLines, TestVerdictFollowsTheLineTypeAndLevel)
{
    struct Case {
        const char *type;
        const char *levels;
        const char *verdict;
    } cases[] = {
        {"UPP", "-30,-30", "1"},    // the tone rises above
        {"UPP", "-10,-10", "0"},    // everything stays below
        {"UPP", "-10,-40", "1"},    // sloping: -25 at the tone
        {"LOW", "-150,-150", "0"},  // noise and tone stay above
        {"LOW", "-50,-50", "1"},    // the noise floor is below
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.levels);
        defineLine(2, c.type, c.levels);
        EXPECT_EQ(ask(":CALC:LLIN2:TYPE?\n"), c.type);
        EXPECT_EQ(failAfterSweep(2), c.verdict);
    }
    EXPECT_EQ(ask(":SYST:ERR?\n"), "0,\"No error\"");
}

TEST_F(LimitLines, OnlyAShownLineWithTheTestOnFails)
{
    defineLine(1, "UPP", "-30,-30");
    EXPECT_EQ(failAfterSweep(1), "1");
    ASSERT_TRUE(client.send(":CALC:LLIN:TEST 0\n"));
    EXPECT_EQ(failAfterSweep(1), "0");
    ASSERT_TRUE(client.send(":CALC:LLIN:TEST 1;:CALC:LLIN1:DISP 0\n"));
    EXPECT_EQ(failAfterSweep(1), "0");
    // A line that misses the tone's frequency tests nothing there.
    defineLine(3, "UPP", "-30,-30", "0.9e9,0.95e9");
    EXPECT_EQ(failAfterSweep(3), "0");
}

TEST_F(LimitLines, RelativeLinesFollowCentreAndReferenceLevel)
{
    // -100..+100 MHz around the centre, 10 dB below a reference level of -15.
    ASSERT_TRUE(client.send(":DISP:WIND:TRAC:Y:SCAL:RLEV -15\n"));
    defineLine(4, "UPP", "-10,-10", "-100e6,100e6");
    ASSERT_TRUE(client.send(":CALC:LLIN4:FREQ:CMOD:REL 1\n"));
    EXPECT_EQ(failAfterSweep(4), "0");  // over the span now, but -10 dBm stays above the tone
    ASSERT_TRUE(client.send(":CALC:LLIN4:AMPL:CMOD:REL 1\n"));
    EXPECT_EQ(failAfterSweep(4), "1");  // now -25 dBm over the whole span
}

TEST_F(LimitLines, SettingsAreKeptPerLine)
{
    ASSERT_TRUE(client.send(":CALC:LLIN2:TRAC 3;:CALC:LLIN2:CONT:INT:TYPE LOG;:CALC:LLIN2:MARG 2.5\n"));
    EXPECT_EQ(ask(":CALC:LLIN2:TRAC?\n"), "3");
    EXPECT_EQ(ask(":CALC:LLIN3:TRAC?\n"), "1");
    EXPECT_EQ(ask(":CALC:LLIN2:CONT:INT:TYPE?\n"), "LOG");
    EXPECT_EQ(ask(":CALC:LLIN2:MARG?\n"), "2.5");
    ASSERT_TRUE(client.send(":CALC:LLIN2:CONT 1e9,2e9\n"));
    EXPECT_EQ(ask(":CALC:LLIN2:CONT?\n"), "1000000000,2000000000");
}

TEST_F(LimitLines, RefusedLinesAndListsRaiseErrors)
{
    struct Case {
        const char *command;
        const char *error;
    } cases[] = {
        {":CALC:LLIN7:TRAC 1\n", "-114,\"Header suffix out of range\""},
        {":CALC:LLIN0:FAIL?\n", "-114,\"Header suffix out of range\""},
        {":CALC:LLIN1:CONT 2e9,1e9\n", "-224,\"Illegal parameter value\""},
        {":CALC:LLIN1:UPP ON\n", "-104,\"Data type error\""},
        {":MMEM:LOAD:LIM LLINE1,'never saved'\n", "-256,\"File name not found\""},
        {":MMEM:STOR:LIM LLINE9,'x'\n", "-224,\"Illegal parameter value\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(client.send(c.command));
        EXPECT_EQ(ask(":SYST:ERR?\n"), c.error);
    }
    std::string tooMany = ":CALC:LLIN1:CONT 1";
    for (int i = 2; i <= 201; ++i) tooMany += "," + std::to_string(i);
    ASSERT_TRUE(client.send(tooMany + "\n"));
    EXPECT_EQ(ask(":SYST:ERR?\n"), "-223,\"Too much data\"");
}

// A saved line comes back into another line, after a deletion and a *RST,
// by a file name holding a quote.
TEST_F(LimitLines, FilesOutliveDeletionAndReset)
{
    defineLine(1, "LOW", "-60,-70");
    ASSERT_TRUE(client.send(":CALC:LLIN1:TRAC 2;:MMEM:STOR:LIM LLINE1,\"lim\"\"1.lin\"\n"));
    ASSERT_TRUE(client.send(":CALC:LLIN:ALL:DEL;*RST\n"));
    EXPECT_EQ(ask(":CALC:LLIN1:LOW?\n"), "");
    ASSERT_TRUE(client.send(":MMEM:LOAD:LIM LLINE5,'lim\"1.lin'\n"));
    EXPECT_EQ(ask(":CALC:LLIN5:LOW?\n"), "-60,-70");
    EXPECT_EQ(ask(":CALC:LLIN5:TYPE?\n"), "LOW");
    EXPECT_EQ(ask(":CALC:LLIN5:TRAC?\n"), "2");
    EXPECT_EQ(ask(":CALC:LLIN5:DISP?\n"), "1");
    EXPECT_EQ(ask(":SYST:ERR?\n"), "0,\"No error\"");
}

}  // namespace
}  // namespace zemro::sim::testing
