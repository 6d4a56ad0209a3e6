// SPDX-License-Identifier: MIT
// The VXI-11 transport against an emulator that misbehaves on demand: every
// fault ends in a clear status, never a hang, and the session still closes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "emulator.h"
#include "emulator_fixture.h"
#include "test_transport.h"
#include "platform/visa/visa.h"
#include "servers/vxi11_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using zemro::sim::Emulator;
using zemro::sim::EmulatorOptions;
using zemro::sim::Protocol;
using zemro::sim::Vxi11Server;

class Vxi11Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        EmulatorOptions o;
        o.protocol = Protocol::Vxi11;
        o.bindAddress = zemro::testing::uniqueLoopbackAddress();
        sim = std::make_unique<Emulator>(o);
        ASSERT_TRUE(sim->start()) << "the VXI-11 server needs port 111 of a loopback address (root or CAP_NET_BIND_SERVICE)";
        server = dynamic_cast<Vxi11Server *>(sim->framedServer());
        ASSERT_NE(server, nullptr);
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    }
    void TearDown() override
    {
        if (rm != VI_NULL) viClose(rm);
        sim.reset();
    }

    ViStatus open(ViSession &vi, ViUInt32 timeoutMs = 2000)
    {
        vi = VI_NULL;
        ViStatus st = viOpen(rm, sim->resource().c_str(), VI_NULL, 2000, &vi);
        if (st >= VI_SUCCESS) {
            EXPECT_EQ(zemro::test::applyDriverIoSettings(vi), VI_SUCCESS);
            viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeoutMs);
        }
        return st;
    }

    static std::string idn(ViSession vi, ViStatus &st)
    {
        char text[256] = "";
        st = viQueryf(vi, "*IDN?\n", "%255[^\n]", text);
        return text;
    }

    std::unique_ptr<Emulator> sim;
    Vxi11Server *server = nullptr;
    ViSession rm = VI_NULL;
};

// Every open asks the portmapper over a TCP connection of its own: the
// server must let go of each once the client has, or a long-running
// emulator runs out of descriptors after some thousands of clients.
TEST_F(Vxi11Faults, TheServerLetsGoOfEveryConnectionAClientClosed)
{
    auto descriptors = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    ViSession vi = VI_NULL;
    ASSERT_EQ(open(vi), VI_SUCCESS);  // the first open sets up what stays (the client's own state)
    viClose(vi);
    const std::size_t before = descriptors();
    constexpr int kSessions = 40;
    for (int i = 0; i < kSessions; ++i) {
        ASSERT_EQ(open(vi), VI_SUCCESS);
        ASSERT_EQ(viClose(vi), VI_SUCCESS);
    }
    // The server reaps finished connections between accepts (every 100 ms at most).
    std::size_t after = descriptors();
    for (int wait = 0; wait < 40 && after > before + 2; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        after = descriptors();
    }
    EXPECT_LE(after, before + 2) << kSessions << " sessions opened and closed";
}

TEST_F(Vxi11Faults, OpeningFailsWithoutAHandleWhenThePortmapperOrTheLinkSaysNo)
{
    struct Case {
        const char *what;
        void (Vxi11Server::*knob)(bool);
    };
    for (const Case &c : {Case{"the portmapper answers port 0", &Vxi11Server::setNoPort},
                          Case{"create_link answers an error", &Vxi11Server::setRefuseLink}}) {
        SCOPED_TRACE(c.what);
        (server->*c.knob)(true);
        ViSession vi = 1234;
        EXPECT_EQ(open(vi), VI_ERROR_RSRC_NFOUND);
        EXPECT_EQ(vi, static_cast<ViSession>(VI_NULL));
        EXPECT_EQ(server->linkCount(), 0u);
        (server->*c.knob)(false);
        ASSERT_EQ(open(vi), VI_SUCCESS);  // and the same instrument opens once it agrees
        EXPECT_EQ(viClose(vi), VI_SUCCESS);
    }
}

// The time-out is one deadline over the call on VXI-11 too: whether the
// instrument answers "I/O timeout" itself (silent) or not at all (its reads
// or its writes swallowed), the call ends at the time-out, not before it and
// not half a second after it as when each RPC waited 500 ms past its I/O
// time-out.  The upper bound is loose for a loaded host.
TEST_F(Vxi11Faults, AStalledInstrumentEndsTheCallAtItsTimeout)
{
    // The stalled call: a query, or a write that must not count as sent.
    const auto query = [](ViSession vi) {
        ViStatus st;
        idn(vi, st);
        return st;
    };
    const auto write = [](ViSession vi) {
        const char command[] = "*CLS\n";
        ViUInt32 sent = 0;
        ViStatus st = viWrite(vi, reinterpret_cast<ViConstBuf>(command), sizeof command - 1, &sent);
        EXPECT_EQ(sent, 0u);
        return st;
    };
    struct Case {
        const char *what;
        void (*stall)(Emulator &, Vxi11Server &, bool);
        ViStatus (*call)(ViSession);
    };
    for (const Case &c :
         {Case{"silent: the instrument answers I/O timeout", [](Emulator &e, Vxi11Server &, bool on) { e.setSilent(on); },
               query},
          Case{"no answer to the read at all", [](Emulator &, Vxi11Server &s, bool on) { s.setSwallowReads(on); },
               query},
          // An instrument that takes no more input.
          Case{"no answer to the write at all", [](Emulator &, Vxi11Server &s, bool on) { s.setSwallowWrites(on); },
               write}}) {
        SCOPED_TRACE(c.what);
        constexpr int kTimeoutMs = 1000;
        ViSession vi;
        ASSERT_EQ(open(vi, kTimeoutMs), VI_SUCCESS);
        c.stall(*sim, *server, true);
        auto t0 = Clock::now();
        const ViStatus stalled = c.call(vi);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        EXPECT_EQ(stalled, VI_ERROR_TMO);
        EXPECT_GE(ms, kTimeoutMs);
        EXPECT_LT(ms, kTimeoutMs + kTimeoutMs / 20);
        c.stall(*sim, *server, false);
        // The link goes on (or is made anew): the next query gets its own answer at once.
        t0 = Clock::now();
        ViStatus st;
        EXPECT_EQ(idn(vi, st).rfind("ZOLVEK,", 0), 0u);
        EXPECT_GE(st, VI_SUCCESS);
        EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(kTimeoutMs / 2));
        EXPECT_EQ(viClose(vi), VI_SUCCESS);
    }
}

// A long command does not stop the link taking input: the write after a
// "*WAI" is answered at once, and a serial poll answers once the commands
// written before it have run.
TEST_F(Vxi11Faults, TheLinkTakesWritesWhileACommandRuns)
{
    constexpr int kTimeoutMs = 300;
    ViSession vi;
    ASSERT_EQ(open(vi, 5000), VI_SUCCESS);
    sim->setMaxSweepDuration(std::chrono::milliseconds(1500));
    ASSERT_EQ(viPrintf(vi, ":SWE:TIME 1.5;:INIT:CONT OFF\n"), VI_SUCCESS);
    ASSERT_EQ(viPrintf(vi, ":INIT;*WAI\n"), VI_SUCCESS);
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, kTimeoutMs);
    auto t0 = Clock::now();
    EXPECT_EQ(viPrintf(vi, "*ESE 1;*OPC\n"), VI_SUCCESS);
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(kTimeoutMs / 2));
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, 5000);
    ViUInt16 stb = 0;
    EXPECT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(1000));  // it waited for the sweep
    EXPECT_EQ(stb & 0x20, 0x20);                                    // the write after "*WAI" had run: operation complete
    ViStatus st;
    EXPECT_EQ(idn(vi, st).rfind("ZOLVEK,", 0), 0u);
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

TEST_F(Vxi11Faults, ConnectionDroppedMidReadIsConnectionLostForGood)
{
    ViSession vi;
    ASSERT_EQ(open(vi), VI_SUCCESS);
    server->dropNextRead();
    ViStatus st;
    idn(vi, st);
    EXPECT_EQ(st, VI_ERROR_CONN_LOST);
    ViUInt32 n = 0;
    EXPECT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*CLS\n"), 5, &n), VI_ERROR_CONN_LOST);
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

TEST_F(Vxi11Faults, AReplyWithAnRpcOrXdrErrorIsAnIoErrorAndTheLinkGoesOn)
{
    ViSession vi;
    ASSERT_EQ(open(vi), VI_SUCCESS);
    for (bool rpc : {true, false}) {
        SCOPED_TRACE(rpc ? "RPC error" : "XDR error");
        server->spoilNextReply(rpc);
        ViUInt32 n = 0;
        EXPECT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*CLS\n"), 5, &n), VI_ERROR_IO);
        ViStatus st;
        EXPECT_EQ(idn(vi, st).rfind("ZOLVEK,", 0), 0u);
        EXPECT_GE(st, VI_SUCCESS);
    }
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

TEST_F(Vxi11Faults, AWriteLargerThanTheLinkTakesGoesInPiecesWithEndOnTheLast)
{
    server->setMaxRecvSize(1024);  // the smallest the protocol allows
    ViSession vi;
    ASSERT_EQ(open(vi), VI_SUCCESS);
    std::string message;
    for (int i = 0; message.size() < 4000; ++i) message += ":FREQ:STAR " + std::to_string(1000 + i) + ";";
    message += ":FREQ:STAR 12345\n";
    server->clearWrites();
    sim->clearLog();
    ViUInt32 n = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>(message.data()), static_cast<ViUInt32>(message.size()), &n),
              VI_SUCCESS);
    EXPECT_EQ(n, message.size());
    auto pieces = server->writes();
    ASSERT_EQ(pieces.size(), (message.size() + 1023) / 1024);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].bytes, i + 1 < pieces.size() ? 1024u : message.size() % 1024) << i;
        EXPECT_EQ(pieces[i].end, i + 1 == pieces.size()) << i;
    }
    char start[64] = "";
    ASSERT_GE(viQueryf(vi, "FREQ:STAR?\n", "%63[^\n]", start), VI_SUCCESS);
    EXPECT_STREQ(start, "12345");
    ASSERT_GE(sim->messages().size(), 1u);
    EXPECT_EQ(sim->messages()[0], message) << "the pieces make one message again";
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

TEST_F(Vxi11Faults, AFormattedMessageLongerThanTheBufferEndsOnlyWithItsLastPiece)
{
    ViSession vi;
    ASSERT_EQ(open(vi), VI_SUCCESS);  // 4000-byte write buffer
    std::string units;
    for (int i = 0; units.size() < 6000; ++i) units += ":FREQ:STAR " + std::to_string(1000 + i) + ";";
    server->clearWrites();
    ASSERT_EQ(viPrintf(vi, "%s:FREQ:STAR 777\n", units.c_str()), VI_SUCCESS);
    char start[64] = "";
    ASSERT_GE(viQueryf(vi, "FREQ:STAR?\n", "%63[^\n]", start), VI_SUCCESS);
    EXPECT_STREQ(start, "777") << "the message ran once, whole";
    auto pieces = server->writes();
    ASSERT_GE(pieces.size(), 3u);  // two of the long message, then the query
    EXPECT_FALSE(pieces[0].end) << "a full buffer is no end of the message";
    EXPECT_TRUE(pieces[1].end);
    EXPECT_EQ(pieces[0].bytes + pieces[1].bytes, units.size() + 15);
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

TEST_F(Vxi11Faults, ClosingWhileAReadWaitsEndsItAtOnce)
{
    ViSession vi;
    ASSERT_EQ(open(vi, 10000), VI_SUCCESS);
    sim->setSilent(true);
    ViStatus st = VI_SUCCESS;
    auto t0 = Clock::now();
    std::thread reader([&] { idn(vi, st); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
    reader.join();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
    EXPECT_LT(st, VI_SUCCESS);
}

TEST_F(Vxi11Faults, DeviceClearDropsAPendingReply)
{
    ViSession vi;
    ASSERT_EQ(open(vi), VI_SUCCESS);
    ViUInt32 n = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &n), VI_SUCCESS);
    ASSERT_TRUE(sim->waitForMessages(1, std::chrono::seconds(2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reply is ready on the instrument
    EXPECT_EQ(viClear(vi), VI_SUCCESS);
    char text[64] = "";
    ASSERT_GE(viQueryf(vi, "FREQ:STAR?\n", "%63[^\n]", text), VI_SUCCESS);
    EXPECT_EQ(std::string(text).find("ZOLVEK"), std::string::npos) << "the old reply was cleared: " << text;
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

}  // namespace

namespace {

TEST_F(Vxi11Faults, TheStatusByteIsASerialPollBesideTheData)
{
    ViSession vi;
    ASSERT_EQ(open(vi), VI_SUCCESS);
    server->clearWrites();
    ViUInt16 stb = 0xBEEF;
    ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x00);
    EXPECT_TRUE(server->writes().empty()) << "a serial poll sends no command";

    // A query not yet read: message available.  A reply read in part: what
    // was read ahead of the caller stays for the caller.
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, nullptr), VI_SUCCESS);
    ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x10);
    ViByte text[64];
    ViUInt32 n = 0;
    ASSERT_EQ(viRead(vi, text, 3, &n), VI_SUCCESS_MAX_CNT);
    sim->pushError(-222, "Data out of range");
    ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x04);
    ASSERT_EQ(viRead(vi, text + 3, sizeof text - 3, &n), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(text), 3 + n), "ZOLVEK,ZK9020,100042,2.01.05\n");
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

TEST_F(Vxi11Faults, AFailedSerialPollSaysWhy)
{
    ViSession vi;
    ASSERT_EQ(open(vi), VI_SUCCESS);
    ViUInt16 stb = 0xBEEF;
    for (bool rpc : {true, false}) {
        SCOPED_TRACE(rpc ? "RPC error" : "XDR error");
        server->spoilNextReply(rpc);
        EXPECT_EQ(viReadSTB(vi, &stb), VI_ERROR_IO);
        EXPECT_EQ(stb, 0xBEEF);
    }
    ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);  // the link goes on
    EXPECT_EQ(stb, 0x00);
    sim->closeConnections();
    EXPECT_EQ(viReadSTB(vi, &stb), VI_ERROR_CONN_LOST);
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

}  // namespace
