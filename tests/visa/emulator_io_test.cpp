// SPDX-License-Identifier: MIT
// The I/O layer against the emulated analyzer: SCPI exchanges as the driver
// makes them, and the instrument's misbehaviour on demand.
#include <chrono>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "test_transport.h"

using namespace std::chrono_literals;

// Runs formatted and raw VISA calls on the fixture's session `vi` and compares what the caller
// gets with what the emulator received or was told to send. Replies are scripted on `emulator`
// before the query that fetches them, and error queries consume a pushed entry. One expectation
// depends on the transport, since a cut reply ends differently on a raw socket than on a framed
// protocol.
class EmulatorIo : public zemro::test::EmulatorFixture {};

TEST_F(EmulatorIo, SettingAndQueryingANumber)
{
    ASSERT_EQ(viPrintf(vi, ":SENS:FREQ:STAR %lf\n", 1.5e9), VI_SUCCESS);
    double start = 0;
    ASSERT_EQ(viQueryf(vi, ":SENS:FREQ:STAR?\n", "%lf", &start), VI_SUCCESS);
    EXPECT_EQ(start, 1.5e9);
    // Both the setting and the query must be recorded before index 0 is read.
    ASSERT_TRUE(emulator->waitForMessages(2, 2s));
    EXPECT_EQ(emulator->messages()[0], ":SENS:FREQ:STAR 1500000000.000000\n");
}

TEST_F(EmulatorIo, ErrorQueueAndIdentification)
{
    emulator->pushError(-222, "Data out of range");
    // Starts at a value neither reply carries, so a scan that stores nothing fails the check.
    ViInt32 code = 1;
    char msg[257] = "";
    ASSERT_EQ(viPrintf(vi, ":SYST:ERR?\n"), VI_SUCCESS);
    // The set stops at the closing quote; 256 characters plus the terminator fill `msg` exactly.
    ASSERT_EQ(viScanf(vi, "%ld,\"%256[^\"]", &code, msg), VI_SUCCESS);
    EXPECT_EQ(code, -222);
    EXPECT_STREQ(msg, "Data out of range");
    ASSERT_EQ(viPrintf(vi, ":SYST:ERR?\n"), VI_SUCCESS);
    ASSERT_EQ(viScanf(vi, "%ld,\"%256[^\"]", &code, msg), VI_SUCCESS);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(msg, "No error");

    emulator->setByteByByte(true);
    ASSERT_EQ(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);
    ViByte idn[512];
    ViUInt32 n = 0;
    ASSERT_EQ(viRead(vi, idn, 511, &n), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(idn), n), "ZOLVEK,ZK9020,100042,2.01.05\n");
}

TEST_F(EmulatorIo, TraceBlockReadTheDriversWay)
{
    std::vector<double> values(1000);
    // Steps of 0.125 are exact in binary, from -100 to 24.875, so the vectors can be compared with
    // plain equality.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = -100.0 + 0.125 * static_cast<double>(i);
    // The 4 says four length digits follow: 8000 bytes, or 1000 doubles of 8.
    std::string block = "#48000";
    block.append(reinterpret_cast<const char *>(values.data()), 8000);
    block += "\n";
    emulator->overrideReply(":TRAC? TRACE1", block);
    ASSERT_EQ(viPrintf(vi, ":TRAC? %s\n", "TRACE1"), VI_SUCCESS);
    // A data byte may equal the newline, which would end the block read early.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_FALSE), VI_SUCCESS);
    ViByte c = 0;
    ViUInt32 n;
    for (int i = 0; i < 100 && c != '#'; ++i) viRead(vi, &c, 1, &n);
    ASSERT_EQ(c, '#');
    viRead(vi, &c, 1, &n);
    char len[10] = "";
    // `c` is '4' here, so four bytes are read; the zeroed array supplies the terminator.
    ASSERT_EQ(viRead(vi, reinterpret_cast<ViByte *>(len), c - '0', &n), VI_SUCCESS_MAX_CNT);
    ASSERT_STREQ(len, "8000");
    std::vector<double> got(1000);
    ASSERT_EQ(viRead(vi, reinterpret_cast<ViByte *>(got.data()), 8000, &n), VI_SUCCESS_MAX_CNT);
    viRead(vi, &c, 1, &n);
    EXPECT_EQ(c, '\n');
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(got, values);
}

TEST_F(EmulatorIo, MisbehavingInstrument)
{
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    double d = -1;
    emulator->setSilent(true);
    EXPECT_EQ(viQueryf(vi, "*OPC?\n", "%lf", &d), VI_ERROR_TMO);
    emulator->setSilent(false);

    emulator->cutNextReply(3);
    emulator->overrideReply("*IDN?", "ZOLVEK,ZK9020,1,2\n", 1);
    char idn[64] = "";
    ViInt32 size = 64;
    if (zemro::testing::testProtocol() == zemro::sim::Protocol::Socket) {
        EXPECT_EQ(viQueryf(vi, "*IDN?\n", "%#s", &size, idn), VI_ERROR_TMO);
    } else {
        // A framed server ends the cut reply with END: the reply is what came.
        EXPECT_EQ(viQueryf(vi, "*IDN?\n", "%#s", &size, idn), VI_SUCCESS);
        EXPECT_STREQ(idn, "ZOL");
    }

    // With a 20 s timeout, an answer within 10 s must come from noticing the closed connection,
    // not from the timeout expiring.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 20000), VI_SUCCESS);
    emulator->closeOnQuery("*OPC?");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(viQueryf(vi, "*OPC?\n", "%lf", &d), VI_ERROR_CONN_LOST);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
}

TEST_F(EmulatorIo, DeviceClearDropsAnUnreadReply)
{
    ASSERT_EQ(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);
    ASSERT_TRUE(emulator->waitForMessages(1, 2s));
    std::this_thread::sleep_for(50ms);  // let the reply reach our socket
    EXPECT_EQ(viClear(vi), VI_SUCCESS);
    double opc = 0;
    // An identification string left over would be scanned here in place of the 1.
    ASSERT_EQ(viQueryf(vi, "*OPC?\n", "%lf", &opc), VI_SUCCESS);
    EXPECT_EQ(opc, 1.0);
}
