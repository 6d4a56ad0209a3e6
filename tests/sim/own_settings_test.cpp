// SPDX-License-Identifier: MIT
// The analyzer's settings beyond the class ones: sweep, span ratios,
// display, input, demodulation and the extra triggers.  Each is a setting
// of its own, set in the manual's long form and read back in the short
// form the driver sends, with its reset value before.
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "sim_fixture.h"

namespace zemro::sim::testing {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

struct Setting {
    const char *query;        // as the driver sends it
    const char *resetReply;   // what it answers before anything is set
    const char *longFormSet;  // the same setting in the manual's long form
    const char *reply;        // what the query answers after it
};

// The value before, the set, the value after, and no error for it.
class VendorSettings : public EmulatorTest {
protected:
    void expectSetting(const Setting &s)
    {
        SCOPED_TRACE(s.longFormSet);
        EXPECT_EQ(client.query(std::string(s.query) + "\n"), std::string(s.resetReply) + "\n");
        ASSERT_TRUE(client.send(std::string(s.longFormSet) + "\n"));
        EXPECT_EQ(client.query(std::string(s.query) + "\n"), std::string(s.reply) + "\n");
        EXPECT_EQ(nextError(), "0,\"No error\"\n");
    }
};

const Setting kSettings[] = {
    // sweep, span and bandwidth
    {":FREQ:CENT:STEP:AUTO?", "1", ":SENSe:FREQuency:CENTer:STEP:AUTO OFF", "0"},
    {":FREQ:CENT:STEP?", "1000000", ":SENSe:FREQuency:CENTer:STEP 2.5MHz", "2500000"},
    {":FREQ:SPAN:BAND:RAT:AUTO?", "1", ":SENSe:FREQuency:SPAN:BANDwidth:RESolution:RATio:AUTO 0", "0"},
    {":FREQ:SPAN:BAND:RAT?", "100", ":SENSe:FREQuency:SPAN:BWIDth:RATio 50", "50"},
    {":BAND:VID:RAT:AUTO?", "1", ":SENSe:BANDwidth:VIDeo:RATio:AUTO OFF", "0"},
    {":BAND:VID:RAT?", "1", ":SENSe:BWIDth:VIDeo:RATio 0.3", "0.3"},
    {":BAND:SHAP?", "GAUS", ":SENSe:BANDwidth:RESolution:SHAPe FLATtop", "FLAT"},
    {":SWE:TYPE?", "SWE", ":SENSe:SWEep:TYPE FFT", "FFT"},
    {":SWE:TYPE:AUTO?", "1", ":SENSe:SWEep:TYPE:AUTO OFF", "0"},
    {":SWE:TYPE:AUTO:RUL?", "SPE", ":SENSe:SWEep:TYPE:AUTO:RULe DRANge", "DRAN"},
    {":SWE:TYPE:AUTO:RUL:AUTO?", "1", ":SENSe:SWEep:TYPE:AUTO:RULe:AUTO 0", "0"},
    {":SWE:FFT:WIDT:AUTO?", "1", ":SENSe:SWEep:FFT:WIDTh:AUTO OFF", "0"},
    {":SWE:FFT:WIDT?", "1000000", ":SENSe:SWEep:FFT:WIDTh 250e3", "250000"},
    {":AVER:COUN?", "0", ":SENSe:AVERage:COUNt 64", "64"},
    {":AVER:TYPE:AUTO?", "1", ":SENSe:AVERage:TYPE:AUTO OFF", "0"},
    {":AVER:TYPE?", "LOG", ":SENSe:AVERage:TYPE SCALar", "SCAL"},
    {":FREQ:SYNT:AUTO?", "1", ":SENSe:FREQuency:SYNThesizer:AUTO OFF", "0"},
    {":FREQ:SYNT?", "1", ":SENSe:FREQuency:SYNThesizer 3", "3"},
    {":ADC:DITH:AUTO?", "1", ":SENSe:ADC:DITHer:AUTO OFF", "0"},
    {":ADC:DITH?", "OFF", ":SENSe:ADC:DITHer HIGH", "HIGH"},
    {":IF:GAIN:AUTO?", "0", ":SENSe:IF:GAIN:AUTO ON", "1"},
    {":IF:GAIN:AUTO:LEVEL?", "0", ":SENSe:IF:GAIN:AUTO:LEVel -10", "-10"},
    // n-dB bandwidth, display, markers
    {":CALC:BWID?", "0", ":CALCulate:BANDwidth:STATe ON", "1"},
    {":CALC:BWID:NDB?", "3", ":CALCulate:BWIDth:NDB 6", "6"},
    {":DISP:WIND:TRAC:GRAT:GRID?", "1", ":DISPlay:WINDow:TRACe:GRATicule:GRID:STATe OFF", "0"},
    {":DISP:WIND:TRAC:Y:DLIN:STAT?", "0", ":DISPlay:WINDow:TRACe:Y:DLINe:STATe ON", "1"},
    {":DISP:WIND:TRAC:Y:DLIN?", "0", ":DISPlay:WINDow:TRACe:Y:DLINe -35.5", "-35.5"},
    {":DISP:WIND:ANN?", "1", ":DISPlay:WINDow:ANNotation:STATe OFF", "0"},
    {":DISP:ANN:FREQ?", "1", ":DISPlay:ANNotation:FREQuency:STATe OFF", "0"},
    {":CALC:MARK:COUP?", "0", ":CALCulate:MARKer:COUPled:STATe ON", "1"},
    {":CALC:MARK3:REF?", "1", ":CALCulate:MARKer3:REFerence 2", "2"},
    // input, reference and outputs
    {":INP:COUP?", "AC", ":INPut:COUPling DC", "DC"},
    {":FEED?", "RF", ":SENSe:FEED AREFerence", "AREF"},
    {":FEED:AREF?", "OFF", ":SENSe:FEED:AREFerence REF4800", "REF4800"},
    {":ROSC:SOUR?", "INT", ":SENSe:ROSCillator:SOURce EXTernal", "EXT"},
    {"INP:FILT:YIG?", "1", ":INPut:FILTer:YIG:STATe OFF", "0"},
    {"OUTP:AUX?", "OFF", ":OUTPut:AUX SIF", "SIF"},
    {":OUTP:AUX:SIF?", "0", ":OUTPut:AUX:SIF 21.4e6", "21400000"},
    {":OUTP:AUX:AIF?", "0", ":OUTPut:AUX:AIF 404.4e6", "404400000"},
    // triggers and their delays
    {":TRIG:EXT1:LEV?", "1.4", ":TRIGger:SEQuence:EXTernal1:LEVel 0.25", "0.25"},
    {":TRIG:EXT2:LEV?", "1.4", ":TRIGger:SEQuence:EXTernal2:LEVel -2.5", "-2.5"},
    {":TRIG:EXT2:SLOP?", "POS", ":TRIGger:SEQuence:EXTernal2:SLOPe NEGative", "NEG"},
    {":TRIG:EXT1:SLOP?", "POS", ":TRIGger:SEQuence:EXTernal1:SLOPe NEGative", "NEG"},
    {":TRIG:RFB:LEV:ABS?", "-20", ":TRIGger:SEQuence:RFBurst:LEVel:ABSolute -35", "-35"},
    {":TRIG:RFB:SLOP?", "POS", ":TRIGger:SEQuence:RFBurst:SLOPe NEGative", "NEG"},
    {":TRIG:FRAM:PER?", "0.01", ":TRIGger:SEQuence:FRAMe:PERiod 4.615ms", "0.004615"},
    {":TRIG:FRAM:OFFS?", "0", ":TRIGger:SEQuence:FRAMe:OFFSet 100us", "0.0001"},
    {":TRIG:FRAM:SYNC:HOLD?", "0", ":TRIGger:SEQuence:FRAMe:SYNC:HOLDoff 0.002", "0.002"},
    {":TRIG:FRAM:SYNC?", "OFF", ":TRIGger:SEQuence:FRAMe:SYNC EXTernal2", "EXT2"},
    {":TRIG:VID:DEL:STAT?", "0", ":TRIGger:SEQuence:VIDeo:DELay:STATe ON", "1"},
    {":TRIG:VID:DEL?", "0", ":TRIGger:SEQuence:VIDeo:DELay 1e-3", "0.001"},
    {":TRIG:EXT1:DEL:STAT?", "0", ":TRIGger:SEQuence:EXTernal1:DELay:STATe ON", "1"},
    {":TRIG:EXT2:DEL:STAT?", "0", ":TRIGger:SEQuence:EXTernal2:DELay:STATe 1", "1"},
    {":TRIG:EXT1:DEL?", "0", ":TRIGger:SEQuence:EXTernal1:DELay 2ms", "0.002"},
    {":TRIG:EXT2:DEL?", "0", ":TRIGger:SEQuence:EXTernal2:DELay 3ms", "0.003"},
    {":TRIG:RFB:DEL:STAT?", "0", ":TRIGger:SEQuence:RFBurst:DELay:STATe ON", "1"},
    {":TRIG:RFB:DEL?", "0", ":TRIGger:SEQuence:RFBurst:DELay 5us", "5e-06"},
    // audio and digital demodulation
    {":DEM:TIME?", "0.1", ":SENSe:DEMod:TIME 2", "2"},
    {":DEM:STAT:MODE?", "CONT", ":SENSe:DEMod:STATe:MODE INTERmittent", "INTER"},
    {":DEM?", "OFF", ":SENSe:DEMod FM", "FM"},
    {":DDEM:SRAT?", "1000000", ":SENSe:DDEMod:SRATe 270.833kHz", "270833"},
    {":DDEM:SWE:POIN?", "800", ":SENSe:DDEMod:SWEep:POINts 1500", "1500"},
    {":DDEM:FILT:MEAS?", "RRC", ":SENSe:DDEMod:FILTer:MEASurement IS95EQ", "IS95EQ"},
    {":DDEM:FILT:REF?", "RRC", ":SENSe:DDEMod:FILTer:REFerence RCOSine", "RCOS"},
    {":DDEM:ALPH?", "0.22", ":SENSe:DDEMod:ALPHa 0.35", "0.35"},
    {":DDEM:PPSY?", "4", ":SENSe:DDEMod:PPSYmbol 8", "8"},
    {":DDEM:MOD?", "QPSK", ":SENSe:DDEMod:MODulation 3PI8PSK8", "3PI8PSK8"},
};

TEST_F(VendorSettings, KeepTheirValueInReplyForm)
{
    for (const Setting &s : kSettings) expectSetting(s);
}

// The driver's own spellings: short forms, no leading colon, two blanks
// before the value, a long-form node in a short-form header, and values in
// the forms its formats write.
const Setting kDriverSpellings[] = {
    {":FREQ:CENT:STEP?", "1000000", ":FREQ:CENT:STEP  5000000.000000", "5000000"},
    {":FREQ:SPAN:BAND:RAT:AUTO?", "1", ":FREQ:SPAN:BAND:RAT:AUTO 0", "0"},
    {"INP:FILT:YIG?", "1", "INP:FILT:YIG 0", "0"},
    {"OUTP:AUX?", "OFF", "OUTP:AUX AIF", "AIF"},
    {":OUTP:AUX:SIF?", "0", ":OUTPut:AUX:SIF 10.700000", "10.7"},
    {":TRIG:EXT2:LEV?", "1.4", "TRIG:EXT2:LEV 0.750000", "0.75"},
    {":TRIG:EXT2:SLOP?", "POS", ":TRIG:EXT2:SLOP NEGative", "NEG"},
    {":TRIG:EXT2:SLOP?", "NEG", ":TRIG:EXT2:SLOP POSitive", "POS"},
    {":IF:GAIN:AUTO:LEVEL?", "0", ":IF:GAIN:AUTO:LEVEL -5", "-5"},
    {":IF:GAIN:AUTO:LEVEL?", "-5", ":IF:GAIN:AUTO:LEVEL 5", "5"},
    {":DEMod:STAT?", "0", ":DEM AM", "1"},  // choosing a demodulation switches it on
    {":DEM?", "AM", ":DEMod:STATe OFF", "OFF"},
    {":DEMod:STAT?", "0", ":DEM:STAT ON", "1"},
    {":DEM?", "AM", ":DEM OFF", "OFF"},
    {":DDEM:MOD?", "QPSK", ":DDEM:MOD pi4qpsk", "PI4QPSK"},
    {":CALC:MARK:REF?", "1", ":CALC:MARK:REF 12", "12"},
    {":SWE:TYPE?", "SWE", ":SWE:TYPE SWE", "SWE"},
};

TEST_F(VendorSettings, TakeTheDriversSpellings)
{
    for (const Setting &s : kDriverSpellings) expectSetting(s);
}

struct Refusal {
    const char *command;
    const char *error;
    const char *query;  // the setting the refused command must leave alone ("" for none)
    const char *reply;
};

const Refusal kRefusals[] = {
    // A mnemonic between its short and its long form is no mnemonic.
    {":FREQ:SPAN:BAND:RATi:AUTO 0", "-113,\"Undefined header\"", ":FREQ:SPAN:BAND:RAT:AUTO?", "1"},
    {":FREQ:SPAN:BAND:RATI:AUTO?", "-113,\"Undefined header\"", "", ""},
    {":FREQ:SPAN:BAND:RATIO:AUTO 0", "0,\"No error\"", ":FREQ:SPAN:BAND:RAT:AUTO?", "0"},
    {":FREQ:SPAN:BAND:RATIO:AUTO 1", "0,\"No error\"", ":FREQ:SPAN:BAND:RAT:AUTO?", "1"},
    {":FREQU:CENT:STEP 1e6", "-113,\"Undefined header\"", ":FREQ:CENT:STEP?", "1000000"},
    {":SWE:TYPE:AUTO:RULES SPE", "-113,\"Undefined header\"", "", ""},
    {":DISP:WIND:TRAC:Y:DLINES:STAT 1", "-113,\"Undefined header\"", ":DISP:WIND:TRAC:Y:DLIN:STAT?", "0"},
    {":DISP:WIND:TRAC:Y:DLINE:STATE 1", "0,\"No error\"", ":DISP:WIND:TRAC:Y:DLIN:STAT?", "1"},
    {":CALC:BWID:RES 5", "-113,\"Undefined header\"", "", ""},  // a result is not set
    {":INIT:REST?", "-113,\"Undefined header\"", "", ""},       // nor is an event asked
    // Values outside what a setting takes.
    {":IF:GAIN:AUTO:LEVEL -7", "-224,\"Illegal parameter value\"", ":IF:GAIN:AUTO:LEVEL?", "0"},
    {":DDEM:MOD QAM512", "-224,\"Illegal parameter value\"", ":DDEM:MOD?", "QPSK"},
    {":FEED:AREF REF501", "-224,\"Illegal parameter value\"", ":FEED:AREF?", "OFF"},
    {":TRIG:FRAM:SYNC EXT3", "-224,\"Illegal parameter value\"", ":TRIG:FRAM:SYNC?", "OFF"},
    {":CALC:MARK:REF 13", "-222,\"Data out of range\"", ":CALC:MARK:REF?", "1"},
    {":ADC:DITH MAYBE", "-224,\"Illegal parameter value\"", ":ADC:DITH?", "OFF"},
    {":DDEM:MOD 3PI8", "-224,\"Illegal parameter value\"", ":DDEM:MOD?", "QPSK"},
    {":DDEM:SRAT 3PARSEC", "-131,\"Invalid suffix\"", ":DDEM:SRAT?", "1000000"},  // no digit in it: a number
};

TEST_F(EmulatorTest, MisspeltHeadersAndForeignValuesAreRefused)
{
    for (const Refusal &r : kRefusals) {
        SCOPED_TRACE(r.command);
        ASSERT_TRUE(client.send(std::string(r.command) + "\n"));
        EXPECT_EQ(nextError(), std::string(r.error) + "\n");
        if (*r.query != '\0') {
            EXPECT_EQ(client.query(std::string(r.query) + "\n"), std::string(r.reply) + "\n");
        }
    }
    EXPECT_EQ(client.readFor(milliseconds(30)), "");  // no stray reply to any of them
}

TEST_F(EmulatorTest, SpanKeepsTheCentreAndMovesBothEdges)
{
    ASSERT_TRUE(client.send(":FREQ:STAR 1.9e9;STOP 2.1e9\n"));
    EXPECT_EQ(client.query(":FREQ:CENT?;SPAN?\n"), "2000000000;200000000\n");
    ASSERT_TRUE(client.send(":FREQ:SPAN 20e6\n"));
    EXPECT_EQ(client.query(":FREQ:STAR?;STOP?;CENT?;SPAN?\n"), "1990000000;2010000000;2000000000;20000000\n");
    ASSERT_TRUE(client.send(":SENSe:FREQuency:SPAN 1GHz\n"));
    EXPECT_EQ(client.query(":FREQ:STAR?;STOP?;CENT?\n"), "1500000000;2500000000;2000000000\n");
    ASSERT_TRUE(client.send(":FREQ:SPAN 0\n"));
    EXPECT_EQ(client.query(":FREQ:STAR?;STOP?;CENT?\n"), "2000000000;2000000000;2000000000\n");
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

class SweepControlTest : public EmulatorTest {
protected:
    void SetUp() override
    {
        EmulatorTest::SetUp();
        emulator.setMaxSweepDuration(kSweep);
        ASSERT_TRUE(client.send(":INIT:CONT OFF;:SENS:SWE:TIME 100\n"));
        ASSERT_EQ(client.query("*OPC?\n"), "1\n");
    }
    static constexpr milliseconds kSweep{300};
};

TEST_F(SweepControlTest, PauseHoldsTheSweepAndResumeFinishesIt)
{
    const auto count = emulator.sweepCount();
    ASSERT_TRUE(client.send(":INIT:IMM;:INIT:PAUS\n"));
    ASSERT_EQ(client.query("*IDN?\n").empty(), false);
    std::this_thread::sleep_for(kSweep + milliseconds(100));
    EXPECT_TRUE(emulator.sweeping());  // paused, long past its end
    EXPECT_EQ(emulator.sweepCount(), count);
    // *OPC? waits for the paused sweep; another controller resumes it.
    ASSERT_TRUE(client.send("*OPC?\n"));
    EXPECT_EQ(client.readFor(milliseconds(100)), "");
    SimClient other(emulator.port());
    ASSERT_TRUE(other.send(":INITiate:RESume\n"));
    EXPECT_EQ(client.readLine(milliseconds(3000)), "1\n");
    EXPECT_FALSE(emulator.sweeping());
    EXPECT_EQ(emulator.sweepCount(), count + 1);
    // Resuming what is not paused, and pausing with no sweep, change nothing.
    ASSERT_TRUE(client.send(":INIT:RES;:INIT:PAUS;:INIT:RES\n"));
    EXPECT_EQ(client.query("*OPC?\n"), "1\n");
    EXPECT_EQ(emulator.sweepCount(), count + 1);
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

TEST_F(SweepControlTest, PauseStopsContinuousSweeping)
{
    emulator.setMaxSweepDuration(milliseconds(5));
    ASSERT_TRUE(client.send(":INIT:CONT ON;:INIT:IMM;*WAI\n"));
    ASSERT_EQ(client.query("*OPC?\n"), "1\n");
    ASSERT_TRUE(client.send(":INIT:PAUSe\n"));
    ASSERT_EQ(client.query("*OPC?\n"), "1\n");
    const auto paused = emulator.sweepCount();
    std::this_thread::sleep_for(milliseconds(40));
    EXPECT_EQ(emulator.sweepCount(), paused);
    ASSERT_TRUE(client.send(":INIT:RES\n"));
    ASSERT_EQ(client.query("*OPC?\n"), "1\n");
    const auto deadline = Clock::now() + milliseconds(2000);
    while (emulator.sweepCount() == paused && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_GT(emulator.sweepCount(), paused);
}

TEST_F(SweepControlTest, RestartStartsTheSweepOverAndRestartsAHold)
{
    // Trace 1 holds the maximum, trace 2 shows the last sweep alone: after a
    // restart the hold has seen only that sweep.
    emulator.setMaxSweepDuration(milliseconds(0));
    ASSERT_TRUE(client.send(":TRAC:MODE MAXH;:TRAC2:MODE WRIT;:INIT:IMM;*WAI;:INIT:IMM;*WAI\n"));
    ASSERT_EQ(client.query("*OPC?\n"), "1\n");
    ASSERT_NE(emulator.traceData(1), emulator.traceData(2));
    const auto count = emulator.sweepCount();
    ASSERT_TRUE(client.send(":INITiate:RESTart;*WAI\n"));
    ASSERT_EQ(client.query("*OPC?\n"), "1\n");
    EXPECT_EQ(emulator.sweepCount(), count + 1);
    EXPECT_EQ(emulator.traceData(1), emulator.traceData(2));

    // A restart of a running sweep begins it anew: it ends a whole sweep
    // after the restart, not when the first would have.
    emulator.setMaxSweepDuration(kSweep);
    ASSERT_TRUE(client.send(":INIT:IMM\n"));
    ASSERT_EQ(client.query("*IDN?\n").empty(), false);
    std::this_thread::sleep_for(kSweep / 2);
    const auto t0 = Clock::now();
    ASSERT_TRUE(client.send(":INIT:REST;*WAI;*OPC?\n"));
    EXPECT_EQ(client.readLine(milliseconds(3000)), "1\n");
    EXPECT_GE(Clock::now() - t0, kSweep - milliseconds(20));
    // A restart ends a pause too.
    ASSERT_TRUE(client.send(":INIT:IMM;:INIT:PAUS;:INIT:REST;*WAI;*OPC?\n"));
    EXPECT_EQ(client.readLine(milliseconds(3000)), "1\n");
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

TEST_F(EmulatorTest, NdbBandwidthIsMeasuredOnTheStrongestSignal)
{
    // A Gaussian resolution filter falls n dB at RBW * sqrt(n / 3.01).
    emulator.setTones({{1e9, -20}});
    ASSERT_TRUE(client.send(":INIT:CONT OFF;:FREQ:CENT 1e9;SPAN 2e6;:BAND:RES 100e3;:SWE:POIN 20001\n"));
    ASSERT_EQ(client.query(":INIT;*WAI;*OPC?\n"), "1\n");
    for (const double n : {3.0, 6.0, 20.0}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(client.send(":CALC:BWID:NDB " + std::to_string(n) + "\n"));
        const double width = std::stod(client.query(":CALC:BWID:RES?\n"));
        EXPECT_NEAR(width, 100e3 * std::sqrt(n / 3.01), 1e3);
    }
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

}  // namespace
}  // namespace zemro::sim::testing
