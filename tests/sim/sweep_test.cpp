// SPDX-License-Identifier: MIT
// Sweeps and trace data over raw sockets: the hold of *WAI, ABORt, the block
// and ASCII formats byte for byte, the synthetic spectrum, trace modes across
// sweeps and the trace arithmetic.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include "model/instrument_model.h"
#include "sim_fixture.h"
#include "model/spectrum.h"

namespace zemro::sim::testing {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::vector<double> decodeDoubles(const std::string &bytes)
{
    std::vector<double> v(bytes.size() / 8);
    std::memcpy(v.data(), bytes.data(), v.size() * 8);
    return v;
}

std::vector<double> parseAscii(const std::string &line)
{
    std::vector<double> v;
    std::size_t start = 0;
    while (start < line.size() && line[start] != '\n') {
        std::size_t end = line.find_first_of(",\n", start);
        v.push_back(std::stod(line.substr(start, end - start)));
        start = end == std::string::npos ? line.size() : end + 1;
    }
    return v;
}

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double spread(const std::vector<double> &v)
{
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    double sq = 0;
    for (double x : v) sq += (x - mean) * (x - mean);
    return std::sqrt(sq / static_cast<double>(v.size()));
}

class SweepTest : public EmulatorTest {
protected:
    void SetUp() override
    {
        EmulatorTest::SetUp();
        // Single sweeps that end at once unless a test says otherwise.
        emulator.setMaxSweepDuration(milliseconds(0));
        ASSERT_TRUE(client.send(":INIT:CONT OFF\n"));
    }
    void sweep() { ASSERT_EQ(client.query(":INIT:IMM;*WAI;*OPC?\n"), "1\n"); }
    // Sends a command and waits until the instrument has run it.
    void command(const std::string &text) { ASSERT_EQ(client.query(text + "\n*OPC?\n"), "1\n"); }
    // Reads a REAL,64 block, checking its framing; empty when it is broken.
    std::vector<double> readBlock(const std::string &query, std::size_t expectPoints)
    {
        EXPECT_TRUE(client.send(query));
        const std::string length = std::to_string(expectPoints * 8);
        const std::string header = client.readBytes(2 + length.size());
        EXPECT_EQ(header, "#" + std::to_string(length.size()) + length);
        if (header != "#" + std::to_string(length.size()) + length) return {};
        const std::string data = client.readBytes(expectPoints * 8, milliseconds(10000));
        EXPECT_EQ(data.size(), expectPoints * 8);
        EXPECT_EQ(client.readBytes(1), "\n");
        return decodeDoubles(data);
    }
};

TEST_F(SweepTest, WaitHoldsLaterCommandsUntilTheSweepEnds)
{
    emulator.setMaxSweepDuration(milliseconds(150));
    ASSERT_TRUE(client.send(":SENS:SWE:TIME 1\n"));
    EXPECT_EQ(client.query(":SENS:SWE:TIME?\n"), "1\n");  // the nominal time, not the capped one
    const auto before = emulator.sweepCount();
    const auto t0 = Clock::now();
    ASSERT_TRUE(client.send(":INIT:IMM\n*wai\n*IDN?\n"));
    EXPECT_EQ(client.readFor(milliseconds(60)), "");  // held
    EXPECT_TRUE(emulator.sweeping());
    EXPECT_NE(client.readLine(milliseconds(3000)), "");
    EXPECT_GE(Clock::now() - t0, milliseconds(140));
    EXPECT_FALSE(emulator.sweeping());
    EXPECT_EQ(emulator.sweepCount(), before + 1);
    // Without *WAI the next query is answered at once, while the sweep runs.
    ASSERT_TRUE(client.send(":INIT:IMM;*IDN?\n"));
    EXPECT_NE(client.readLine(milliseconds(100)), "");
    EXPECT_TRUE(emulator.sweeping());
    EXPECT_EQ(client.query("*OPC?\n"), "1\n");
}

TEST_F(SweepTest, AbortEndsTheSweepAtOnceAndDropsIt)
{
    emulator.setMaxSweepDuration(milliseconds(20000));
    ASSERT_TRUE(client.send(":SENS:SWE:TIME 100\n"));
    const auto before = emulator.traceData(1);
    const auto count = emulator.sweepCount();
    // Another connection's ABORt releases the one held by *WAI.
    SimClient other(emulator.port());
    ASSERT_TRUE(client.send(":INIT:IMM;*WAI;*OPC?\n"));
    EXPECT_EQ(client.readFor(milliseconds(50)), "");
    ASSERT_TRUE(other.send(":ABORt\n"));
    const auto t0 = Clock::now();
    EXPECT_EQ(client.readLine(milliseconds(3000)), "1\n");
    EXPECT_LT(Clock::now() - t0, milliseconds(2000));
    // On the same connection.
    EXPECT_EQ(client.query(":INIT:IMM;:ABOR;*WAI;*OPC?\n"), "1\n");
    EXPECT_EQ(emulator.sweepCount(), count);
    EXPECT_EQ(emulator.traceData(1), before);
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

TEST_F(SweepTest, RealBlocksCarryLittleEndianDoublesAndALineFeed)
{
    ASSERT_TRUE(client.send(":SENS:SWE:POIN 11;:SENS:FREQ:STAR 1e9;STOP 2e9\n"));
    sweep();
    ASSERT_TRUE(client.send("FORM:TRAC REAL,64\n"));
    EXPECT_EQ(client.query("FORM?\n"), "REAL,64\n");
    ASSERT_TRUE(client.send(":TRAC? TRACE1\n"));
    const std::string reply = client.readBytes(2 + 2 + 88 + 1);
    ASSERT_EQ(reply.size(), 93u);
    EXPECT_EQ(reply.substr(0, 4), "#288");
    EXPECT_EQ(reply.back(), '\n');
    const auto values = decodeDoubles(reply.substr(4, 88));
    EXPECT_EQ(values, emulator.traceData(1));
    for (double v : values) EXPECT_TRUE(v > -200 && v < 0) << v;
    EXPECT_EQ(client.readFor(milliseconds(30)), "");  // nothing after the terminator

    // Every spelling of the query and the format gives the same bytes.
    ASSERT_TRUE(client.send("FORM REAL,64\n"));
    EXPECT_EQ(readBlock(":TRAC:DATA? TRACE1\n", 11), values);
    EXPECT_EQ(readBlock(":TRACe? TRAC1\n", 11), values);
    EXPECT_EQ(readBlock("TRAC1?\n", 11), values);
    // 1001 points: a four-digit length.
    ASSERT_TRUE(client.send(":SENS:SWE:POIN 1001\n"));
    sweep();
    EXPECT_EQ(readBlock(":TRAC? TRACE2\n", 1001), emulator.traceData(2));
    // The block and a second reply share one response message.
    ASSERT_TRUE(client.send(":SENS:SWE:POIN 3\n"));
    sweep();
    ASSERT_TRUE(client.send(":TRAC? TRACE1;*OPC?\n"));
    const std::string both = client.readBytes(2 + 2 + 24 + 3);
    EXPECT_EQ(both.substr(0, 4), "#224");
    EXPECT_EQ(both.substr(28), ";1\n");
}

TEST_F(SweepTest, AsciiFormatListsTheSameValues)
{
    ASSERT_TRUE(client.send(":SENS:SWE:POIN 21\n"));
    sweep();
    // ASCII is the format an instrument starts in.
    EXPECT_EQ(client.query("FORM?\n"), "ASC,0\n");
    const auto stored = emulator.traceData(1);
    for (const char *format : {"FORM:TRAC ASCii", "FORM ASC", "FORM:DATA ASCII"}) {
        SCOPED_TRACE(format);
        ASSERT_TRUE(client.send(std::string(format) + "\n"));
        const auto values = parseAscii(client.query(":TRAC? TRACE1\n"));
        ASSERT_EQ(values.size(), stored.size());
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], stored[i], 1e-9);
    }
    ASSERT_TRUE(client.send("FORM REAL,16\n:TRAC? TRACE9\nFORM BINARY\n"));
    EXPECT_EQ(nextError(), "-224,\"Illegal parameter value\"\n");
    EXPECT_EQ(nextError(), "-224,\"Illegal parameter value\"\n");
    EXPECT_EQ(nextError(), "-224,\"Illegal parameter value\"\n");
    EXPECT_EQ(client.query("FORM?\n"), "ASC,0\n");
}

TEST_F(SweepTest, AmplitudesLeaveInTheAmplitudeUnit)
{
    ASSERT_TRUE(client.send(":SENS:SWE:POIN 5;:FORM ASC\n"));
    sweep();
    const auto dbm = emulator.traceData(1);
    const struct {
        const char *unit;
        double (*convert)(double);
    } units[] = {
        {"DBMV", [](double x) { return x + 10 * std::log10(50.0) + 30; }},  // into 50 ohms
        {"DBUV", [](double x) { return x + 10 * std::log10(50.0) + 90; }},
        {"DBUA", [](double x) { return x - 10 * std::log10(50.0) + 90; }},
        {"W", [](double x) { return std::pow(10.0, x / 10) / 1000; }},
        {"V", [](double x) { return std::sqrt(std::pow(10.0, x / 10) / 1000 * 50); }},
    };
    for (const auto &u : units) {
        SCOPED_TRACE(u.unit);
        ASSERT_TRUE(client.send(std::string(":UNIT:POW ") + u.unit + "\n"));
        const auto values = parseAscii(client.query(":TRAC? TRACE1\n"));
        ASSERT_EQ(values.size(), dbm.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], u.convert(dbm[i]), std::abs(u.convert(dbm[i])) * 1e-9 + 1e-9);
    }
    EXPECT_EQ(emulator.traceData(1), dbm);  // the trace itself stays in dBm
}

TEST_F(SweepTest, FirstReadWithoutASweepGetsOne)
{
    EXPECT_EQ(emulator.sweepCount(), 0u);
    const auto values = parseAscii(client.query(":TRAC? TRACE1\n"));
    EXPECT_EQ(values.size(), 1001u);
    EXPECT_EQ(emulator.sweepCount(), 1u);
    command("*RST");
    EXPECT_EQ(emulator.sweepCount(), 0u);
}

struct ToneCase {
    const char *setup;
    double frequency, level;
    double tolerance;  // dB
};

TEST_F(SweepTest, ATonePeaksWithinOneBinAtItsLevel)
{
    const ToneCase cases[] = {
        // The full span: a point is 26.5 MHz wide, far wider than the 3 MHz filter.
        {":SENS:FREQ:STAR 0;STOP 26.5e9;:SENS:SWE:POIN 1001", 7.77e9, -25, 1.0},
        {":SENS:FREQ:CENT 1e9;SPAN 10e6;:SENS:SWE:POIN 1001", 1.0012345e9, -40, 1.0},
        // The sample detector sees the filter at the point's frequency only.
        {":SENS:FREQ:CENT 1e9;SPAN 10e6;:SENS:SWE:POIN 2001;:SENS:DET SAMP", 1.0031e9, -40, 1.0},
        {":SENS:FREQ:CENT 3e9;SPAN 1e6;:SENS:SWE:POIN 101;:SENS:BAND:RES 30e3", 3.0001e9, -70, 1.5},
    };
    for (const ToneCase &c : cases) {
        SCOPED_TRACE(c.setup);
        emulator.setTones({{c.frequency, c.level}, {c.frequency + 40e9, 0}});  // the second is off the axis
        ASSERT_TRUE(client.send(std::string(c.setup) + "\n"));
        sweep();
        const auto values = emulator.traceData(1);
        const double start = std::stod(client.query(":SENS:FREQ:STAR?\n"));
        const double stop = std::stod(client.query(":SENS:FREQ:STOP?\n"));
        const double step = (stop - start) / static_cast<double>(values.size() - 1);
        const auto peak = std::max_element(values.begin(), values.end());
        const double peakFrequency = start + step * static_cast<double>(peak - values.begin());
        EXPECT_LE(std::abs(peakFrequency - c.frequency), step);
        EXPECT_NEAR(*peak, c.level, c.tolerance);
        // A marker at the tone reads its level too.
        ASSERT_TRUE(client.send(":CALC:MARK:MAX\n"));
        EXPECT_NEAR(std::stod(client.query(":CALC:MARK:X?\n")), peakFrequency, 1.0);
        EXPECT_NEAR(std::stod(client.query(":CALC:MARK:Y?\n")), *peak, 1e-6);
        ASSERT_TRUE(client.send("*RST;:INIT:CONT OFF\n"));
    }
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

TEST_F(SweepTest, TheNoiseFloorFollowsTheResolutionBandwidthAndAttenuation)
{
    ASSERT_TRUE(client.send(":SENS:FREQ:CENT 1e9;SPAN 1e8;:SENS:DET SAMP;:SENS:BAND:RES 3e6\n"));
    sweep();
    const auto wide = emulator.traceData(1);
    // Thermal noise, the noise figure and the bandwidth; the sample detector
    // sees an exponentially distributed power, whose median is ln 2 of its mean.
    const double floor = -174 + 24 + 10 * std::log10(3e6);
    EXPECT_NEAR(median(wide), floor + 10 * std::log10(std::log(2.0)), 1.0);
    EXPECT_GT(spread(wide), 3.0);  // the noise does fluctuate
    ASSERT_TRUE(client.send(":SENS:BAND:RES 3e4\n"));
    sweep();
    EXPECT_NEAR(median(wide) - median(emulator.traceData(1)), 20.0, 1.0);
    ASSERT_TRUE(client.send(":SENS:BAND:RES 3e6;:SENS:POW:ATT 30\n"));
    sweep();
    EXPECT_NEAR(median(emulator.traceData(1)) - median(wide), 20.0, 1.0);
}

TEST(SweepSeed, TheSeedDecidesTheNoise)
{
    auto firstTrace = [](std::uint64_t seed) {
        EmulatorOptions options;
        options.seed = seed;
        Emulator emulator(options);
        return emulator.traceData(1);  // no server needed to look at the model
    };
    EXPECT_EQ(firstTrace(7), firstTrace(7));
    EXPECT_NE(firstTrace(7), firstTrace(8));
}

TEST_F(SweepTest, TraceModesApplyAcrossSweeps)
{
    ASSERT_TRUE(client.send(":SENS:FREQ:CENT 1e9;SPAN 1e7;:SENS:SWE:POIN 501;:SENS:AVER:COUN 3\n"
                            ":TRAC2:MODE MAXH;:TRAC3:MODE MINH;:TRAC4:MODE AVER;:TRAC5:MODE WRIT;:TRAC6:MODE BLAN\n"));
    sweep();
    const auto first = emulator.traceData(1);
    for (int t = 2; t <= 5; ++t) EXPECT_EQ(emulator.traceData(t), first) << "trace " << t;
    EXPECT_TRUE(emulator.traceData(6).empty());
    command(":TRAC5:MODE VIEW");

    std::vector<std::vector<double>> writes{first};
    for (int i = 0; i < 4; ++i) {
        sweep();
        writes.push_back(emulator.traceData(1));
    }
    const auto maxHold = emulator.traceData(2), minHold = emulator.traceData(3), average = emulator.traceData(4);
    ASSERT_EQ(maxHold.size(), 501u);
    bool differs = false;
    for (std::size_t i = 0; i < maxHold.size(); ++i) {
        double hi = -1e9, lo = 1e9;
        for (const auto &w : writes) hi = std::max(hi, w[i]), lo = std::min(lo, w[i]);
        EXPECT_EQ(maxHold[i], hi);
        EXPECT_EQ(minHold[i], lo);
        EXPECT_GE(average[i], lo);
        EXPECT_LE(average[i], hi);
        // The mean of the first sweeps, then a running mean over the count of 3.
        double avg = writes[0][i];
        for (std::size_t k = 1; k < writes.size(); ++k) avg += (writes[k][i] - avg) / static_cast<double>(std::min<std::size_t>(k + 1, 3));
        EXPECT_NEAR(average[i], avg, 1e-9);
        differs = differs || writes[0][i] != writes[1][i];
    }
    EXPECT_TRUE(differs) << "every sweep draws new noise";
    EXPECT_LT(spread(average), spread(writes.back()));
    EXPECT_EQ(emulator.traceData(5), first);  // view keeps its data
    EXPECT_TRUE(emulator.traceData(6).empty());

    // Setting a mode again restarts its hold.
    ASSERT_TRUE(client.send(":TRAC2:MODE MAXH\n"));
    sweep();
    EXPECT_EQ(emulator.traceData(2), emulator.traceData(1));
    // A new axis restarts it too.
    ASSERT_TRUE(client.send(":SENS:SWE:POIN 101\n"));
    sweep();
    EXPECT_EQ(emulator.traceData(3), emulator.traceData(1));
}

TEST_F(SweepTest, AReplyOnItsWayKeepsItsSweepWhileNewSweepsRun)
{
    // A block goes out from the trace's own memory: sweeps that run while an
    // earlier reply is still held back must not write into it.
    command(":SENS:SWE:POIN 1001;:FORM:TRAC REAL,64");
    sweep();
    const auto before = emulator.traceData(1);
    emulator.clearLog();
    emulator.setReplyDelay(milliseconds(1000));
    ASSERT_TRUE(client.send(":TRAC? TRACE1\n:TRAC? TRACE1\n"));
    ASSERT_TRUE(emulator.waitForMessages(1, milliseconds(2000)));
    std::this_thread::sleep_for(milliseconds(300));  // the first query runs and its reply waits
    SimClient other(emulator.port());
    ASSERT_TRUE(other.send(":INIT:IMM;*WAI;:CALC:MARK:MAX;:INIT:IMM;*WAI;:CALC:MARK:MAX\n"));
    for (int i = 0; i < 200 && emulator.sweepCount() < 3; ++i) std::this_thread::sleep_for(milliseconds(10));
    ASSERT_EQ(emulator.sweepCount(), 3u);
    const auto latest = emulator.traceData(1);
    EXPECT_NE(latest, before);
    emulator.setReplyDelay(milliseconds(0));
    EXPECT_EQ(readBlock("", 1001), before);
    // The second query ran after the sweeps: it sees the last one.
    EXPECT_EQ(readBlock("", 1001), latest);
}

TEST_F(SweepTest, ContinuousSweepingMovesTheTracesOn)
{
    ASSERT_TRUE(client.send(":INIT:CONT ON;:SENS:SWE:POIN 101\n"));
    const auto a = parseAscii(client.query(":TRAC? TRACE1\n"));
    const auto b = parseAscii(client.query(":TRAC? TRACE1\n"));
    EXPECT_NE(a, b);
    EXPECT_GE(emulator.sweepCount(), 2u);
    ASSERT_TRUE(client.send(":INIT:CONT OFF\n"));
    const auto count = emulator.sweepCount();
    EXPECT_EQ(parseAscii(client.query(":TRAC? TRACE1\n")), parseAscii(client.query(":TRAC? TRACE1\n")));
    EXPECT_EQ(emulator.sweepCount(), count);
}

TEST_F(SweepTest, TraceArithmeticActsOnTheStoredTraces)
{
    ASSERT_TRUE(client.send(":SENS:SWE:POIN 201;:TRAC2:MODE MINH\n"));
    sweep();
    sweep();
    const auto t1 = emulator.traceData(1), t2 = emulator.traceData(2);
    ASSERT_NE(t1, t2);
    auto power = [](double dbm) { return std::pow(10.0, dbm / 10); };

    command(":CALC:MATH TRACE3,PSUM,TRACE1,TRACE2");
    auto t3 = emulator.traceData(3);
    ASSERT_EQ(t3.size(), t1.size());
    for (std::size_t i = 0; i < t1.size(); ++i) EXPECT_NEAR(t3[i], 10 * std::log10(power(t1[i]) + power(t2[i])), 1e-9);
    command(":CALC:MATH TRACE4,PDIF,TRACE1,TRACE2");
    const auto t4 = emulator.traceData(4);
    for (std::size_t i = 0; i < t1.size(); ++i) {
        const double d = std::abs(power(t1[i]) - power(t2[i]));
        EXPECT_NEAR(t4[i], d > 0 ? 10 * std::log10(d) : -200.0, 1e-9);
    }
    EXPECT_EQ(client.query(":TRAC3:TYPE?;:TRAC4:TYPE?\n"), "5;5\n");  // results are held

    command(":TRAC:COPY TRACE5,TRACE1");
    EXPECT_EQ(emulator.traceData(5), t1);
    command(":TRAC:EXCH TRACE1,TRACE3");
    EXPECT_EQ(emulator.traceData(1), t3);
    EXPECT_EQ(emulator.traceData(3), t1);
    EXPECT_EQ(nextError(), "0,\"No error\"\n");

    // Held results survive the next sweep.
    sweep();
    EXPECT_EQ(emulator.traceData(1), t3);
    EXPECT_EQ(emulator.traceData(5), t1);

    const std::pair<const char *, const char *> faults[] = {
        {":CALC:MATH TRACE7,PSUM,TRACE1,TRACE2", "-224,\"Illegal parameter value\""},
        {":CALC:MATH TRACE3,PMUL,TRACE1,TRACE2", "-224,\"Illegal parameter value\""},
        {":CALC:MATH TRACE3,PSUM,TRACE1", "-109,\"Missing parameter\""},
        {":TRAC:COPY TRACE1", "-109,\"Missing parameter\""},
        {":TRAC:EXCH TRACE1,TRACE2,TRACE3", "-108,\"Parameter not allowed\""},
        {":TRAC:COPY \"TRACE1\",TRACE2", "-104,\"Data type error\""},
    };
    for (const auto &[command, error] : faults) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(client.send(std::string(command) + "\n"));
        EXPECT_EQ(nextError(), std::string(error) + "\n");
    }
    // Traces of different lengths cannot be combined.
    ASSERT_TRUE(client.send(":TRAC2:MODE WRIT;:SENS:SWE:POIN 11\n"));
    sweep();
    ASSERT_TRUE(client.send(":CALC:MATH TRACE6,PSUM,TRACE2,TRACE5\n"));
    EXPECT_EQ(nextError(), "-221,\"Settings conflict\"\n");
}

TEST_F(SweepTest, MarkerAmplitudeIsReadAtItsTracePoint)
{
    ASSERT_TRUE(client.send(":SENS:FREQ:STAR 0;STOP 100;:SENS:SWE:POIN 11;:TRAC2:MODE VIEW\n"));
    sweep();
    const auto t1 = emulator.traceData(1);
    ASSERT_EQ(t1.size(), 11u);
    // A marker sits on the point nearest to where it was put.
    ASSERT_TRUE(client.send(":CALC:MARK3:X 37.5\n"));
    EXPECT_EQ(client.query(":CALC:MARK3:X?\n"), "40\n");
    EXPECT_NEAR(std::stod(client.query(":CALC:MARK3:Y?\n")), t1[4], 1e-8);
    ASSERT_TRUE(client.send(":CALC:MARK:X 100\n"));
    EXPECT_NEAR(std::stod(client.query(":CALC:MARK:Y?\n")), t1[10], 1e-8);
    EXPECT_NEAR(std::stod(client.query(":CALC:MARK1:Y?\n")), t1[10], 1e-8);
    ASSERT_TRUE(client.send(":CALC:MARK3:MIN\n"));
    EXPECT_NEAR(std::stod(client.query(":CALC:MARK3:Y?\n")), *std::min_element(t1.begin(), t1.end()), 1e-8);
    // Trace 2 has held nothing since it went to view before any sweep.
    ASSERT_TRUE(client.send(":CALC:MARK3:TRAC 2;:CALC:MARK3:Y?\n"));
    EXPECT_EQ(nextError(), "-221,\"Settings conflict\"\n");
    ASSERT_TRUE(client.send(":TRAC:COPY TRACE2,TRACE1\n"));
    EXPECT_NEAR(std::stod(client.query(":CALC:MARK3:Y?\n")), *std::min_element(t1.begin(), t1.end()), 1e-8);
}

TEST_F(SweepTest, SignalTrackingCentersTheStrongestSignal)
{
    emulator.setTones({{1.003e9, -20}});
    command(":SENS:FREQ:CENT 1e9;SPAN 10e6;:CALC:MARK:TRCK:STAT 1");
    sweep();
    EXPECT_EQ(client.query(":SENS:FREQ:CENT?;:SENS:FREQ:SPAN?;:SENS:FREQ:STAR?\n"), "1003000000;10000000;998000000\n");
    command(":CALC:MARK:TRCK:STAT 0;:SENS:FREQ:CENT 1e9");
    sweep();
    EXPECT_EQ(client.query(":SENS:FREQ:CENT?\n"), "1000000000\n");
}

TEST_F(SweepTest, AMillionPointBlockArrivesWhole)
{
    constexpr std::size_t kPoints = 1000001;
    ASSERT_TRUE(client.send(":SENS:SWE:POIN 1000001;:FORM:TRAC REAL,64\n"));
    sweep();
    const auto values = readBlock(":TRAC? TRACE1\n", kPoints);
    ASSERT_EQ(values.size(), kPoints);
    EXPECT_EQ(values, emulator.traceData(1));
    // A second read of an unchanged trace is the same block.
    EXPECT_EQ(readBlock(":TRAC? TRACE1\n", kPoints), values);
}

TEST_F(SweepTest, ALargeSweepSeesItsOwnSettingsWhateverChangedSinceTheLast)
{
    // From 100 000 points on, the next sweep's spectrum is computed ahead
    // while the last is read; a sweep must still show exactly the spectrum
    // of its own settings, tones and sweep number, also when any of them
    // changed since the sweep before.
    constexpr std::size_t kPoints = 200001;
    const std::vector<Tone> tones{{1e9, -20}, {2.4e9, -40}};
    emulator.setTones(tones);
    SweepSettings s;
    s.startHz = 0.5e9;
    s.stopHz = 3e9;
    s.points = kPoints;
    s.rbwHz = 1e6;
    s.attenuationDb = 10;
    command(":SENS:FREQ:STAR 0.5e9;STOP 3e9;:SENS:SWE:POIN 200001;:SENS:BAND:RES 1e6;:SENS:POW:RF:ATT 10;"
            ":SENS:DET:FUNC POS");
    struct Change {
        const char *what;
        const char *command;  // "" for none
        std::vector<Tone> tones;
        void (*apply)(SweepSettings &);
    };
    const std::vector<Change> changes{
        {"nothing", "", tones, [](SweepSettings &) {}},
        {"start", ":SENS:FREQ:STAR 0.6e9", tones, [](SweepSettings &x) { x.startHz = 0.6e9; }},
        {"bandwidth", ":SENS:BAND:RES 3e5", tones, [](SweepSettings &x) { x.rbwHz = 3e5; }},
        {"detector", ":SENS:DET:FUNC NEG", tones, [](SweepSettings &x) { x.detector = Detector::Negative; }},
        {"tones", "", {{1.5e9, -10}}, [](SweepSettings &) {}},
        {"points", ":SENS:SWE:POIN 150001", {{1.5e9, -10}}, [](SweepSettings &x) { x.points = 150001; }},
    };
    sweep();
    for (const Change &change : changes) {
        if (*change.command) command(change.command);
        emulator.setTones(change.tones);
        change.apply(s);
        sweep();
        std::vector<double> expected;
        computeSpectrum(s, change.tones, EmulatorOptions{}.seed, emulator.sweepCount() - 1, expected);
        const auto got = emulator.traceData(1);
        ASSERT_EQ(got.size(), s.points) << change.what;
        EXPECT_TRUE(got == expected) << "after a change of " << change.what;
    }
}

TEST_F(SweepTest, AClientGoneInTheMiddleOfABlockSentByReferenceLeavesTheInstrumentServing)
{
    // The by-reference send meets a closed connection: the instrument ends
    // that connection, not its process (a broken pipe signal would).
    constexpr std::size_t kPoints = 1000001;
    command(":SENS:SWE:POIN 1000001;:FORM:TRAC REAL,64");
    sweep();
    ASSERT_EQ(readBlock(":TRAC? TRACE1\n", kPoints).size(), kPoints);  // by copy; the next ones by reference
    for (int attempt = 0; attempt < 3; ++attempt) {
        SimClient leaving(emulator.port());
        ASSERT_TRUE(leaving.send(":TRAC? TRACE1\n"));
        ASSERT_EQ(leaving.readBytes(70000).size(), 70000u);
        leaving.close();
    }
    SimClient next(emulator.port());
    EXPECT_EQ(next.query("*IDN?\n"), "ZOLVEK,ZK9020,100042,2.01.05\n");
    EXPECT_EQ(readBlock(":TRAC? TRACE1\n", kPoints).size(), kPoints);
}

TEST(TraceBufferTest, ALargeTraceLiesSixtyFourBytesPastAPage)
{
    // Where the kernel's copy of a reply runs at full speed whatever protocol
    // frames it (see TraceAllocator); small buffers are ordinary ones.
    TraceBuffers buffers;
    for (std::size_t points : {std::size_t{8192}, std::size_t{100001}, std::size_t{1000001}}) {
        std::shared_ptr<Samples> buffer = buffers.take(points);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->data()) % 4096, 64u) << points << " points";
        buffer->resize(points + 4096);  // a grown buffer too
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->data()) % 4096, 64u) << points << " points, grown";
    }
}

TEST(TraceBufferTest, PagesLentToTheKernelKeepTheirBytesWhenTheBufferIsWrittenAgain)
{
    // A pipe holds the buffer's pages by reference, as a socket's queue does
    // for a block sent from a trace: the buffer's next use must not write
    // into bytes the kernel has yet to hand on.
    TraceBuffers buffers;
    constexpr std::size_t kValues = 64 * 1024;  // 512 kB, several whole pages
    std::shared_ptr<Samples> first = buffers.take(kValues);
    for (std::size_t i = 0; i < kValues; ++i) (*first)[i] = static_cast<double>(i);
    TraceValues published = first;
    EXPECT_FALSE(TraceBuffers::lend(published)) << "a first reply goes by copy";
    EXPECT_TRUE(TraceBuffers::lend(published));
    EXPECT_FALSE(TraceBuffers::lend(std::make_shared<const Samples>(kValues))) << "not a pool's";

    const long page = ::sysconf(_SC_PAGESIZE);
    const auto begin = reinterpret_cast<std::uintptr_t>(first->data());
    const std::uintptr_t whole = (begin + page - 1) / page * page;  // the first whole page
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    iovec pages{reinterpret_cast<void *>(whole), static_cast<std::size_t>(4 * page)};
    ASSERT_EQ(::vmsplice(fds[1], &pages, 1, 0), 4 * page);
    const std::vector<char> expected(reinterpret_cast<const char *>(whole),
                                     reinterpret_cast<const char *>(whole) + 4 * page);

    first.reset();
    const void *const memory = published->data();
    published.reset();  // back to the pool
    std::shared_ptr<Samples> next = buffers.take(kValues);
    ASSERT_EQ(next->data(), memory) << "the pool gives the same buffer back";
    std::fill(next->begin(), next->end(), -1.0);

    std::vector<char> queued(static_cast<std::size_t>(4 * page));
    ASSERT_EQ(::read(fds[0], queued.data(), queued.size()), 4 * page);
    EXPECT_TRUE(queued == expected) << "the buffer's next use wrote into pages still queued";
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(SweepTest, ABlockQueuedFromATracesPagesKeepsItsValuesWhileNewSweepsReplaceTheTrace)
{
    // A trace read out again goes from its memory by reference; the bytes
    // still in the sockets' queues when later sweeps reuse that memory must
    // be the trace's as it was.
    constexpr std::size_t kPoints = 60000;  // 480 kB, above the size sent by reference
    command(":SENS:SWE:POIN 60000;:FORM:TRAC REAL,64;:SENS:FREQ:STAR 1e6");
    sweep();
    const auto before = readBlock(":TRAC? TRACE1\n", kPoints);  // the first reply goes by copy
    ASSERT_EQ(before.size(), kPoints);
    // The next one by reference; the setting after it shows when the
    // instrument has handed the whole reply to the kernel.
    ASSERT_TRUE(client.send(":TRAC? TRACE1\n:SENS:FREQ:STAR 2e6\n"));
    std::string received;
    const std::size_t total = 2 + std::to_string(kPoints * 8).size() + kPoints * 8 + 1;
    for (int i = 0; i < 500 && emulator.setting("SENS:FREQ:STAR") != "2000000"; ++i) {
        // Make room only while the kernel's queues cannot take it all.
        if (i >= 50 && received.size() + 16384 < total) received += client.readBytes(16384);
        std::this_thread::sleep_for(milliseconds(2));
    }
    ASSERT_EQ(emulator.setting("SENS:FREQ:STAR"), "2000000");
    SimClient other(emulator.port());
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(other.query(":INIT:IMM;*WAI;:CALC:MARK:MAX;*OPC?\n"), "1\n");
    ASSERT_NE(emulator.traceData(1), before);
    received += client.readBytes(total - received.size(), milliseconds(10000));
    ASSERT_EQ(received.size(), total);
    EXPECT_EQ(received.back(), '\n');
    EXPECT_TRUE(decodeDoubles(received.substr(total - 1 - kPoints * 8, kPoints * 8)) == before);
}

}  // namespace
}  // namespace zemro::sim::testing
