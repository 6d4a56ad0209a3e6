// SPDX-License-Identifier: MIT
// The status byte and event status register as an instrument keeps them,
// and the service request raised when they share a bit with *SRE.
#include <chrono>
#include <string>
#include <thread>

#include "sim_fixture.h"

namespace zemro::sim::testing {
namespace {

using std::chrono::milliseconds;

class StatusRegisters : public EmulatorTest {
protected:
    void SetUp() override
    {
        EmulatorTest::SetUp();
        emulator.setMaxSweepDuration(milliseconds(500));
        client.send("SENS:SWE:TIME 0.1\n");
    }
    // Waits for the sweep to end, through the instrument's own hold.
    void awaitSweep() { ASSERT_EQ(client.query("*OPC?\n"), "1\n"); }
};

TEST_F(StatusRegisters, EnableRegistersReadBackWhatWasSet)
{
    client.send("*SRE 48;*ESE 61\n");
    EXPECT_EQ(client.query("*SRE?\n"), "48\n");
    EXPECT_EQ(client.query("*ESE?\n"), "61\n");
    EXPECT_EQ(client.query("SYST:ERR?\n"), "0,\"No error\"\n");
}

// *OPC sets ESR bit 0 only once the sweep ends; with *ESE 1 and *SRE 32 the
// status byte then shows ESB and RQS, and one service request is raised,
// without anyone asking in between.  *ESR? reads and clears: RQS falls, and
// the next sweep raises the next request.
TEST_F(StatusRegisters, OperationCompleteRaisesOneRequestPerRise)
{
    client.send("*CLS;*SRE 32;*ESE 1\n");
    EXPECT_EQ(client.query("*STB?\n"), "0\n");
    const std::uint64_t before = emulator.serviceRequestCount();
    client.send(":INIT;*OPC\n");
    EXPECT_EQ(client.query("*STB?\n"), "0\n") << "the sweep is still running";
    awaitSweep();
    for (int i = 0; i < 200 && emulator.serviceRequestCount() == before; ++i) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_EQ(emulator.serviceRequestCount(), before + 1);
    EXPECT_EQ(emulator.statusByte(), 0x60);
    EXPECT_EQ(client.query("*STB?\n"), "96\n");
    EXPECT_EQ(client.query("*ESR?\n"), "1\n");
    EXPECT_EQ(client.query("*STB?\n"), "0\n");

    client.send(":INIT;*OPC\n");
    awaitSweep();
    for (int i = 0; i < 200 && emulator.serviceRequestCount() == before + 1; ++i)
        std::this_thread::sleep_for(milliseconds(5));
    EXPECT_EQ(emulator.serviceRequestCount(), before + 2);
}

// Without the enable bits nothing is requested, though ESR bit 0 is set.
TEST_F(StatusRegisters, NoRequestWithoutTheEnableRegisters)
{
    for (const char *enable : {"*SRE 0;*ESE 1\n", "*SRE 32;*ESE 0\n"}) {
        SCOPED_TRACE(enable);
        client.send(std::string("*CLS;") + enable);
        const std::uint64_t before = emulator.serviceRequestCount();
        client.send(":INIT;*OPC\n");
        awaitSweep();
        EXPECT_EQ(client.query("*ESR?\n"), "1\n");
        EXPECT_EQ(emulator.serviceRequestCount(), before);
    }
}

// An error in a command sets its ESR bit (command error, 32); enabled, it
// requests service as the instrument's own doing, no sweep needed.
TEST_F(StatusRegisters, ACommandErrorRequestsServiceWhenEnabled)
{
    client.send("*CLS;*SRE 32;*ESE 32\n");
    const std::uint64_t before = emulator.serviceRequestCount();
    client.send(":NO:SUCH:COMMAND\n");
    EXPECT_EQ(client.query("*STB?\n"), "100\n");  // error queue, ESB, RQS
    for (int i = 0; i < 200 && emulator.serviceRequestCount() == before; ++i) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_EQ(emulator.serviceRequestCount(), before + 1);
    client.send("*CLS\n");
    EXPECT_EQ(client.query("*STB?\n"), "0\n");
}

}  // namespace
}  // namespace zemro::sim::testing
