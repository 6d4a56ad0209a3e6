// SPDX-License-Identifier: MIT
// The analyzer's settings as a controller sees them: the exact commands and
// queries the driver sends, the replies its reads expect, and the couplings
// between automatic and manual values.
#include <cmath>
#include <string>

#include "sim_fixture.h"

namespace zemro::sim::testing {
namespace {

// Sends command text to the emulated analyzer through a client connection and compares the replies
// character by character, line feed included. Most tests walk a table whose rows share one
// instrument state, so a row may read what an earlier one left behind and the order matters.
// Refusals show only in the error queue, which the tests read through nextError(), after a whole
// table or after each faulty command. A few checks look past the connection at the value the
// emulator has stored.
struct Exchange {
    const char *command;  // sent first, "" for none
    const char *query;
    const char *reply;  // without the line feed
};

// In the driver's own spelling, in the order a session might send them.
const Exchange kClassSettings[] = {
    {"", ":UNIT:POW?", "DBM"},
    {":UNIT:POW DBMV", ":UNIT:POW?", "DBMV"},
    {":UNIT:POW DBUV", ":UNIT:POW?", "DBUV"},
    {":UNIT:POW V", ":UNIT:POW?", "V"},
    {":UNIT:POW W", ":UNIT:POW?", "W"},
    {":UNIT:POW DBMA", ":UNIT:POW?", "DBMA"},
    {":UNIT:POW A", ":UNIT:POW?", "A"},
    {":UNIT:POW DBUA", ":UNIT:POW?", "DBUA"},
    {"", "POWer:ATTenuation:AUTO?", "1"},
    {":SENSe:POWer:RF:ATTenuation 20.000000", ":SENSe:POWer:RF:ATTenuation?", "20"},
    {"", "POWer:ATTenuation:AUTO?", "0"},
    {":SENSe:POWer:RF:ATTenuation 70.000000", ":SENSe:POWer:RF:ATTenuation?", "70"},
    {":SENSe:POWer:RF:ATTenuation 1.000000", ":SENSe:POWer:RF:ATTenuation?", "1"},
    {":SENS:POW:ATT:AUTO 1", "POWer:ATTenuation:AUTO?", "1"},
    {"", ":SENSe:POWer:RF:ATTenuation?", "10"},  // back to the automatic value
    {":SENS:DET:FUNC NORMal", ":SENS:DET:FUNC?", "NORM"},
    {":SENS:DET:FUNC AVER", ":SENS:DET:FUNC?", "AVER"},
    {":SENS:DET:FUNC POS", ":SENS:DET:FUNC?", "POS"},
    {":SENS:DET:FUNC SAMPle", ":SENS:DET:FUNC?", "SAMP"},
    {":SENS:DET:FUNC NEG", ":SENS:DET:FUNC?", "NEG"},
    {":SENS:DET:FUNC SCAL", ":SENS:DET:FUNC?", "SCAL"},
    {":SENS:DET:FUNC RMS", ":SENS:DET:FUNC?", "RMS"},
    {"", ":SENS:DET:TRAC:AUTO?", "0"},  // a chosen detector is not automatic
    {"SENS:DET:TRAC1:AUTO 1", ":SENS:DET:TRAC:AUTO?", "1"},
    {"", ":SENS:DET:FUNC?", "POS"},
    {":SENS:FREQ:STAR 1000000.000000", ":SENSe:FREQuency:STARt?", "1000000"},
    {":SENS:FREQ:STOP 2000000.000000", ":SENSe:FREQuency:STOP?", "2000000"},
    {":SENS:FREQ:OFFS 5.000000", ":SENS:FREQ:OFFS?", "5"},
    {"", "SENS:SWE:POIN?", "1001"},
    {":SENS:SWE:POIN 2001", "SENS:SWE:POIN?", "2001"},
    {":DISP:WIND:TRAC:Y:SCAL:RLEV -10.000000", ":DISP:WIND:TRAC:Y:SCAL:RLEV?", "-10"},
    {":DISP:WIND:TRAC:Y:SCAL:RLEV:OFFS 2.500000", ":DISP:WIND:TRAC:Y:SCAL:RLEV:OFFS?", "2.5"},
    {":SENS:BAND:RES 10000.000000", ":SENS:BAND:RES?", "10000"},
    {"", ":SENS:BAND:RES:AUTO?", "0"},
    {":SENS:BAND:RES:AUTO 1", ":SENS:BAND:RES:AUTO?", "1"},
    {":INIT:CONT 0", ":INIT:CONT?", "0"},
    {":INIT:CONT 1", ":INIT:CONT?", "1"},
    {":SENS:SWE:TIME 0.500000", ":SENS:SWE:TIME?", "0.5"},
    {"", ":SENS:SWE:TIME:AUTO?", "0"},
    {":SENS:SWE:TIME:AUTO 1", ":SENS:SWE:TIME:AUTO?", "1"},
    {"", ":TRAC1:TYPE?", "1"},
    {":TRAC:MODE AVERage", ":TRAC1:TYPE?", "2"},
    {":TRAC:MODE MAXHold", ":TRAC1:TYPE?", "3"},
    {":TRAC:MODE MINHold", ":TRAC1:TYPE?", "4"},
    {":TRAC:MODE WRITe", ":TRAC1:TYPE?", "1"},
    {":TRAC:MODE MAXHold", ":TRAC3:TYPE?", "1"},  // the mode command sets trace 1
    {":TRAC3:MODE MINHold", ":TRAC3:TYPE?", "4"},
    {":TRAC6:MODE VIEW", ":TRAC6:TYPE?", "5"},
    {":DISP:WIND:TRAC:Y:SCAL:SPAC LINear", ":DISP:WIND:TRAC:Y:SCAL:SPAC?", "LIN"},
    {":DISP:WIND:TRAC:Y:SCAL:SPAC LOGarithmic", ":DISP:WIND:TRAC:Y:SCAL:SPAC?", "LOG"},
    {":SENS:BAND:VID 1000.000000", ":SENS:BAND:VID?", "1000"},
    {"", ":SENS:BAND:VID:AUTO?", "0"},
    {":SENS:BAND:VID:AUTO 1", ":SENS:BAND:VID:AUTO?", "1"},
    {"", ":DISP:WIND:TRAC:Y:PDIVision?", "10"},
    // markers
    {"", ":CALC:MARK:ACT?", "1"},
    {"", ":CALCulate:MARKer3:MODE?", "OFF"},
    {":CALC:MARK3:MODE POS", ":CALC:MARK3:MODE?", "POS"},
    {"", ":CALC:MARK:ACT?", "3"},
    {":CALC:MARK3:MODE DELT", ":CALCulate:MARKer3:MODE?", "DELT"},
    {":CALC:MARK3:MODE FIX", ":CALC:MARK3:MODE?", "FIX"},
    {":CALC:MARK3:MODE OFF", ":CALC:MARK3:MODE?", "OFF"},
    {":CALC:MARK12:MODE POSition", ":CALCulate:MARKer12:MODE?", "POS"},
    {":CALC:MARK:FCO:STAT 1", ":CALC:MARK:FCO:STAT?", "1"},
    {":CALCulate:MARKer4:FCOunt:GATetime 0.010000", ":CALCulate:MARKer:FCOunt:GATetime?", "0.01"},
    {":CALC:MARK2:X 1500000.000000", ":CALC:MARK2:X?", "1500000"},
    {":CALC:MARK:PEAK:THR -60.000000", ":CALC:MARK:PEAK:THR?", "-60"},
    {":CALC:MARK:PEAK:EXC 10.000000", ":CALC:MARK:PEAK:EXC?", "10"},
    {"", ":CALC:MARK5:TRAC?", "1"},
    {":CALC:MARK5:TRAC 3", ":CALC:MARK5:TRAC?", "3"},
    {":CALC:MARK:TRCK:STAT 1", ":CALC:MARK:TRCK:STAT?", "1"},
    {":CALC:MARK:TRCK:STAT 0", ":CALC:MARK:TRCK:STAT?", "0"},
    // triggers
    {"", ":TRIG:SOUR?", "IMM"},
    {"TRIG:EXT:LEV 0.500000", ":TRIG:EXT:LEV?", "0.5"},
    {":TRIG:EXT:SLOP NEGative", ":TRIG:EXT:SLOP?", "NEG"},
    {":TRIG:EXT:SLOP POSitive", ":TRIG:EXT:SLOP?", "POS"},
    {":TRIG:VID:LEV 30.000000", ":TRIG:VID:LEV?", "30"},
    {":TRIG:VID:SLOP NEGative", ":TRIG:VID:SLOP?", "NEG"},
};

TEST_F(EmulatorTest, ClassSettingsAnswerAsTheDriverReadsThem)
{
    // Rows cannot be reordered freely. Attenuation set to 20 is what turns the following AUTO
    // query to 0, and AUTO 1 later brings the automatic 10 back after a manual 1.
    for (const Exchange &c : kClassSettings) {
        SCOPED_TRACE(std::string(c.command) + " / " + c.query);
        // A row without a command checks a default or a side effect, such as marker 3 becoming the
        // active one after its mode was set.
        if (*c.command != '\0') {
            ASSERT_TRUE(client.send(std::string(c.command) + "\n"));
        }
        // Values come back in their shortest form: 1000000.000000 is answered as 1000000 and
        // 0.500000 as 0.5. Keywords come back short, so NORMal reads NORM.
        EXPECT_EQ(client.query(std::string(c.query) + "\n"), std::string(c.reply) + "\n");
    }
    // Commands give no reply, so a refused one would go unnoticed in the loop if the old value
    // happened to match. An empty queue at the end shows that none was refused.
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

TEST_F(EmulatorTest, TriggerSourcesAnswerTheirShortKeyword)
{
    // Keywords are sent in long form and answered in short form. The last two rows add that
    // EXTernal without a number means the first external input, and that case does not matter.
    const std::pair<const char *, const char *> sources[] = {
        {"EXTernal1", "EXT1"},
        {"EXTernal2", "EXT2"},
        {"IMMediate", "IMM"},
        {"LINE", "LINE"},
        {"FRAMe", "FRAM"},
        {"RFBurst", "RFB"},
        {"VIDeo", "VID"},
        {"IF", "IF"},
        {"ALARm", "ALAR"},
        {"LAN", "LAN"},
        {"IQMag", "IQM"},
        {"IDEMod", "IDEM"},
        {"QDEMod", "QDEM"},
        {"IINPut", "IINP"},
        {"QINPut", "QINP"},
        {"AIQMag", "AIQM"},
        {"EXTernal", "EXT1"},
        {"ext2", "EXT2"},
    };
    for (const auto &[keyword, reply] : sources) {
        SCOPED_TRACE(keyword);
        ASSERT_TRUE(client.send(std::string(":TRIG:SOUR ") + keyword + "\n"));
        EXPECT_EQ(client.query(":TRIG:SOUR?\n"), std::string(reply) + "\n");
    }
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
    // A refused source must leave the earlier one in force. The last row of the table chose ext2,
    // so the query below still answers EXT2.
    ASSERT_TRUE(client.send(":TRIG:SOUR EXT9\n"));
    EXPECT_EQ(nextError(), "-224,\"Illegal parameter value\"\n");
    EXPECT_EQ(client.query(":TRIG:SOUR?\n"), "EXT2\n");
}

TEST_F(EmulatorTest, TheBiasLimitWithoutLineFeedWaitsForOne)
{
    // This command goes out without its line feed on purpose; nothing may happen until one
    // arrives.
    ASSERT_TRUE(client.send(":SENS:MIX:BIAS:LIM 1.500000"));
    EXPECT_EQ(client.readFor(std::chrono::milliseconds(80)), "");
    EXPECT_EQ(emulator.setting("SENS:MIX:BIAS:LIM"), "");
    // The line feed alone completes the message already sent.
    ASSERT_TRUE(client.send("\n"));
    // Asking for the error first also orders the steps: once its answer is here, the setting
    // before it has been dealt with and can be looked up.
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
    EXPECT_EQ(emulator.setting("SENS:MIX:BIAS:LIM"), "1.5");
}

TEST_F(EmulatorTest, FaultySuffixesAndValuesAreRefused)
{
    // Several cases sit just past a limit that other tests reach: trace 6, marker 12 and an
    // attenuation of 70 are accepted, while trace 7, marker 13 and 70.5 are not. Trace 0 shows
    // that suffixes start at 1. A bad suffix gives -114, a number outside the range -222 and an
    // unknown keyword -224.
    const std::pair<const char *, const char *> cases[] = {
        {":TRAC7:MODE WRIT", "-114,\"Header suffix out of range\""},
        {":TRAC0:TYPE?", "-114,\"Header suffix out of range\""},
        {":CALC:MARK13:X 1e9", "-114,\"Header suffix out of range\""},
        {":CALC:MARK13:MODE?", "-114,\"Header suffix out of range\""},
        {":CALC:MARK2:MODE ON", "-224,\"Illegal parameter value\""},
        {":SENSe:POWer:RF:ATTenuation 70.5", "-222,\"Data out of range\""},
        {":SENS:BAND:VID 0", "-222,\"Data out of range\""},
        {":SENS:DET:FUNC PEAK", "-224,\"Illegal parameter value\""},
        {":UNIT:POW DBW", "-224,\"Illegal parameter value\""},
    };
    for (const auto &[command, error] : cases) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(client.send(std::string(command) + "\n"));
        // Each round takes its own entry out of the queue, so the next one starts empty and an
        // error cannot be credited to the wrong command.
        EXPECT_EQ(nextError(), std::string(error) + "\n");
    }
    // Two of the cases are queries. A refused query must not answer, so nothing may be left to
    // read.
    EXPECT_EQ(client.readFor(std::chrono::milliseconds(30)), "");
}

// ---- couplings -------------------------------------------------------------------------------

double number(const std::string &reply) { return std::stod(reply); }

TEST_F(EmulatorTest, AutomaticBandwidthsAndSweepTimeFollowTheSpan)
{
    // Defaults: the full span gives the widest automatic bandwidth.
    EXPECT_EQ(client.query(":SENS:BAND:RES?;:SENS:BAND:VID?;:SENS:SWE:TIME?\n"), "3000000;3000000;0.01\n");
    // Each step builds on the state before it. Automatic resolution bandwidth is span/100 rounded
    // down to 1, 3 or 10 times a power of ten, and automatic video bandwidth equals it. Automatic
    // sweep time is 2.5 * span / (rbw * vbw), but at least 0.01. The first step gives 1e6 / 100 =
    // 1e4 for both bandwidths and 2.5e6 / 1e8 = 0.025 for the time.
    const struct {
        const char *command;
        // The expected times are written as the formula with the bandwidths in force, so a step
        // that changes one bandwidth shows how the time must follow.
        double rbw, vbw, sweepTime;
    } steps[] = {
        {":SENS:FREQ:CENT 1e9;SPAN 1e6", 1e4, 1e4, 2.5 * 1e6 / (1e4 * 1e4)},  // span/100 on 1-3-10
        {":SENS:FREQ:SPAN 5e6", 3e4, 3e4, 2.5 * 5e6 / (3e4 * 3e4)},           // 50 kHz rounds down to 30
        {":SENS:BAND:RES 1000", 1e3, 1e3, 2.5 * 5e6 / 1e6},                   // manual RBW, VBW follows
        {":SENS:FREQ:SPAN 1e8", 1e3, 1e3, 2.5 * 1e8 / 1e6},                   // manual stays
        {":SENS:BAND:VID 100", 1e3, 100, 2.5 * 1e8 / (1e3 * 100)},            // VBW slows the sweep
        {":SENS:BAND:RES:AUTO ON", 1e6, 100, 2.5 * 1e8 / (1e6 * 100)},        // AUTO ON recomputes
        {":SENS:SWE:TIME 0.5", 1e6, 100, 0.5},                                // manual time
        {":SENS:FREQ:SPAN 2e8", 1e6, 100, 0.5},
        {":SENS:SWE:TIME:AUTO 1;:SENS:BAND:VID:AUTO 1", 1e6, 1e6, 0.01},  // 2.5*2e8/1e12 under the minimum
        {":SENS:FREQ:SPAN 0", 1e6, 1e6, 0.01},                            // zero span keeps the bandwidth
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.command);
        ASSERT_TRUE(client.send(std::string(s.command) + "\n"));
        // Bandwidths are whole numbers and survive the trip through text, so they are compared as
        // equal.
        EXPECT_DOUBLE_EQ(number(client.query(":SENS:BAND:RES?\n")), s.rbw);
        EXPECT_DOUBLE_EQ(number(client.query(":SENS:BAND:VID?\n")), s.vbw);
        // Sweep times can be endless fractions, such as 1.25e7 / 9e8 in the second step, and come
        // back as decimal text. The tolerance is therefore relative, one part in 1e9.
        EXPECT_NEAR(number(client.query(":SENS:SWE:TIME?\n")), s.sweepTime, s.sweepTime * 1e-9);
    }
    // All three are automatic again: the resolution bandwidth since its AUTO ON, the other two
    // since the step that ended both manual values. Zero span must not have changed that.
    EXPECT_EQ(client.query(":SENS:BAND:RES:AUTO?;:SENS:BAND:VID:AUTO?;:SENS:SWE:TIME:AUTO?\n"), "1;1;1\n");
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

TEST_F(EmulatorTest, AutomaticAttenuationAndDetectorFollowTheirInputs)
{
    // Automatic attenuation is the reference level plus 10, rounded up to a multiple of 5 and
    // never below 0: level 12 gives 22 and so 25, level -50 gives -40 and so 0. The automatic
    // detector follows the trace mode: NEG for minimum hold, RMS for average, POS for maximum
    // hold. A value set by hand stops the coupling until AUTO is switched on, which then picks up
    // the current input: the last row gives NEG because the trace is still in minimum hold.
    const Exchange steps[] = {
        {":DISP:WIND:TRAC:Y:SCAL:RLEV 20", ":SENS:POW:ATT?", "30"},  // 10 dB above the reference level
        {":DISP:WIND:TRAC:Y:SCAL:RLEV 12", ":SENS:POW:ATT?", "25"},  // in 5 dB steps
        {":DISP:WIND:TRAC:Y:SCAL:RLEV -50", ":SENS:POW:ATT?", "0"},
        {":SENS:POW:ATT 35", "POWer:ATTenuation:AUTO?", "0"},
        {":DISP:WIND:TRAC:Y:SCAL:RLEV 0", ":SENS:POW:ATT?", "35"},  // a manual value stays
        {":SENS:POW:ATT:AUTO ON", ":SENS:POW:ATT?", "10"},
        {":TRAC:MODE MINH", ":SENS:DET:FUNC?", "NEG"},
        {":TRAC:MODE AVER", ":SENS:DET:FUNC?", "RMS"},
        {":TRAC:MODE MAXH", ":SENS:DET:FUNC?", "POS"},
        {":SENS:DET:FUNC SAMP", ":SENS:DET:TRAC:AUTO?", "0"},
        {":TRAC:MODE MINH", ":SENS:DET:FUNC?", "SAMP"},
        {"SENS:DET:TRAC1:AUTO 1", ":SENS:DET:FUNC?", "NEG"},
    };
    for (const Exchange &c : steps) {
        SCOPED_TRACE(c.command);
        // Every row of this table has a command, so it is sent without the test for an empty one
        // that the other tables need.
        ASSERT_TRUE(client.send(std::string(c.command) + "\n"));
        EXPECT_EQ(client.query(std::string(c.query) + "\n"), std::string(c.reply) + "\n");
    }
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

TEST_F(EmulatorTest, MarkersStayOnTheAxisAndSwitchOnWhenPlaced)
{
    // The axis runs from 1 to 2 GHz, so the marker positions 5e9 and 1 below fall outside it on
    // either side.
    ASSERT_TRUE(client.send(":SENS:FREQ:STAR 1e9;STOP 2e9\n"));
    // A position off the axis is moved to the nearer end and is no error. Placing marker 2 while
    // it is off also switches it to POS and makes it the active one. STAT ON gives POS only to a
    // marker that was off. The last row switches marker 5 on by placing it and off again within
    // one message, so AOFF must see the effect of the command just before it.
    const Exchange steps[] = {
        {":CALC:MARK2:X 5e9", ":CALC:MARK2:X?", "2000000000"},
        {":CALC:MARK2:X 1", ":CALC:MARK2:X?", "1000000000"},
        {"", ":CALCulate:MARKer2:MODE?", "POS"},
        {"", ":CALC:MARK2:STAT?", "1"},
        {"", ":CALC:MARK:ACT?", "2"},
        {":CALC:MARK2:MODE OFF", ":CALC:MARK2:STAT?", "0"},
        {":CALC:MARK4:STAT ON", ":CALC:MARK4:MODE?", "POS"},
        {":CALC:MARK4:MODE DELT;:CALC:MARK4:STAT ON", ":CALC:MARK4:MODE?", "DELT"},  // on already: the mode stays
        {":CALC:MARK4:STAT OFF", ":CALC:MARK4:MODE?", "OFF"},
        {":CALC:MARK:AOFF", ":CALC:MARK12:MODE?;:CALC:MARK:MODE?", "OFF;OFF"},
        {":CALC:MARK5:X 1.5e9;:CALC:MARK:AOFF", ":CALC:MARK5:MODE?", "OFF"},
    };
    for (const Exchange &c : steps) {
        SCOPED_TRACE(c.command);
        if (*c.command != '\0') {
            ASSERT_TRUE(client.send(std::string(c.command) + "\n"));
        }
        EXPECT_EQ(client.query(std::string(c.query) + "\n"), std::string(c.reply) + "\n");
    }
    // Moving a marker back onto the axis must not leave an entry in the queue either.
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

TEST_F(EmulatorTest, ResetEndsEveryCoupledValue)
{
    // Everything read back below is first moved off its default: the span pulls the resolution
    // bandwidth and sweep time, level 20 lifts the attenuation to 30, and minimum hold turns the
    // detector to NEG. A reset that missed a coupled value would show.
    ASSERT_TRUE(client.send(":SENS:FREQ:SPAN 1e6;:SENS:BAND:VID 10;:DISP:WIND:TRAC:Y:SCAL:RLEV 20;:TRAC:MODE MINH\n"));
    ASSERT_TRUE(client.send("*RST\n"));
    // These are the full-span defaults: the widest automatic bandwidths, the minimum sweep time,
    // 10 for reference level 0, and the detector of a plain trace.
    EXPECT_EQ(client.query(":SENS:BAND:RES?;:SENS:BAND:VID?;:SENS:SWE:TIME?;:SENS:POW:ATT?;:SENS:DET:FUNC?\n"),
              "3000000;3000000;0.01;10;POS\n");
    EXPECT_EQ(emulator.setting("SENS:BAND:RES"), "");
}

}  // namespace
}  // namespace zemro::sim::testing
