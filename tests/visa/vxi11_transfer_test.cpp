// SPDX-License-Identifier: MIT
// What goes over a VXI-11 link arrives whole and in order: a reply larger
// than one device_read in pieces of any size, and a query's reply that is
// asked for together with its command whatever the session does next.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emulator.h"
#include "emulator_fixture.h"
#include "test_transport.h"
#include "platform/visa/visa.h"
#include "servers/vxi11_server.h"

namespace {

using zemro::sim::Emulator;
using zemro::sim::EmulatorOptions;
using zemro::sim::Protocol;
using zemro::sim::Vxi11Server;

constexpr const char *kIdn = "ZOLVEK,ZK9020,100042,2.01.05";

class Vxi11Transfer : public ::testing::Test {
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
        ASSERT_EQ(viOpen(rm, sim->resource().c_str(), VI_NULL, 2000, &vi), VI_SUCCESS);
        ASSERT_EQ(zemro::test::applyDriverIoSettings(vi), VI_SUCCESS);
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    }
    void TearDown() override
    {
        if (rm != VI_NULL) viClose(rm);
        sim.reset();
    }

    std::string scanLine()
    {
        char text[256] = "";
        last = viScanf(vi, "%255[^\n]%*c", text);
        return text;
    }
    std::string queryIdn()
    {
        char text[256] = "";
        last = viQueryf(vi, "*IDN?\n", "%255[^\n]%*c", text);
        return text;
    }

    std::unique_ptr<Emulator> sim;
    Vxi11Server *server = nullptr;
    ViSession rm = VI_NULL, vi = VI_NULL;
    ViStatus last = VI_SUCCESS;
};

TEST_F(Vxi11Transfer, ATraceLargerThanOneReadArrivesExactlyInPiecesOfAnySize)
{
    // 100001 points: 800 kB of data behind an 8-byte header, more than one
    // device_read takes, in parts the server sends from where they lie.
    ASSERT_EQ(viPrintf(vi, ":INIT:CONT OFF;:SWE:POIN 100001;:FORM:TRAC REAL,64\n"), VI_SUCCESS);
    int done = 0;
    ASSERT_EQ(viQueryf(vi, "*OPC?\n", "%d", &done), VI_SUCCESS);  // the settings have been made
    const std::vector<double> expected = sim->traceData(1);
    ASSERT_EQ(expected.size(), 100001u);
    std::string want = "#6800008";
    want.append(reinterpret_cast<const char *>(expected.data()), expected.size() * 8);
    want += '\n';
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_FALSE), VI_SUCCESS);
    for (ViUInt32 piece : {want.size(), std::size_t{70001}, std::size_t{3}, std::size_t{300000}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        ASSERT_EQ(viPrintf(vi, ":TRAC? TRACE1\n"), VI_SUCCESS);
        std::string got(want.size(), '\0');
        std::size_t at = 0;
        for (int i = 0; i < 400000 && at < got.size(); ++i) {
            ViUInt32 n = 0;
            const ViUInt32 ask = static_cast<ViUInt32>(std::min<std::size_t>(piece, got.size() - at));
            ViStatus st = viRead(vi, reinterpret_cast<ViPBuf>(got.data() + at), ask, &n);
            ASSERT_GE(st, VI_SUCCESS);
            at += n;
        }
        ASSERT_EQ(at, want.size());
        EXPECT_TRUE(got == want) << "the reply differs from the model's trace";
    }
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(queryIdn(), kIdn);
}

TEST_F(Vxi11Transfer, AQueryReplyIsKeptWhateverTheSessionDoesNext)
{
    struct Case {
        const char *what;
        ViStatus (*next)(ViSession);
    };
    const Case cases[] = {
        {"a serial poll", [](ViSession s) {
             ViUInt16 stb = 0;
             return viReadSTB(s, &stb);
         }},
        {"a write", [](ViSession s) { return viWrite(s, reinterpret_cast<ViConstBuf>("*CLS\n"), 5, nullptr); }},
        {"another query's command", [](ViSession s) { return viPrintf(s, "*IDN?\n"); }},
    };
    // Nothing unread is dropped at the end of a scan here.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_DISABLE), VI_SUCCESS);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A query whose scan reads nothing: its reply was asked for with
        // the command and is still on its way when the next call starts.
        ASSERT_EQ(viQueryf(vi, "*IDN?\n", ""), VI_SUCCESS);
        ASSERT_GE(c.next(vi), VI_SUCCESS);
        EXPECT_EQ(scanLine(), kIdn);
        EXPECT_GE(last, VI_SUCCESS);
    }
    // The third case left one reply more; a device clear drops it.
    ASSERT_EQ(viClear(vi), VI_SUCCESS);
    ASSERT_EQ(viQueryf(vi, "*IDN?\n", ""), VI_SUCCESS);
    ASSERT_EQ(viClear(vi), VI_SUCCESS);
    EXPECT_EQ(queryIdn(), kIdn);
    EXPECT_GE(last, VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    EXPECT_EQ(scanLine(), "");
    EXPECT_EQ(last, VI_ERROR_TMO) << "no reply is left over";
}

TEST_F(Vxi11Transfer, AQueryWhoseCommandIsRefusedCostsNoLaterReply)
{
    for (bool rpc : {true, false}) {
        SCOPED_TRACE(rpc ? "RPC error" : "XDR error");
        server->spoilNextReply(rpc);
        queryIdn();
        EXPECT_EQ(last, VI_ERROR_IO);
        EXPECT_EQ(queryIdn(), kIdn);
        EXPECT_GE(last, VI_SUCCESS);
        EXPECT_EQ(queryIdn(), kIdn);
    }
}

}  // namespace
