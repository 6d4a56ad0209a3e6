// SPDX-License-Identifier: MIT
// The HiSLIP transport against the emulator's HiSLIP server: the opening,
// message ids, device clear, the status byte, the lock, and every fault the
// server can be switched to.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZEMRO.h"
#include "emulator.h"
#include "servers/hislip_server.h"
#include "platform/visa/hislip_transport.h"
#include "platform/ivi/ivi.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/tcp_transport.h"
#include "traced_child.h"
#include "platform/visa/visa.h"

using namespace std::chrono_literals;
using zemro::sim::HislipServer;
using zemro::visa::Deadline;
using zemro::visa::HislipControl;
using zemro::visa::Transport;

namespace {

class Hislip : public ::testing::Test {
protected:
    void SetUp() override
    {
        zemro::sim::EmulatorOptions o;
        o.protocol = zemro::sim::Protocol::Hislip;
        emulator = std::make_unique<zemro::sim::Emulator>(o);
        ASSERT_TRUE(emulator->start());
        server = dynamic_cast<HislipServer *>(emulator->framedServer());
        ASSERT_NE(server, nullptr);
        ASSERT_EQ(zemro::visa::parseResourceName(emulator->resource().c_str(), name), VI_SUCCESS);
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    }
    void TearDown() override
    {
        if (transport) transport->close();
        transport.reset();
        viClose(rm);
        emulator->stop();
    }

    ViStatus openTransport(std::string *why = nullptr)
    {
        return zemro::visa::openHislipTransport(name, 1, false, Deadline::after(2000), transport, &control, why);
    }

    // One query straight on the transport: the reply up to its end.
    ViStatus query(const std::string &command, std::string &reply, ViUInt32 ms = 1000)
    {
        reply.clear();
        const Deadline deadline = Deadline::after(ms);
        std::size_t sent = 0;
        ViStatus st = transport->write(reinterpret_cast<const ViByte *>(command.data()), command.size(), deadline, sent);
        for (int round = 0; st >= VI_SUCCESS && round < 10000; ++round) {
            ViByte buf[256];
            std::size_t got = 0;
            bool end = false;
            st = transport->read(buf, sizeof buf, deadline, got, end);
            reply.append(reinterpret_cast<const char *>(buf), got);
            if (end) break;
        }
        return st;
    }

    ViSession openSession(ViAccessMode mode = VI_NULL, ViStatus *status = nullptr)
    {
        ViSession vi = VI_NULL;
        ViStatus st = viOpen(rm, emulator->resource().c_str(), mode, 2000, &vi);
        if (status) *status = st;
        return vi;
    }

    std::unique_ptr<zemro::sim::Emulator> emulator;
    HislipServer *server = nullptr;
    zemro::visa::ResourceName name;
    ViSession rm = VI_NULL;
    std::unique_ptr<Transport> transport;
    HislipControl *control = nullptr;
};

TEST_F(Hislip, ResourceStringsTakeTheHislipDeviceAndPort)
{
    EXPECT_EQ(name.kind, zemro::visa::ResourceKind::HislipInstr);
    EXPECT_EQ(name.port, server->port());
    zemro::visa::ResourceName plain;
    ASSERT_EQ(zemro::visa::parseResourceName("TCPIP0::10.1.2.3::hislip0::INSTR", plain), VI_SUCCESS);
    EXPECT_EQ(plain.port, zemro::visa::hislip::kDefaultPort);
}

TEST_F(Hislip, SessionQueriesTheAnalyzerAndNegotiatesTheMessageSize)
{
    ASSERT_EQ(openTransport(), VI_SUCCESS);
    EXPECT_NE(control->sessionId(), 0);
    EXPECT_EQ(control->serverMaximumMessageSize(), HislipServer::kMaxPayload);
    std::string reply;
    ASSERT_EQ(query("*IDN?\n", reply), VI_SUCCESS);
    EXPECT_EQ(reply, emulator->options().identification + "\n");

    ViSession vi = openSession();
    ASSERT_NE(vi, VI_NULL);
    char idn[256] = "";
    EXPECT_EQ(viQueryf(vi, "*IDN?\n", "%255[^\n]", idn), VI_SUCCESS);
    EXPECT_EQ(emulator->options().identification, idn);
    EXPECT_EQ(server->sessionCount(), 2u);
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

TEST_F(Hislip, MessageIdsStepByTwoAndDeviceClearRestartsThem)
{
    ASSERT_EQ(openTransport(), VI_SUCCESS);
    std::string reply;
    for (std::uint32_t expected : {0xFFFFFF00u, 0xFFFFFF02u, 0xFFFFFF04u}) {
        ASSERT_EQ(query("*OPC?\n", reply), VI_SUCCESS);
        EXPECT_EQ(server->lastMessageId(), expected);
    }
    std::size_t dropped = 0;
    ASSERT_EQ(transport->clear(dropped), VI_SUCCESS);
    ASSERT_EQ(query("*OPC?\n", reply), VI_SUCCESS);
    EXPECT_EQ(server->lastMessageId(), 0xFFFFFF00u);
    EXPECT_EQ(reply, "1\n");
}

// Only the messages sent since the last clear can be answered: a reply with
// the id just before the first of them (one the clear did away with) is out
// of step, after the clear as on a fresh session.
TEST_F(Hislip, AReplyToNoMessageSinceTheClearIsOutOfStep)
{
    ASSERT_EQ(openTransport(), VI_SUCCESS);
    std::string reply;
    for (bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "after a clear" : "fresh session");
        std::size_t dropped = 0;
        if (cleared) {
            ASSERT_EQ(transport->clear(dropped), VI_SUCCESS);
        }
        server->staleIdInNextReply();
        EXPECT_EQ(query("*IDN?\n", reply, 500), VI_ERROR_IO);
        EXPECT_NE(control->lastError().find("answers no message sent"), std::string::npos) << control->lastError();
        ASSERT_EQ(transport->clear(dropped), VI_SUCCESS);
        ASSERT_EQ(query("*OPC?\n", reply), VI_SUCCESS);
        EXPECT_EQ(reply, "1\n");
    }
}

// The clear of ZEMRO_Abort goes on the asynchronous channel and would reach
// a busy server before the abort itself, which the server may then drop; the
// abort is made sure of first, so the instrument always receives it.
TEST_F(Hislip, AbortReachesTheInstrumentBeforeTheClear)
{
    std::string resource = emulator->resource();
    ViSession vi = VI_NULL;
    ASSERT_EQ(ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<ViChar *>(""), &vi), VI_SUCCESS);
    ViInt32 done = 0;
    ASSERT_EQ(viQueryf(Ivi_IOSession(vi), "*OPC?\n", "%d", &done), VI_SUCCESS);  // the opening's commands have run
    server->delaySyncMessages(150ms);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        emulator->clearLog();
        EXPECT_EQ(ZEMRO_Abort(vi), VI_SUCCESS);
        EXPECT_EQ(emulator->messages(), std::vector<std::string>{":ABORt\n"});
    }
    server->delaySyncMessages(0ms);
    done = 0;
    EXPECT_EQ(viQueryf(Ivi_IOSession(vi), "*OPC?\n", "%d", &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);
    ZEMRO_close(vi);
}

// A message longer than the server takes at once, and one longer than the
// formatted-output buffer, each arrive as one program message.
TEST_F(Hislip, LongMessagesGoOutInPiecesThatEndOnce)
{
    ASSERT_EQ(openTransport(), VI_SUCCESS);
    const std::string huge = ":DISP:TEXT '" + std::string(HislipServer::kMaxPayload / 2 * 3, 'a') + "'\n";
    std::size_t sent = 0;
    ASSERT_EQ(transport->write(reinterpret_cast<const ViByte *>(huge.data()), huge.size(), Deadline::after(5000), sent),
              VI_SUCCESS);
    EXPECT_EQ(sent, huge.size());
    std::string reply;
    ASSERT_EQ(query("*OPC?\n", reply), VI_SUCCESS);
    EXPECT_EQ(emulator->messages().size(), 2u);
    // Each piece took an id of its own: Data 0xFFFFFF00, DataEnd 0xFFFFFF02.
    EXPECT_EQ(server->lastMessageId(), 0xFFFFFF04u);

    // Ended at every buffer flush, the message would be parsed in pieces, and
    // a piece that starts or ends inside a header is an error.
    ViSession vi = openSession();
    ASSERT_NE(vi, VI_NULL);
    ASSERT_EQ(viPrintf(vi, "*CLS\n"), VI_SUCCESS);
    std::string many;
    for (int i = 0; i < 500; ++i) many += ":SENS:FREQ:STAR 1000000;";
    many.pop_back();
    ASSERT_EQ(viPrintf(vi, "%s\n", many.c_str()), VI_SUCCESS);
    ViInt32 code = 1;
    char message[256] = "";
    ASSERT_EQ(viQueryf(vi, ":SYST:ERR?\n", "%ld,%255[^\n]", &code, message), VI_SUCCESS);
    EXPECT_EQ(code, 0) << message;
    viClose(vi);
}

TEST_F(Hislip, DeviceClearDropsAReplyInProgress)
{
    ViSession vi = openSession();
    ASSERT_NE(vi, VI_NULL);
    ASSERT_EQ(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);
    ASSERT_TRUE(emulator->waitForMessages(1, 2s));
    EXPECT_EQ(viClear(vi), VI_SUCCESS);
    ViInt32 done = 0;
    EXPECT_EQ(viQueryf(vi, "*OPC?\n", "%d", &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);
    viClose(vi);
}

TEST_F(Hislip, DeviceClearDropsALargeReplyStillStreaming)
{
    emulator->overrideReply("*IDN?", std::string(std::size_t{8} << 20, 'x') + "\n");
    ViSession vi = openSession();
    ASSERT_NE(vi, VI_NULL);
    char head[16];
    ViUInt32 got = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &got), VI_SUCCESS);
    ASSERT_EQ(viRead(vi, reinterpret_cast<ViPBuf>(head), sizeof head, &got), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(viClear(vi), VI_SUCCESS);
    ViInt32 done = 0;
    EXPECT_EQ(viQueryf(vi, "*OPC?\n", "%d", &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);
    viClose(vi);
}

// viReadSTB is AsyncStatusQuery: the analyzer's own status byte, with
// "message available" until the reply has been read whole, and no "*STB?"
// in the data stream.
TEST_F(Hislip, StatusByteIsTheAnalyzersOverTheAsynchronousChannel)
{
    ViSession vi = openSession();
    ASSERT_NE(vi, VI_NULL);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    const auto poll = [&] {
        ViUInt16 stb = 0xBEEF;
        EXPECT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
        return stb;
    };
    EXPECT_EQ(poll(), 0x00);
    emulator->pushError(-222, "Data out of range");
    EXPECT_EQ(poll(), 0x04);
    ASSERT_EQ(viPrintf(vi, "*CLS;*ESE 16;*SRE 32\n"), VI_SUCCESS);  // counted before the poll looks
    EXPECT_EQ(poll(), 0x00);

    ViUInt32 n = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &n), VI_SUCCESS);
    EXPECT_EQ(poll(), 0x10);
    EXPECT_EQ(poll(), 0x10);  // as long as it stays unread
    char idn[256];
    ASSERT_EQ(viRead(vi, reinterpret_cast<ViPBuf>(idn), sizeof idn, &n), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(poll(), 0x00);

    // The server's switch still overrides the model.
    server->setStatusByte(0x44);
    EXPECT_EQ(poll(), 0x44);
    server->setStatusByte(-1);
    EXPECT_EQ(poll(), 0x00);
    for (const auto &m : emulator->messages()) EXPECT_EQ(m.find("STB"), std::string::npos) << m;
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

// A silent instrument costs the poll its time-out; an answer that comes only
// after that time-out is not taken for the next poll's.
TEST_F(Hislip, StatusByteWithinTheTimeOutAndNeverALateAnswer)
{
    ViSession vi = openSession();
    ASSERT_NE(vi, VI_NULL);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    ViUInt16 stb = 0xBEEF;
    server->setSilent(true);
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(viReadSTB(vi, &stb), VI_ERROR_TMO);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1500ms);
    server->setSilent(false);
    EXPECT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x00);

    // The poll waits for the query before it to run, longer than we wait:
    // its answer (message available) comes late.
    emulator->setReplyDelay(600ms);
    ViUInt32 n = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*OPC?\n"), 6, &n), VI_SUCCESS);
    began = std::chrono::steady_clock::now();
    EXPECT_EQ(viReadSTB(vi, &stb), VI_ERROR_TMO);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1500ms);
    emulator->setReplyDelay(0ms);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    char reply[8];
    ASSERT_EQ(viRead(vi, reinterpret_cast<ViPBuf>(reply), 2, &n), VI_SUCCESS);  // the whole reply, END with its last byte
    std::this_thread::sleep_for(200ms);                                         // the late answer is in by now
    EXPECT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x00);
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

TEST_F(Hislip, AnExclusiveSessionKeepsOthersOut)
{
    ViSession first = openSession(VI_EXCLUSIVE_LOCK);
    ASSERT_NE(first, VI_NULL);
    ViStatus st = VI_SUCCESS;
    EXPECT_EQ(openSession(VI_EXCLUSIVE_LOCK, &st), VI_NULL);
    EXPECT_EQ(st, VI_ERROR_RSRC_LOCKED);
    ASSERT_EQ(viClose(first), VI_SUCCESS);
    // The lock goes with the session that held it.
    for (int round = 0; round < 200 && server->sessionCount() > 0; ++round) std::this_thread::sleep_for(5ms);
    ViSession again = openSession(VI_EXCLUSIVE_LOCK, &st);
    EXPECT_EQ(st, VI_SUCCESS);
    viClose(again);
}

TEST_F(Hislip, StoppingEndsConnectionsThatNeverSaidWhichChannelTheyAre)
{
    ASSERT_EQ(openTransport(), VI_SUCCESS);
    // A peer that connects and sends nothing, and one that sends half a header.
    std::unique_ptr<Transport> mute, half;
    ASSERT_EQ(zemro::visa::openTcpTransport("127.0.0.1", server->port(), Deadline::after(1000), mute), VI_SUCCESS);
    ASSERT_EQ(zemro::visa::openTcpTransport("127.0.0.1", server->port(), Deadline::after(1000), half), VI_SUCCESS);
    std::size_t sent = 0;
    ASSERT_EQ(half->write(reinterpret_cast<const ViByte *>("HS\0\0"), 4, Deadline::after(1000), sent), VI_SUCCESS);
    std::this_thread::sleep_for(20ms);
    const auto began = std::chrono::steady_clock::now();
    emulator->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
    std::string reply;
    EXPECT_EQ(query("*OPC?\n", reply), VI_ERROR_CONN_LOST);
}

TEST_F(Hislip, ARefusedProtocolVersionFailsTheOpenWithTheInstrumentsText)
{
    server->setRefuseVersion(true);
    std::string why;
    EXPECT_EQ(openTransport(&why), VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(why.find("version 2.0 is not supported"), std::string::npos) << why;
    ViStatus st = VI_SUCCESS;
    EXPECT_EQ(openSession(VI_NULL, &st), VI_NULL);
    EXPECT_EQ(st, VI_ERROR_RSRC_NFOUND);
    server->setRefuseVersion(false);
    EXPECT_EQ(openTransport(), VI_SUCCESS);
}

// Each fault: the status of the query it spoils, the text, and whether a
// device clear brings the session back or only closing it is left.
TEST_F(Hislip, FaultsGiveAClearStatusAndTextAndNoHang)
{
    struct Case {
        const char *what;
        std::function<void(HislipServer &)> arm;
        ViStatus status;
        const char *text;
        bool clearable;
    };
    const Case cases[] = {
        {"fatal error mid reply", [](HislipServer &s) { s.fatalInNextReply(); }, VI_ERROR_CONN_LOST,
         "fatal error 0: the instrument broke off", false},
        {"wrong message id", [](HislipServer &s) { s.wrongIdInNextReply(); }, VI_ERROR_IO, "answers no message sent",
         true},
        {"unknown message type", [](HislipServer &s) { s.unknownTypeInNextReply(); }, VI_ERROR_IO,
         "unknown type 99", true},
        {"payload beyond the maximum", [](HislipServer &s) { s.oversizeNextReply(); }, VI_ERROR_IO,
         "beyond the negotiated maximum", false},
        {"asynchronous channel closed", [](HislipServer &s) { s.closeAsyncChannels(); }, VI_ERROR_CONN_LOST,
         "closed the asynchronous channel", false},
        {"silent server", [](HislipServer &s) { s.setSilent(true); }, VI_ERROR_TMO, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(openTransport(), VI_SUCCESS);
        std::string reply;
        ASSERT_EQ(query("*OPC?\n", reply), VI_SUCCESS);
        c.arm(*server);
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(query("*IDN?\n", reply, 300), c.status);
        EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
        EXPECT_NE(control->lastError().find(c.text), std::string::npos) << control->lastError();
        std::size_t dropped = 0;
        if (c.clearable) {
            ASSERT_EQ(transport->clear(dropped), VI_SUCCESS);
            ASSERT_EQ(query("*OPC?\n", reply), VI_SUCCESS);
            EXPECT_EQ(reply, "1\n");
        } else if (c.status != VI_ERROR_TMO) {
            EXPECT_EQ(transport->clear(dropped), VI_ERROR_CONN_LOST);
            EXPECT_EQ(query("*OPC?\n", reply), VI_ERROR_CONN_LOST);
        }
        server->setSilent(false);
        transport->close();
        transport.reset();
    }
}

TEST_F(Hislip, ASilentServerTimesOutOnBothChannelsAndTheSessionRecovers)
{
    ViSession vi = openSession();
    ASSERT_NE(vi, VI_NULL);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    server->setSilent(true);
    char idn[256];
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(viQueryf(vi, "*IDN?\n", "%255[^\n]", idn), VI_ERROR_TMO);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
    // The clear waits on the asynchronous channel for the same time-out.
    began = std::chrono::steady_clock::now();
    EXPECT_EQ(viClear(vi), VI_ERROR_TMO);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1500ms);
    server->setSilent(false);
    EXPECT_EQ(viClear(vi), VI_SUCCESS);
    ViInt32 done = 0;
    EXPECT_EQ(viQueryf(vi, "*OPC?\n", "%d", &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

// The traced session, run in a child process by the test below (the trace
// variable is read once per process).
TEST_F(Hislip, TracedChild)
{
    if (!std::getenv("ZEMRO_TEST_HISLIP_TRACE_CHILD")) GTEST_SKIP() << "runs only as the child of HislipTrace";
    ViSession vi = openSession();
    ASSERT_NE(vi, VI_NULL);
    ViInt32 done = 0;
    EXPECT_EQ(viQueryf(vi, "*OPC?\n", "%d", &done), VI_SUCCESS);
    server->wrongIdInNextReply();
    EXPECT_EQ(viQueryf(vi, "*OPC?\n", "%d", &done), VI_ERROR_IO);
    EXPECT_EQ(viClear(vi), VI_SUCCESS);
    EXPECT_EQ(viQueryf(vi, "*OPC?\n", "%d", &done), VI_SUCCESS);
    ViUInt16 stb = 0;
    EXPECT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    viClose(vi);
}

TEST(HislipTrace, ShowsEachMessageNextToTheData)
{
    const std::string log = zemro::test::runTracedChild("Hislip.TracedChild", "ZEMRO_TEST_HISLIP_TRACE_CHILD");
    ASSERT_FALSE(log.empty());
    for (const char *line : {" hislip > 7 VI_SUCCESS Initialize param=0x02005A4D control=0 len=7",
                             " hislip < 0 VI_SUCCESS AsyncInitializeResponse",
                             " hislip > 6 VI_SUCCESS DataEnd id=0xFFFFFF00 control=0 len=6",
                             " write > 6 VI_SUCCESS \"*OPC?\\n\"",
                             " hislip < 2 VI_SUCCESS DataEnd id=0xFFFFFF00 control=0 len=2",
                             " read  < 2 VI_SUCCESS \"1\\n\"",
                             // the last message sent, and its reply read whole
                             " hislip > 0 VI_SUCCESS AsyncStatusQuery param=0xFFFFFF00 control=1 len=0",
                             " hislip < 0 VI_SUCCESS AsyncStatusResponse param=0x00000000 control=0 len=0",
                             " readstb < 0 VI_SUCCESS (stb 0x00)",
                             " hislip > 6 VI_SUCCESS DataEnd id=0xFFFFFF02 control=1 len=6",
                             "VI_ERROR_IO a reply with message id 0x00000F02 answers no message sent",
                             " hislip > 0 VI_SUCCESS AsyncDeviceClear", " hislip < 0 VI_SUCCESS DeviceClearAcknowledge"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n"
                                                     << log;
}

}  // namespace
