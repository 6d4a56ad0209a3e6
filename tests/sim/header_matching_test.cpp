// SPDX-License-Identifier: MIT
#include <string>

#include "sim_fixture.h"

namespace zemro::sim::testing {
namespace {

struct SpellingCase {
    const char *command;  // as a controller may write it
    const char *key;      // the normalised header it is stored under
    const char *stored;   // the value in reply form
};

// Every spelling a real instrument accepts lands on one setting.
const SpellingCase kSpellings[] = {
    {":SENSe:FREQuency:STARt 1e6", "SENS:FREQ:STAR", "1000000"},
    {"SENS:FREQ:STAR 2e6", "SENS:FREQ:STAR", "2000000"},
    {"freq:star 3e6", "SENS:FREQ:STAR", "3000000"},
    {":Sense:Frequency:Start 4E6", "SENS:FREQ:STAR", "4000000"},
    {":FREQUENCY:START 5e6", "SENS:FREQ:STAR", "5000000"},
    {":CALC:DELT3:X 1e9", "CALC:DELT3:X", "1000000000"},
    {":CALCulate1:DELTamarker3:X 2e9", "CALC:DELT3:X", "2000000000"},
    {":calc2:delt12:x 3e9", "CALC2:DELT12:X", "3000000000"},
    {":DISP:WIND:TRAC:Y:SCAL:RLEV -10", "DISP:WIND:TRAC:Y:SCAL:RLEV", "-10"},
    {":DISP:TRAC:Y:RLEV -20", "DISP:WIND:TRAC:Y:SCAL:RLEV", "-20"},
    {":DISPlay:WINDow2:TRACe3:Y:SCALe:RLEVel -30", "DISP:WIND2:TRAC3:Y:SCAL:RLEV", "-30"},
    {":SENS:BAND:RES 1e6", "SENS:BAND:RES", "1000000"},
    {"BWID 2e6", "SENS:BAND:RES", "2000000"},
    {":TRAC2:MODE maxhold", "TRAC2:MODE", "MAXH"},
    {":TRACE:MODE AVER", "TRAC:MODE", "AVER"},
    {":TRIG:SOUR EXTernal1", "TRIG:SEQ:SOUR", "EXT1"},
    {":TRIG:EXT1:LEV 0.5", "TRIG:SEQ:EXT:LEV", "0.5"},
    {":TRIG:SEQ:EXT2:SLOP NEG", "TRIG:SEQ:EXT2:SLOP", "NEG"},
    {":INIT:CONT OFF", "INIT:CONT", "0"},
    {":SENS:DET:FUNC NEGative", "SENS:DET:FUNC", "NEG"},
    {"DET RMS", "SENS:DET:FUNC", "RMS"},
    {"SENS:DET:TRAC1:AUTO 0", "SENS:DET:TRAC:AUTO", "0"},
    {":CALC:MARK2:MODE POSition", "CALC:MARK2:MODE", "POS"},
    // Headers no row names yet, under roots the analyzer has.
    {":SENS:MIX:BIAS:LIM 1.5", "SENS:MIX:BIAS:LIM", "1.5"},
    {":MIXer:BIAS:LIMit 2.5", "SENS:MIX:BIAS:LIM", "2.5"},
    {":CALC:LLIN4:MARG 3", "CALC:LLIN4:MARG", "3"},
    {"FORM:TRAC REAL,64", "FORM:DATA", "REAL,64"},  // one trace format, whichever header sets it
    {":DISP:WIND2:SEL", "", ""},                    // an event: accepted, nothing stored
};

TEST_F(EmulatorTest, EverySpellingOfAHeaderReachesTheSameSetting)
{
    for (const SpellingCase &c : kSpellings) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(client.send(std::string(c.command) + "\n"));
        EXPECT_EQ(nextError(), "0,\"No error\"\n");  // also orders the set before the look-up
        if (*c.key != '\0') {
            EXPECT_EQ(emulator.setting(c.key), c.stored);
        }
    }
}

struct QueryCase {
    const char *setup;  // sent first ("" for none)
    const char *query;
    const char *reply;
};

const QueryCase kQueries[] = {
    {":SENS:FREQ:STAR 1.5GHz", "SENSe:FREQuency:STARt?", "1500000000"},
    {"", ":calc:mark7:x?", "0"},  // the default of a marker never set
    {":CALC:MARK7:X 2e9", "CALCULATE1:MARKER7:X?", "2000000000"},
    {"", "SYSTem:ERRor:NEXT?", "0,\"No error\""},
    {"", "*idn?", "ZOLVEK,ZK9020,100042,2.01.05"},
    {"", ":TRAC4:MODE?", "WRIT"},
    {"", "POWer:ATTenuation:AUTO?", "1"},
    {":SENS:POW:ATT 20", ":SENSe:POWer:RF:ATTenuation?", "20"},
    {"", ":SENS:POW:ATT:AUTO?", "0"},  // a manual attenuation ends the automatic one
    {":SENS:BAND:RES 1000", ":SENS:BAND:RES:AUTO?", "0"},
    {"", "UNIT:POW?", "DBM"},
    {"", ":DISP:WIND:TRAC:Y:SCAL:SPAC?", "LOG"},
    {":DISP:WIND:TRAC:Y:SCAL:SPAC LINear", ":DISP:TRAC:Y:SPAC?", "LIN"},
    {"", ":SENS:SWE:POIN? MAX", "1000001"},
    {":MMEM:NAME \"say \"\"hi\"\"\"", ":MMEMory:NAME?", "\"say \"\"hi\"\"\""},
};

TEST_F(EmulatorTest, QueriesAnswerInReplyForm)
{
    for (const QueryCase &c : kQueries) {
        SCOPED_TRACE(c.query);
        if (*c.setup != '\0') {
            ASSERT_TRUE(client.send(std::string(c.setup) + "\n"));
        }
        EXPECT_EQ(client.query(std::string(c.query) + "\n"), std::string(c.reply) + "\n");
    }
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

TEST_F(EmulatorTest, UnitsShareOneMessageAndRelativeHeadersFollowThePath)
{
    // After ';' a header without a colon continues from the previous node.
    EXPECT_EQ(client.query(":SENS:FREQ:STAR 1e9;STOP 2e9;:FREQ:STAR?;STOP?;CENT?;SPAN?\n"),
              "1000000000;2000000000;1500000000;1000000000\n");
    // Common commands do not move the path.
    EXPECT_EQ(client.query(":CALC:MARK2:X 1.5e9;*OPC?;X?\n"), "1;1500000000\n");
    // A trailing semicolon and CR LF are accepted.
    EXPECT_EQ(client.query("*IDN?;\r\n"), "ZOLVEK,ZK9020,100042,2.01.05\n");
    // Queries answer in order even around commands.
    EXPECT_EQ(client.query("*OPC?;:FREQ:CENT 5e9;CENT?;:SYST:ERR?\n"), "1;5000000000;0,\"No error\"\n");
}

TEST_F(EmulatorTest, StartStopAndCenterSpanDescribeOneSpan)
{
    ASSERT_TRUE(client.send(":FREQ:CENT 1e9;SPAN 10e6\n"));
    EXPECT_EQ(client.query(":FREQ:STAR?;STOP?\n"), "995000000;1005000000\n");
    ASSERT_TRUE(client.send(":FREQ:STAR 2e9\n"));  // above the stop: the stop follows
    EXPECT_EQ(client.query(":FREQ:STOP?;SPAN?\n"), "2000000000;0\n");
    ASSERT_TRUE(client.send(":FREQ:CENT 1e6;SPAN 1e9\n"));  // the span shrinks to stay above 0 Hz
    EXPECT_EQ(client.query(":FREQ:STAR?;SPAN?\n"), "0;2000000\n");
}

TEST_F(EmulatorTest, ResetRestoresDefaults)
{
    ASSERT_TRUE(client.send(":FREQ:STAR 1e9;:CALC:MARK3:X 5;:SENS:MIX:BIAS:LIM 2;:TRAC2:MODE VIEW\n"));
    ASSERT_TRUE(client.send("*RST\n"));
    EXPECT_EQ(client.query(":FREQ:STAR?;:CALC:MARK3:X?;:TRAC2:MODE?;:SENS:SWE:POIN?\n"), "0;0;WRIT;1001\n");
    EXPECT_EQ(emulator.setting("SENS:FREQ:STAR"), "");
    EXPECT_EQ(emulator.value(":SENSe:FREQuency:STOP"), "26500000000");
    ASSERT_TRUE(client.send(":SENS:MIX:BIAS:LIM?\n"));  // a generic setting is gone with the reset
    EXPECT_EQ(nextError(), "-113,\"Undefined header\"\n");
}

TEST(HeaderNormalisation, TestsAndInstrumentSpellHeadersAlike)
{
    const std::pair<const char *, const char *> cases[] = {
        {"*IDN?", "*IDN?"},
        {"*idn?", "*IDN?"},
        {"SYST:ERR?", "SYST:ERR:NEXT?"},
        {"SYSTem:ERRor?", "SYST:ERR:NEXT?"},
        {":SYSTEM:ERROR:NEXT?", "SYST:ERR:NEXT?"},
        {":SENS:FREQ:STAR?", "SENS:FREQ:STAR?"},
        {"FREQ:STAR", "SENS:FREQ:STAR"},
        {"CALC1:MARK3:X?", "CALC:MARK3:X?"},
        {":TRACe?", "TRAC:DATA?"},
        {":TRIG:EXT1:LEV", "TRIG:SEQ:EXT:LEV"},
        {"OPER:CH:ALL:OFF", "OPER:CH:ALL:OFF"},
    };
    for (const auto &[header, normalised] : cases) EXPECT_EQ(Emulator::normaliseHeader(header), normalised) << header;
}

}  // namespace
}  // namespace zemro::sim::testing
