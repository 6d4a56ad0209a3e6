// SPDX-License-Identifier: MIT
// Commands that change several settings at once: couple all, the span
// presets, the resolution filter's type and a trace's type, as an
// analyzer does them, and the errors of a malformed one.
#include <string>

#include "sim_fixture.h"

namespace zemro::sim::testing {
namespace {

class ConfigurationCommands : public EmulatorTest {
protected:
    std::string ask(const std::string &query) { return client.query(query + "\n"); }
    void send(const std::string &command) { ASSERT_TRUE(client.send(command + "\n")); }
    std::string edges() { return ask(":FREQ:STAR?") + ask(":FREQ:STOP?"); }
};

TEST_F(ConfigurationCommands, CoupleAllPutsTheCoupledSettingsBackOnAuto)
{
    send(":BAND 1000;:BAND:VID 300;:SWE:TIME 2;:POW:ATT 40");
    EXPECT_EQ(ask(":BAND:AUTO?") + ask(":SWE:TIME:AUTO?") + ask(":POW:ATT:AUTO?"), "0\n0\n0\n");
    send(":COUPle ALL");
    EXPECT_EQ(ask(":BAND:AUTO?") + ask(":BAND:VID:AUTO?") + ask(":SWE:TIME:AUTO?") + ask(":POW:ATT:AUTO?"),
              "1\n1\n1\n1\n");
    // The values follow again: the full span's bandwidth, the reference level's attenuation.
    EXPECT_EQ(ask(":BAND?") + ask(":BAND:VID?") + ask(":POW:ATT?"), "3000000\n3000000\n10\n");
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

TEST_F(ConfigurationCommands, SpanPresetsMoveStartAndStop)
{
    send(":FREQ:STAR 1e9;STOP 3e9");
    const struct {
        const char *command;
        const char *edges;
    } steps[] = {
        {":FREQ:SPAN 0Hz", "2000000000\n2000000000\n"},
        {":FREQ:SPAN:PREV", "1000000000\n3000000000\n"},  // the span before zero span, around the centre
        {":FREQ:SPAN:PREVious", "2000000000\n2000000000\n"},
        {":SENSe:FREQuency:SPAN:FULL", "0\n26500000000\n"},
        {":FREQ:SPAN 1e9", "12750000000\n13750000000\n"},
        {":FREQ:CENT 5e9", "4500000000\n5500000000\n"},  // a move is no change of span
        {":FREQ:SPAN:PREV", "0\n10000000000\n"},         // the full span again, shrunk to fit around the centre
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.command);
        send(s.command);
        EXPECT_EQ(edges(), s.edges);
    }
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
    // After a reset nothing came before: the previous span is the present one.
    send("*RST;:FREQ:SPAN:PREV");
    EXPECT_EQ(edges(), "0\n26500000000\n");
}

TEST_F(ConfigurationCommands, TheFilterTypeKeepsItsKeyword)
{
    EXPECT_EQ(ask(":BAND:TYPE?"), "DB3\n");
    for (const auto &[set, reply] : {std::pair{"IMPulse", "IMP\n"}, {"NOIS", "NOIS\n"}, {"db6", "DB6\n"}}) {
        send(std::string(":SENSe:BANDwidth:RESolution:TYPE ") + set);
        EXPECT_EQ(ask(":BAND:TYPE?"), reply);
    }
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

TEST_F(ConfigurationCommands, ATraceTypeSetsTheModeItsSweepsUse)
{
    send(":TRACE3:TYPE MAXHold");
    EXPECT_EQ(ask(":TRAC3:MODE?"), "MAXH\n");
    EXPECT_EQ(ask(":TRAC3:TYPE?"), "3\n");
    send(":TRAC3:TYPE averAGE");
    EXPECT_EQ(ask(":TRAC3:MODE?"), "AVER\n");
    EXPECT_EQ(ask(":TRAC:MODE?"), "WRIT\n") << "the other traces keep theirs";
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

TEST_F(ConfigurationCommands, MalformedCommandsRaiseTheirErrors)
{
    const struct {
        const char *command;
        const char *error;
    } cases[] = {
        {":COUP ALL,ALL", "-108"},
        {":COUP", "-109"},
        {":COUP AUTO", "-224"},
        {":COUP 1", "-104"},
        {":FREQ:SPAN:FULL 1", "-108"},
        {":FREQ:SPAN:FULL?", "-113"},
        {":BAND:TYPE NORMal", "-224"},
        {":TRACE1:TYPE VIEW", "-224"},
        {":TRACE7:TYPE WRITe", "-114"},
        {":TRACE1:TYPE", "-109"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        send(c.command);
        EXPECT_EQ(nextError().substr(0, 4), c.error);
    }
    EXPECT_EQ(ask(":TRAC:MODE?"), "WRIT\n");
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

}  // namespace
}  // namespace zemro::sim::testing
