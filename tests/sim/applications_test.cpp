// SPDX-License-Identifier: MIT
// The analyzer's measurement applications: which one runs, which
// measurement spectrum analysis makes, and the settings each application
// keeps of its own (basic I/Q and analog demodulation sharing four).
#include <string>

#include "sim_fixture.h"

namespace zemro::sim::testing {
namespace {

// Switches the emulated analyzer between its applications and measurements and checks which
// settings follow the switch and which stay behind. The fixture's helpers add the line feed, send
// or query, and reduce an error entry to its code. Each query or command acts on the application
// chosen last, so the order of the steps in a test is part of what it checks. Reading an error
// takes it from the queue, so every expected refusal is read before the queue is tested for being
// empty.
class Applications : public EmulatorTest {
protected:
    std::string ask(const std::string &query) { return client.query(query + "\n"); }
    // The assertion needs a function returning void, and on failure it leaves only this helper.
    // The test itself goes on.
    void tell(const std::string &command) { ASSERT_TRUE(client.send(command + "\n")); }
    void expectNoError() { EXPECT_EQ(nextError(), "0,\"No error\"\n"); }
    std::string errorCode()
    {
        const std::string e = nextError();
        // Cuts the entry at the first comma: -224,"Illegal parameter value" becomes -224. A reply
        // without a comma is returned whole.
        return e.substr(0, e.find(','));
    }
};

TEST_F(Applications, TheApplicationIsChosenAndNamedByItsKeyword)
{
    EXPECT_EQ(ask(":Inst?"), "SA\n");
    for (const char *mode : {"BASIC", "PNOISE", "ADEMOD", "SA"}) {
        tell(std::string(":Inst ") + mode);
        EXPECT_EQ(ask(":Inst?"), std::string(mode) + "\n");
        EXPECT_EQ(ask(":INSTrument:SELect?"), std::string(mode) + "\n");
    }
    expectNoError();
    // BASIC is chosen first because the loop ended on SA, the default. Had the refused mode fallen
    // back to the default, that would otherwise look like staying put.
    tell(":Inst BASIC");
    tell(":Inst GSM");
    EXPECT_EQ(errorCode(), "-224") << "a mode the analyzer lacks";
    EXPECT_EQ(ask(":Inst?"), "BASIC\n") << "and the application stays";
}

TEST_F(Applications, TheMeasurementIsChosenAndNamedByItsKeyword)
{
    EXPECT_EQ(ask(":CONFigure?"), "SAN\n");
    const struct {
        const char *command;
        const char *keyword;
    } cases[] = {
        {":CONFigure:OBW", "OBW"},
        {":configure:chpower", "CHP"},
        {":CONFigure:ACP", "ACP"},
        {":CONF:PSTatistic", "PST"},
        {":CONFigure:TXP", "TXP"},
        {":CONFigure:SPUR", "SPUR"},
        {":CONFigure:SEMask", "SEM"},
        {":CONFigure:TOI", "TOI"},
        {":CONFigure:HARMonics", "HARM"},
        {":CONFigure:SAN", "SAN"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        tell(c.command);
        EXPECT_EQ(ask(":CONFigure?"), std::string(c.keyword) + "\n");
    }
    expectNoError();
    // TOI is chosen before the refusals for the same reason: the loop ended on SAN. It also shows
    // that SAN with a surplus parameter, refused with -108, was not carried out.
    tell(":CONFigure:TOI");
    tell(":CONFigure:EVM");
    EXPECT_EQ(errorCode(), "-113") << "a measurement the analyzer lacks";
    tell(":CONFigure:SAN 1");
    EXPECT_EQ(errorCode(), "-108");
    EXPECT_EQ(ask(":CONFigure?"), "TOI\n");
}

// A header spectrum analysis has too means another setting in each
// application; basic I/Q and demodulation share the centre, sweep points,
// average count and continuous sweep.
TEST_F(Applications, EachApplicationKeepsItsOwnSettings)
{
    // Centre and sweep points are moved off their defaults here, so a value leaking between
    // spectrum analysis and the other applications would be seen.
    tell(":FREQ:CENT 2e9");
    tell(":SWE:POIN 2001");
    tell(":Inst BASIC");
    EXPECT_EQ(ask(":FREQ:CENT?"), "1000000000\n") << "basic I/Q's own centre";
    tell(":FREQ:CENT 3e9");
    tell(":SWE:POIN 501");
    tell(":AVER:COUN 7");
    tell(":INIT:CONT 0");
    tell(":DISP:WIND1:TRAC:Y:RLEV -20");
    tell(":Inst ADEMOD");
    EXPECT_EQ(ask(":FREQ:CENT?"), "3000000000\n");
    EXPECT_EQ(ask(":SWE:POIN?"), "501\n");
    EXPECT_EQ(ask(":AVER:COUN?"), "7\n");
    EXPECT_EQ(ask(":INIT:CONT?"), "0\n");
    EXPECT_EQ(ask(":DISP:TRAC:Y:RLEV?"), "0\n") << "the reference level is not shared";
    // Demodulation gets a level of its own, so that the -20 read back in basic I/Q proves the two
    // are separate in both directions.
    tell(":DISP:TRAC:Y:RLEV -30");
    tell(":Inst BASIC");
    EXPECT_EQ(ask(":DISP:WIND1:TRAC:Y:RLEV?"), "-20\n");
    tell(":Inst SA");
    EXPECT_EQ(ask(":FREQ:CENT?"), "2000000000\n");
    EXPECT_EQ(ask(":SWE:POIN?"), "2001\n");
    EXPECT_EQ(ask(":DISP:TRAC:Y:RLEV?"), "0\n");
    expectNoError();
    // The reset is sent from spectrum analysis, yet the centre of 3 GHz shared by the other two
    // must also return to 1 GHz.
    tell("*RST");
    EXPECT_EQ(ask(":Inst?"), "SA\n");
    tell(":Inst ADEMOD");
    EXPECT_EQ(ask(":FREQ:CENT?"), "1000000000\n") << "*RST resets every application";
    expectNoError();
}

TEST_F(Applications, AnApplicationsOwnHeadersAreUndefinedElsewhere)
{
    const struct {
        const char *mode;
        const char *query;
    } cases[] = {
        {"SA", ":INP:ATT?"},
        {"SA", ":SPEC:BAND?"},
        {"ADEMOD", ":TRAC:IQ:RLEN?"},
        {"BASIC", ":FREQ:CARR?"},
        {"PNOISE", ":BAND:DEM?"},
        {"SA", ":CALC:LPL:MARK:Y?"},
        {"PNOISE", ":AVER:MODE?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        tell(std::string(":Inst ") + c.mode);
        // The query goes out through tell() because an undefined header gets no answer; ask()
        // would look for a reply that never comes.
        tell(c.query);
        EXPECT_EQ(errorCode(), "-113");
    }
}

// The headers as the driver writes them: a blank ahead of the header, two
// blanks ahead of the value, a blank before the line feed, and keywords
// that are numbers with a unit.
TEST_F(Applications, TheDriversHeadersAreAcceptedAsTheyStand)
{
    tell(":Inst PNOISE");
    tell(" :CALC:LPL:MARK2:X 5000.000000");
    // Frequency and position are kept apart: setting the position to 5 leaves the 5000 set just
    // before.
    tell(" :CALC:LPL:MARK2:X:POS 5.000000");
    EXPECT_EQ(ask(":CALC:LPL:MARK2:X?"), "5000\n");
    EXPECT_EQ(ask(":CALC:LPL:MARK2:X:POS?"), "5\n");
    EXPECT_EQ(ask(":CALC:LPL:MARK:X?"), "10000\n") << "another marker";
    tell(":LPL:FREQ:OFFS:STAR  100.000000");
    EXPECT_EQ(ask(":LPL:FREQ:OFFS:STAR?"), "100\n");
    // The tone has to be there before the search, which otherwise fails with -221 and would spoil
    // the check for an empty queue.
    emulator.setTones({{1.5e9, -30}});
    tell(":FREQ:CARR:SEAR ");
    tell(":LPL:STAT 1");
    EXPECT_EQ(ask(":LPL:STAT?"), "1\n");
    expectNoError();

    tell(":Inst ADEMOD");
    // The second high-pass row leaves the filter at OFF, which the end of the test relies on to
    // show that the refused 40Hz changed nothing.
    const struct {
        const char *header;
        const char *value;
    } filters[] = {
        {":FILT:HPAS:FREQ", "20Hz"},
        {":FILT:HPAS:FREQ", "OFF"},
        {":FILT:LPAS:FREQ", "3kHz"},
        {":FILT:LPAS:FREQ", "300kHz"},
        {":FILT:DEMP:TCON", "750us"},
        {":FILT:DEMP:TCON", "25us"},
    };
    for (const auto &f : filters) {
        SCOPED_TRACE(f.value);
        tell(std::string(f.header) + " " + f.value);
        EXPECT_EQ(ask(std::string(f.header) + "?"), std::string(f.value) + "\n");
    }
    expectNoError();
    tell(":FILT:HPAS:FREQ 40Hz");
    EXPECT_EQ(errorCode(), "-224");
    // 3kHz was accepted above, so the unit must be compared together with the number.
    tell(":FILT:LPAS:FREQ 3ms");
    EXPECT_EQ(errorCode(), "-224") << "the right number in the wrong unit";
    EXPECT_EQ(ask(":FILT:HPAS:FREQ?"), "OFF\n");
}

TEST_F(Applications, TheCarrierSearchFindsTheStrongestSignal)
{
    tell(":Inst PNOISE");
    tell(":FREQ:CARR:SEAR");
    EXPECT_EQ(errorCode(), "-221") << "nothing to find";
    // The strongest tone, -10 at 2.5 GHz, is neither first nor last in the list or in frequency,
    // so a search that simply took an end would fail.
    emulator.setTones({{1.5e9, -30}, {2.5e9, -10}, {4e9, -20}});
    tell(":FREQ:CARR:SEAR");
    EXPECT_EQ(ask(":FREQ:CARR?"), "2500000000\n");
    expectNoError();
}

}  // namespace
}  // namespace zemro::sim::testing
