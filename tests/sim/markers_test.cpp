// SPDX-License-Identifier: MIT
// The emulated analyzer's markers: what counts as a peak, searches that land
// on the tones of the synthetic spectrum, delta readings, the counter and the
// settings that belong to every marker at once.
#include <string>
#include <vector>

#include "model/peaks.h"
#include "sim_fixture.h"

namespace zemro::sim::testing {
namespace {

// A row for findPeaks: `rule` is braced as excursion first, then threshold, and `peaks` holds
// zero-based indices into `values` in ascending order.
struct PeakCase {
    const char *name;
    std::vector<double> values;
    PeakRule rule;
    std::vector<std::size_t> peaks;
};

TEST(PeakRule, APeakRisesTheExcursionAboveItsSurroundingsAndTheThreshold)
{
    // The first two rows share one trace. Index 3, at -55, stands 5 dB above the dip at -60, so an
    // excursion of 6 rejects it and one of 4 accepts it. In the ripple row -70 stands 1 dB above
    // -71 and goes the same way. An edge point has a neighbour on one side only, and its rise over
    // that side is enough.
    const PeakCase cases[] = {
        {"a shoulder 5 dB above its dip is no peak of its own", {-100, -50, -60, -55, -100}, {6, -120}, {1}},
        {"with a smaller excursion it is", {-100, -50, -60, -55, -100}, {4, -120}, {1, 3}},
        {"below the threshold nothing is", {-100, -50, -60, -55, -100}, {6, -50}, {}},
        {"the threshold keeps only what is above it", {-100, -50, -100, -70, -100}, {6, -60}, {1}},
        {"a plateau is one peak at its first point", {-100, -40, -40, -40, -100}, {6, -120}, {1}},
        {"a trace edge may be a peak", {-30, -90, -95, -90, -20}, {6, -120}, {0, 4}},
        {"a flat trace has none", {-80, -80, -80}, {6, -120}, {}},
        {"the base is the higher of the two dips", {-100, -90, -60, -20, -100}, {6, -120}, {3}},
        {"noise ripple on a slope is no peak", {-80, -70, -71, -60, -61, -50, -100}, {6, -120}, {5}},
    };
    for (const PeakCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findPeaks(c.values, c.rule), c.peaks);
    }
}

// Two tones on points of a 1 MHz grid: 1 GHz at -20 dBm, 2.4 GHz at -40 dBm.
class MarkerTest : public EmulatorTest {
protected:
    // 2501 points make 2500 steps over 2.5 GHz, hence the 1 MHz grid. Continuous sweeping goes off
    // before the one sweep is run, so the trace under the markers stays the same until a test asks
    // for another.
    void SetUp() override
    {
        EmulatorTest::SetUp();
        emulator.setTones({{1e9, -20}, {2.4e9, -40}});
        command(":SENS:FREQ:STAR 0.5e9;STOP 3e9;:SENS:SWE:POIN 2501;:INIT:CONT OFF");
        ASSERT_EQ(client.query(":INIT:IMM;*WAI;*OPC?\n"), "1\n");
    }
    // The appended *OPC? gives every command a reply to wait for, so its effect is in place on
    // return. A refused command still answers "1" and passes here; its error stays queued for the
    // test to read with :SYST:ERR?. `text` must hold no query of its own, or the reply would no
    // longer be "1" alone.
    void command(const std::string &text) { ASSERT_EQ(client.query(text + ";*OPC?\n"), "1\n"); }
    // std::stod throws on a reply that doesn't start with a number, which fails the test at that
    // point.
    double number(const std::string &query) { return std::stod(client.query(query + "\n")); }
};

TEST_F(MarkerTest, SearchesLandOnTheTones)
{
    // The order matters: each search starts where the one before left the marker. NEXT goes from 1
    // GHz to the weaker tone at 2.4 GHz, LEFT comes back from there, and the last step has no peak
    // left to its right.
    struct Step {
        const char *command;
        double x;
    } steps[] = {
        {":CALC:MARK:MAX", 1e9}, {":CALC:MARK:MAX:NEXT", 2.4e9}, {":CALC:MARK:MAX:LEFT", 1e9}, {":CALC:MARK:MAX:RIGHt", 2.4e9}, {":CALC:MARK:MAX:RIGH", 2.4e9},  // nothing further right: it stays
    };
    // At -60 the threshold lies under both tones but keeps noise peaks out of the NEXT, LEFT and
    // RIGHT searches.
    command(":CALC:MARK:PEAK:THR -60");
    for (const Step &s : steps) {
        SCOPED_TRACE(s.command);
        command(s.command);
        EXPECT_EQ(number(":CALC:MARK:X?"), s.x);
    }
    // This error comes from the last step. command() doesn't notice it, so it has to be read here.
    EXPECT_EQ(client.query(":SYST:ERR?\n"), "-200,\"Execution error;no peak found\"\n");
    EXPECT_NEAR(number(":CALC:MARK:Y?"), -40, 1.0);
    command(":CALC:MARK:MAX");
    EXPECT_NEAR(number(":CALC:MARK:Y?"), -20, 1.0);
    EXPECT_EQ(client.query(":CALC:MARK:MODE?;:CALC:MARK:ACT?\n"), "POS;1\n");
    command(":CALC:MARK4:MIN");
    EXPECT_LT(number(":CALC:MARK4:Y?"), -60);
}

TEST_F(MarkerTest, AThresholdAboveATonesLevelHidesIt)
{
    // -30 falls between the tones' -20 and -40 dBm, so only the one at 1 GHz counts as a peak and
    // NEXT has nowhere to go.
    command(":CALC:MARK:PEAK:THR -30;:CALC:MARK:MAX");
    EXPECT_EQ(number(":CALC:MARK:X?"), 1e9);
    command(":CALC:MARK:MAX:NEXT");
    EXPECT_EQ(client.query(":SYST:ERR?\n"), "-200,\"Execution error;no peak found\"\n");
    EXPECT_EQ(number(":CALC:MARK:X?"), 1e9);
    // Above every tone no search finds anything; the marker stays put.
    command(":CALC:MARK:PEAK:THR 0;:CALC:MARK:MAX");
    EXPECT_EQ(client.query(":SYST:ERR?\n"), "-200,\"Execution error;no peak found\"\n");
    EXPECT_EQ(number(":CALC:MARK:X?"), 1e9);
}

TEST_F(MarkerTest, AMarkerSitsOnATracePoint)
{
    command(":CALC:MARK2:X 1000000400");  // 0.4 MHz past a point of the 1 MHz grid
    EXPECT_EQ(number(":CALC:MARK2:X?"), 1e9);
    // 5 GHz is beyond the sweep's stop frequency; the marker goes to the last point, 3 GHz.
    command(":CALC:MARK2:X 5e9");
    EXPECT_EQ(number(":CALC:MARK2:X?"), 3e9);
    EXPECT_EQ(client.query(":CALC:MARK2:MODE?\n"), "POS\n");
}

TEST_F(MarkerTest, ADeltaMarkerReadsFromItsReferenceMarker)
{
    // In delta mode X is an offset from the reference, here marker 1 on the 1 GHz tone: 1 + 1.4
    // puts marker 2 on the tone at 2.4 GHz.
    command(":CALC:MARK:MAX;:CALC:MARK2:MODE DELT;:CALC:MARK2:X 1.4e9");
    EXPECT_EQ(number(":CALC:MARK2:X?"), 1.4e9);
    EXPECT_NEAR(number(":CALC:MARK2:Y?"), -20, 1.0);  // -40 dBm against -20 dBm
    // A normal marker at the same place reads absolute.
    command(":CALC:MARK2:MODE POS");
    EXPECT_EQ(number(":CALC:MARK2:X?"), 2.4e9);
    EXPECT_NEAR(number(":CALC:MARK2:Y?"), -40, 1.0);
    // Another reference marker, another origin.
    command(":CALC:MARK3:X 2e9;:CALC:MARK2:REF 3;:CALC:MARK2:MODE DELT");
    EXPECT_EQ(number(":CALC:MARK2:X?"), 0.4e9);
}

TEST_F(MarkerTest, TheCounterReadsTheToneUnderTheMarker)
{
    // The new tone is 0.3 MHz off the grid, which lets the counter's reading be told from the
    // marker's own 1 GHz. The trace needs a fresh sweep to show it.
    emulator.setTones({{1.0003e9, -20}});
    ASSERT_EQ(client.query(":INIT:IMM;*WAI;*OPC?\n"), "1\n");
    // Sent without waiting for an answer: the refused query gives none, and the next reply read is
    // the error's.
    ASSERT_TRUE(client.send(":CALC:MARK:FCO:FREQ?\n"));
    EXPECT_EQ(client.query(":SYST:ERR?\n"), "-221,\"Settings conflict\"\n");  // the counter is off
    command(":CALC:MARK:FCO ON;:CALC:MARK:MAX");
    EXPECT_EQ(number(":CALC:MARK:X?"), 1e9);
    EXPECT_EQ(number(":CALC:MARK:FCO:FREQ?"), 1.0003e9);
    command(":CALC:MARK:X 2e9");  // on noise it counts the marker's own frequency
    EXPECT_EQ(number(":CALC:MARK:FCO:FREQ?"), 2e9);
}

TEST_F(MarkerTest, AllOffAndTheSettingsEveryMarkerShares)
{
    // AOFF is given without a marker number, yet it has to reach markers 3 and 12, each in a
    // different mode.
    command(":CALC:MARK3:MODE DELT;:CALC:MARK12:MODE FIX;:CALC:MARK:AOFF");
    EXPECT_EQ(client.query(":CALC:MARK3:MODE?;:CALC:MARK12:MODE?;:CALC:MARK3:STAT?\n"), "OFF;OFF;0\n");
    // Each pair is a command and a query that reads the setting back twice, by another marker
    // number or the long spelling, so a value kept per marker would show as two different answers.
    const std::pair<const char *, const char *> settings[] = {
        {":CALC:MARK:PEAK:SORT AMPL", ":CALC:MARK4:PEAK:SORT?;:CALC:MARK:PEAK:SORT?\n"},
        {":CALC:MARK2:PEAK:TABL:READ GTDL", ":CALC:MARK:PEAK:TABL:READ?;:CALCulate:MARKer:PEAK:TABLe:READout?\n"},
    };
    EXPECT_EQ(client.query(settings[0].second), "FREQ;FREQ\n");
    EXPECT_EQ(client.query(settings[1].second), "ALL;ALL\n");
    command(settings[0].first);
    command(settings[1].first);
    EXPECT_EQ(client.query(settings[0].second), "AMPL;AMPL\n");
    EXPECT_EQ(client.query(settings[1].second), "GTDL;GTDL\n");
    // Peak tracking is the marker's own.
    command(":CALC:MARK3:CPS 1");
    EXPECT_EQ(client.query(":CALC:MARK3:CPS?;:CALC:MARK4:CPS?\n"), "1;0\n");
    command(":CALC:MARK:PEAK:SORT NONE");
    EXPECT_EQ(client.query(":SYST:ERR?\n"), "-224,\"Illegal parameter value\"\n");
}

}  // namespace
}  // namespace zemro::sim::testing
